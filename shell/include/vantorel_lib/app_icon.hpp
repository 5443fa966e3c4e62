#pragma once

#include <cstdint>
#include <vector>

// The program's icon, drawn in code: a rounded indigo square with a white "V".
namespace vantorel_lib::app_icon {

// size × size pixels, RGBA, rows top to bottom (4096 bytes at 32).
std::vector<std::uint8_t> draw_rgba(int size);

}  // namespace vantorel_lib::app_icon
