// The core library's error type: constructors, display texts and debug forms
#include "vantorel_core/error.hpp"

#include <fmt/format.h>

#include "vantorel_storage/error.hpp"

namespace vantorel_core::error {

namespace {

LayerError layer(std::string message, std::string kind_name, int code = 0) {
  // The debug form has to be built before the next line moves the message away.
  std::string debug = fmt::format("{} {{ message: {} }}", kind_name, quoted_form(message));
  return LayerError{std::move(message), std::move(debug), code};
}

}  // namespace

// The code is kept beside the rendered texts, so callers can test it without parsing. On Linux,
// code 2 gives the message "No such file or directory (os error 2)".
CoreError CoreError::io(std::error_code code) {
  CoreError e(Kind::Io);
  e.io_code_ = code;
  e.cause_ = LayerError{fmt::format("{} (os error {})", code.message(), code.value()),
                        fmt::format("Os {{ code: {}, message: {} }}", code.value(), quoted_form(code.message())),
                        code.value()};
  return e;
}

// For failures that come with a text but no system code: the general io_error stands in for the
// code, while the cause's own number stays 0.
CoreError CoreError::io_message(std::string message) {
  CoreError e(Kind::Io);
  e.io_code_ = std::make_error_code(std::errc::io_error);
  e.cause_ = layer(std::move(message), "Custom");
  return e;
}

CoreError CoreError::sql(int code, std::string message) {
  CoreError e(Kind::Sql);
  // The message is copied into the first field, not moved, because the initializers run left to
  // right and the debug form after it still reads the text.
  e.cause_ = LayerError{message, fmt::format("Database {{ code: {}, message: {} }}", code, quoted_form(message)), code};
  return e;
}

CoreError CoreError::migrate(std::string message) {
  CoreError e(Kind::Migrate);
  e.cause_ = layer(std::move(message), "MigrateError");
  return e;
}

CoreError CoreError::toml_de(std::string message) {
  CoreError e(Kind::TomlDe);
  e.cause_ = layer(std::move(message), "TomlError");
  return e;
}

CoreError CoreError::toml_ser(std::string message) {
  CoreError e(Kind::TomlSer);
  e.cause_ = layer(std::move(message), "TomlError");
  return e;
}

CoreError CoreError::json(std::string message) {
  CoreError e(Kind::Json);
  e.cause_ = layer(std::move(message), "JsonError");
  return e;
}

// This kind and the ones below set no cause; their details sit in fields of their own, which
// message() and debug() read according to the kind.
CoreError CoreError::invalid_vault(std::string reason) {
  CoreError e(Kind::InvalidVault);
  e.reason_ = std::move(reason);
  return e;
}

CoreError CoreError::vault_not_empty(std::filesystem::path path, bool has_obsidian) {
  CoreError e(Kind::VaultNotEmpty);
  e.path_ = std::move(path);
  e.has_obsidian_ = has_obsidian;
  return e;
}

CoreError CoreError::permission_denied(std::filesystem::path path) {
  CoreError e(Kind::PermissionDenied);
  e.path_ = std::move(path);
  return e;
}

CoreError CoreError::no_platform_data_dir() { return CoreError(Kind::NoPlatformDataDir); }

CoreError CoreError::schema_mismatch(std::uint32_t got, std::uint32_t expected) {
  CoreError e(Kind::SchemaMismatch);
  e.got_ = got;
  e.expected_ = expected;
  return e;
}

// The returned views point at string literals and stay valid after the error is gone. There is no
// default case, so compilers that check switches can warn when a new kind is not handled; the
// return after the switch only serves values outside the enumeration.
std::string_view CoreError::variant_name() const {
  switch (kind_) {
    case Kind::Io: return "Io";
    case Kind::Sql: return "Sql";
    case Kind::Migrate: return "Migrate";
    case Kind::TomlDe: return "TomlDe";
    case Kind::TomlSer: return "TomlSer";
    case Kind::Json: return "Json";
    case Kind::InvalidVault: return "InvalidVault";
    case Kind::VaultNotEmpty: return "VaultNotEmpty";
    case Kind::PermissionDenied: return "PermissionDenied";
    case Kind::NoPlatformDataDir: return "NoPlatformDataDir";
    case Kind::SchemaMismatch: return "SchemaMismatch";
  }
  return "Io";
}

// The text for display. An SQL error with code 5 and the text "database is locked" reads "sqlite
// error: database is locked"; the code appears only in debug().
std::string CoreError::message() const {
  // Kinds without a cause get an empty text here instead of reading an empty optional; their cases
  // below do not use it.
  const std::string inner = cause_ ? cause_->message : std::string();
  switch (kind_) {
    case Kind::Io: return "io error: " + inner;
    case Kind::Sql: return "sqlite error: " + inner;
    case Kind::Migrate: return "sqlite migration error: " + inner;
    case Kind::TomlDe: return "toml parse error: " + inner;
    case Kind::TomlSer: return "toml serialize error: " + inner;
    case Kind::Json: return "json error: " + inner;
    case Kind::InvalidVault: return "vault path is invalid: " + reason_;
    case Kind::VaultNotEmpty:
      return fmt::format("vault folder is not empty and not a Vantorel vault: {} (has_obsidian={})",
                         quoted_path(path_), has_obsidian_ ? "true" : "false");
    case Kind::PermissionDenied: return "permission denied for path: " + quoted_path(path_);
    case Kind::NoPlatformDataDir: return "no platform data dir available";
    case Kind::SchemaMismatch:
      return fmt::format("workspace manifest schema mismatch: got {}, expected {}", got_, expected_);
  }
  return {};
}

// The structured form for logs: kinds with a cause wrap its debug text in their own name, so a
// JSON error becomes Json(JsonError { message: ... }). The others list their fields, and
// schema_mismatch(3, 2) gives SchemaMismatch { got: 3, expected: 2 }.
std::string CoreError::debug() const {
  switch (kind_) {
    case Kind::Io:
    case Kind::Sql:
    case Kind::Migrate:
    case Kind::TomlDe:
    case Kind::TomlSer:
    case Kind::Json:
      return fmt::format("{}({})", variant_name(), cause_ ? cause_->debug : std::string());
    case Kind::InvalidVault: return fmt::format("InvalidVault {{ reason: {} }}", quoted_form(reason_));
    case Kind::VaultNotEmpty:
      return fmt::format("VaultNotEmpty {{ path: {}, has_obsidian: {} }}", quoted_path(path_),
                         has_obsidian_ ? "true" : "false");
    case Kind::PermissionDenied: return fmt::format("PermissionDenied {{ path: {} }}", quoted_path(path_));
    case Kind::NoPlatformDataDir: return "NoPlatformDataDir";
    case Kind::SchemaMismatch:
      // Doubled braces are how fmt writes a literal brace; single ones would be taken as a
      // placeholder.
      return fmt::format("SchemaMismatch {{ got: {}, expected: {} }}", got_, expected_);
  }
  return {};
}

// Forwards to the storage library so that both libraries quote text alike. The namespace must be
// spelled out, as the bare name would call this function again.
std::string quoted_form(std::string_view bytes) { return vantorel_storage::error::quoted_form(bytes); }

}  // namespace vantorel_core::error
