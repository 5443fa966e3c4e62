#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "vantorel_core/error.hpp"
#include "vantorel_storage/unique_fd.hpp"

// The per-note write guard: whoever reads a note, changes it and writes it back holds
// the guard of that note throughout, so that concurrent edits apply one after the
// other instead of overwriting each other. It serialises threads of one process and
// processes alike (the desktop application and a headless server on one vault): an
// open-file-description lock on one byte of "notes.lock" in the workspace folder, the
// byte chosen by a hash of the note's NFC path.
namespace vantorel_core::note_write_guard {

inline constexpr const char* kLockFileName = "notes.lock";

// The byte of the lock file that stands for a note path (NFC, vault-relative).
std::uint64_t lock_offset(std::string_view nfc_path);

// The byte that stands for a folder (NFC, vault-relative, no "/" at either end).
std::uint64_t folder_lock_offset(std::string_view nfc_folder);

// Holding a value means holding the guards of its notes; destroying it releases them.
// A note's guard also holds each folder above the note, shared with other writers of
// notes there; the guard of a folder holds it alone, so that while a folder is deleted
// or renamed no note inside it is written, created, moved or removed.
// Not re-entrant: a second guard of the same note waits for the first, also in the
// same thread, and a thread holding a folder's guard must not ask for a note inside
// it. Notes and folders that need guards together are taken in one acquisition (in a
// fixed order, so that two writers never wait for each other).
class NoteWriteGuard {
 public:
  // Waits as long as another holder keeps any of the notes or folders; no time-out.
  static Result<NoteWriteGuard> acquire(const std::filesystem::path& workspace_dir, std::string_view nfc_path);
  static Result<NoteWriteGuard> acquire(const std::filesystem::path& workspace_dir,
                                        std::span<const std::string> nfc_paths,
                                        std::span<const std::string> nfc_folders = {});

 private:
  // Closing the descriptor, the last of its open file description, releases the locks.
  explicit NoteWriteGuard(vantorel_storage::UniqueFd fd) : fd_(std::move(fd)) {}
  vantorel_storage::UniqueFd fd_;
};

}  // namespace vantorel_core::note_write_guard

namespace vantorel_core {
using note_write_guard::NoteWriteGuard;
}  // namespace vantorel_core
