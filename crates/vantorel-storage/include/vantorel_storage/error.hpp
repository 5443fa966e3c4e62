#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

// The storage library's error: failures of the path helpers, the vault walks and the
// file watcher. Display texts are shown to users and quoted by callers.
namespace vantorel_storage::error {

class StorageError {
 public:
  enum class Kind { Io, OutsideRoot, InvalidUtf8 };

  // An operating-system failure on `path`.
  static StorageError io(std::filesystem::path path, std::error_code source);
  static StorageError outside_root(std::filesystem::path path);
  static StorageError invalid_utf8(std::filesystem::path path);

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  // The operating-system error of an Io error (empty otherwise).
  std::error_code source() const { return source_; }
  // The display text, e.g. `io error on "/v": No such file or directory (os error 2)`.
  std::string message() const;

 private:
  StorageError(Kind kind, std::filesystem::path path, std::error_code source)
      : kind_(kind), path_(std::move(path)), source_(source) {}

  Kind kind_;
  std::filesystem::path path_;
  std::error_code source_;
};

// A path written as a string literal: double quotes, backslash escapes for '"', '\\'
// and control characters, \xNN for every byte that is not valid UTF-8; so a message
// holding it stays on one line whatever the file name.
std::string quoted_form(std::string_view bytes);
inline std::string quoted_path(const std::filesystem::path& path) {
  return quoted_form(std::string_view(path.native()));
}

}  // namespace vantorel_storage::error

namespace vantorel_storage {
using error::StorageError;
}  // namespace vantorel_storage
