// The helpers through which command bodies reach the open vault, and shared path rules.
#include "vantorel_lib/command_helpers.hpp"

#include <mutex>
#include <shared_mutex>
#include <system_error>

#include <fmt/format.h>

#include "vantorel_core/free_name.hpp"
#include "vantorel_core/note_location.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::commands {

namespace fs = std::filesystem;

namespace {

// Something is there, a dangling link included: a name an exclusive create would refuse.
bool taken(const fs::path& path) {
  // Looked up without following links: status() would report the missing target of a dangling link
  // and make the name seem free.
  std::error_code ec;
  (void)fs::symlink_status(path, ec);
  return !ec;
}

// Steps through the text by the magnitude of sequence_length, so a negative result advances and
// counts as one too. A result of zero would keep the loop from ending.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++count) {
    const int length = vantorel_core::path_text::sequence_length(text, i);
    i += static_cast<std::size_t>(length > 0 ? length : -length);
  }
  return count;
}

}  // namespace

IpcError no_vault_error() { return ipc_error::make_error("NoVault", "no vault is currently open", false); }

// The lock covers only the building of the pair. Callers use root and pool after it is released,
// unlike graph_data, which holds it across its queries.
IpcResult<SessionHandles> session_handles(const state::AppState& state) {
  std::shared_lock lock(state.lock);
  if (!state.session) return ipc_fail(no_vault_error());
  return SessionHandles{state.session->root, state.session->pool};
}

// A shared hold on the state is enough, since the session itself stays in place; the map has its
// own lock, taken second. Writing the same path again renews its time. Without an open vault
// nothing is recorded.
void mark_path_written(const state::AppState& state, std::string_view rel_path) {
  std::shared_lock lock(state.lock);
  if (!state.session) return;
  auto& writes = *state.session->recent_writes;
  std::lock_guard guard(writes.lock);
  writes.paths.insert_or_assign(std::string(rel_path), std::chrono::steady_clock::now());
}

std::map<std::string, std::string> session_image_basenames(const state::AppState& state) {
  std::shared_ptr<state::ImageNames> images;
  {
    std::shared_lock lock(state.lock);
    if (!state.session) return {};
    // The shared pointer keeps the names alive once the state lock is gone, so a vault closing
    // meanwhile cannot pull them away, and the two locks are not held together.
    images = state.session->image_names;
  }
  std::shared_lock lock(images->lock);
  return images->names;
}

// Two limits apply: characters for the whole path, bytes for each segment. The total comes first,
// so a path that breaks both is reported as too long overall. A value equal to its limit passes.
IpcResult<void> validate_path_length(std::string_view path) {
  const std::size_t count = scalar_count(path);
  if (count <= kMaxPathChars) {
    // 200 characters of Japanese are 600 bytes: a name the file system refuses anyway.
    for (const std::string_view segment : vantorel_core::note_location::split_path(path)) {
      if (segment.size() <= kMaxSegmentBytes) continue;
      return ipc_fail(ipc_error::make_error(
          "InvalidArg",
          fmt::format("name too long ({} bytes, max {} bytes per file or folder name): {}", segment.size(),
                      kMaxSegmentBytes, segment),
          false));
    }
    return {};
  }
  return ipc_fail(ipc_error::make_error(
      "InvalidArg",
      "path too long (" + std::to_string(count) + " chars, max " + std::to_string(kMaxPathChars) +
          "). Windows の MAX_PATH 制限を避けるため、より短いファイル名 / 浅いフォルダ階層を使ってください。",
      false));
}

IpcError no_free_name_error(std::string_view rel_path) {
  return ipc_error::make_error(
      "Conflict", "no free name for " + std::string(rel_path) + ": every numbered variant up to 999 exists", false);
}

IpcResult<std::string> ensure_unique_path(const fs::path& root, std::string_view rel_path) {
  return ensure_unique_path(root, rel_path, [](std::string_view) { return false; });
}

// Tries the name as given, then the numbered variants in ascending order, so the lowest free
// number wins. Nothing is created here: the name was free only at the moment of the check.
IpcResult<std::string> ensure_unique_path(const fs::path& root, std::string_view rel_path,
                                          const std::function<bool(std::string_view)>& also_taken) {
  namespace free_name = vantorel_core::free_name;
  // The disk is asked first, so also_taken sees only candidates with no entry there.
  const auto is_free = [&](const std::string& candidate) { return !taken(root / candidate) && !also_taken(candidate); };
  if (is_free(std::string(rel_path))) return std::string(rel_path);
  for (int n = free_name::kFirstNumber; n <= free_name::kLastNumber; ++n) {
    std::string candidate = free_name::numbered(rel_path, n);
    if (is_free(candidate)) return candidate;
  }
  return ipc_fail(no_free_name_error(rel_path));
}

}  // namespace vantorel_lib::commands
