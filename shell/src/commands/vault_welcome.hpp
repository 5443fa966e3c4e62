#pragma once

#include <optional>
#include <string>
#include <string_view>

// The text of "Welcome.md", the first note of a new vault.
namespace vantorel_lib::commands {

inline constexpr const char* kWelcomeFileName = "Welcome.md";

// Japanese when the locale's first two letters are "ja" in any case, else English
// (also for no locale).
std::string_view welcome_note_text(const std::optional<std::string>& locale);

}  // namespace vantorel_lib::commands
