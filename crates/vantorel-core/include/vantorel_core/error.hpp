#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "vantorel_storage/expected.hpp"

namespace vantorel_core::error {

// An error of a lower layer (SQL, migrations, TOML, JSON, operating system) carried
// by value: its own message and its own debug form.
struct LayerError {
  std::string message;
  std::string debug;
  int code = 0;  // SQLite result code or errno, where one exists
};

// The one error type of the core library. Variant names and display texts are part
// of the contract with the front end and the MCP tools.
class CoreError {
 public:
  enum class Kind {
    Io,
    Sql,
    Migrate,
    TomlDe,
    TomlSer,
    Json,
    InvalidVault,
    VaultNotEmpty,
    PermissionDenied,
    NoPlatformDataDir,
    SchemaMismatch,
  };

  static CoreError io(std::error_code code);
  static CoreError io_message(std::string message);  // an I/O failure without an errno
  static CoreError sql(int code, std::string message);
  static CoreError migrate(std::string message);
  static CoreError toml_de(std::string message);
  static CoreError toml_ser(std::string message);
  static CoreError json(std::string message);
  static CoreError invalid_vault(std::string reason);
  static CoreError vault_not_empty(std::filesystem::path path, bool has_obsidian);
  static CoreError permission_denied(std::filesystem::path path);
  static CoreError no_platform_data_dir();
  static CoreError schema_mismatch(std::uint32_t got, std::uint32_t expected);

  Kind kind() const { return kind_; }
  // The variant name, e.g. "InvalidVault": the error kind seen by the front end.
  std::string_view variant_name() const;
  // The display text.
  std::string message() const;
  // The structural form used in log fields.
  std::string debug() const;
  // The wrapped lower-layer error for the six wrapping variants.
  const std::optional<LayerError>& cause() const { return cause_; }
  // The operating-system error of an Io error (empty otherwise).
  std::error_code io_code() const { return io_code_; }

  const std::string& reason() const { return reason_; }
  const std::filesystem::path& path() const { return path_; }
  bool has_obsidian() const { return has_obsidian_; }
  std::uint32_t got() const { return got_; }
  std::uint32_t expected() const { return expected_; }

 private:
  explicit CoreError(Kind kind) : kind_(kind) {}

  Kind kind_;
  std::optional<LayerError> cause_;
  std::error_code io_code_;
  std::string reason_;
  std::filesystem::path path_;
  bool has_obsidian_ = false;
  std::uint32_t got_ = 0;
  std::uint32_t expected_ = 0;
};

template <class T>
using Result = vantorel_storage::Expected<T, CoreError>;

inline vantorel_storage::Unexpected<CoreError> fail(CoreError error) {
  return vantorel_storage::Unexpected<CoreError>(std::move(error));
}

// A path written as a string literal: double quotes, backslash escapes for '"', '\\'
// and control characters, \xNN for every byte that is not valid UTF-8.
std::string quoted_form(std::string_view bytes);
inline std::string quoted_path(const std::filesystem::path& path) { return quoted_form(std::string_view(path.native())); }

}  // namespace vantorel_core::error

namespace vantorel_core {
using error::CoreError;
using error::fail;
using error::Result;
}  // namespace vantorel_core
