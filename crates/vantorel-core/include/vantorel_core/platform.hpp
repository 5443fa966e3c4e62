#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

// The Linux stand-ins for the operating-system services the core relies on.
// Everything above this module sees only folders, bytes and texts.
namespace vantorel_core::platform {

// HOME when set and not empty, else the user database entry of the current user.
std::optional<std::filesystem::path> home_dir();
// The per-user application-data folder: $XDG_DATA_HOME when absolute and not empty,
// else <home>/.local/share.
std::optional<std::filesystem::path> user_data_dir();
// The per-user configuration folder: $XDG_CONFIG_HOME when absolute, else <home>/.config.
std::optional<std::filesystem::path> user_config_dir();
// Fills `out` with random bytes from the operating system (getrandom); never fails
// short of the kernel refusing, which ends the program rather than returning weak bytes.
void random_bytes(std::span<std::byte> out);

}  // namespace vantorel_core::platform
