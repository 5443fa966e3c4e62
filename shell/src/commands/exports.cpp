// Exports: a note written, as text or as bytes, to a file the user chose in the save
// dialog of this run.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <fmt/format.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_lib/base64.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_storage/unique_fd.hpp"

namespace vantorel_lib::commands {

namespace {

IpcError write_failure(const std::string& path, int err) {
  return ipc_error::make_error(
      "Io",
      fmt::format("write {}: {}", path,
                  vantorel_core::note_files::os_error_text(std::error_code(err, std::system_category()))),
      true);
}

// Creates or truncates the file and writes the bytes; missing folders are not created.
// Only a path the save dialog returned is written: the page alone cannot name a file.
IpcResult<void> write_export(const AppState& state, const std::string& path, std::string_view bytes) {
  if (!state.save_dialog_paths.contains(path)) {
    return ipc_fail(ipc_error::make_error("InvalidArg",
                                          fmt::format("write {}: not a file chosen in the save dialog", path), false));
  }
  vantorel_storage::UniqueFd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!file.valid()) return ipc_fail(write_failure(path, errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(file.get(), bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return ipc_fail(write_failure(path, errno));
    }
    written += static_cast<std::size_t>(n);
  }
  if (const std::error_code closed = file.close()) return ipc_fail(write_failure(path, closed.value()));
  return {};
}

}  // namespace

IpcResult<void> export_write(AppState& state, std::string path, std::string content) {
  return write_export(state, path, content);
}

IpcResult<void> export_write_bytes(AppState& state, std::string path, std::string bytes_b64) {
  auto bytes = decode_b64(bytes_b64);
  if (!bytes) return ipc_fail(std::move(bytes).error());
  return write_export(state, path, *bytes);
}

}  // namespace vantorel_lib::commands
