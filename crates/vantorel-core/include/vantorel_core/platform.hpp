#pragma once

#include <compare>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>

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
// The user's Documents folder: XDG_DOCUMENTS_DIR from the environment or from
// <config>/user-dirs.dirs, else <home>/Documents. None only without a home folder.
std::optional<std::filesystem::path> documents_dir();
// The user's first preferred language as a tag such as "pt-BR": the first entry of
// LANGUAGE, else LC_ALL, LC_MESSAGES or LANG, without codeset and modifier. None for
// "C", "POSIX", an empty value or text that is not UTF-8.
std::optional<std::string> preferred_language();
// Fills `out` with random bytes from the operating system (getrandom); never fails
// short of the kernel refusing, which ends the program rather than returning weak bytes.
void random_bytes(std::span<std::byte> out);
// As random_bytes, but reports a refusal of the kernel instead of ending the program
// (for callers that can fail one operation cleanly, e.g. the bearer token).
std::error_code try_random_bytes(std::span<std::byte> out);

// Hands the allocator's free memory back to the system. Memory freed on another thread
// than the one that allocated it stays with that thread's arena, which hands it back
// only when asked: large answers would otherwise leave their size behind each time.
void release_free_memory();

// Device and inode of a file or folder, following symbolic links: two paths name the
// same object exactly when their identities are equal (cycle detection in walks).
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
  friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

}  // namespace vantorel_core::platform
