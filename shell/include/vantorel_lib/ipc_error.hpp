#pragma once

#include <string>
#include <string_view>
#include <tuple>

#include "vantorel_core/error.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/wire_field.hpp"
#include "vantorel_storage/expected.hpp"

// The one error record a failing desktop command hands to the page: a machine kind,
// a message the page may show, and whether repeating the call unchanged may succeed.
namespace vantorel_lib::ipc_error {

struct IpcError {
  std::string kind;
  std::string message;
  bool retriable = false;

  // A core error keeps its display text; its kind is the variant's name, except that
  // both TOML variants read "Toml". Never retriable.
  static IpcError from(const vantorel_core::CoreError& error);
  // An error of the database layer met by a command itself: kind "Sql" with the
  // database's own text alone (no "sqlite error: " prefix). Never retriable.
  static IpcError from_database_error(const vantorel_core::CoreError& error);

  // The JSON object {"kind", "message", "retriable"} in that order.
  std::string to_json() const;

  friend bool operator==(const IpcError&, const IpcError&) = default;

  static constexpr std::string_view kName = "IpcError";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{wire::field("kind", &IpcError::kind), wire::field("message", &IpcError::message),
                      wire::field("retriable", &IpcError::retriable)};
  }
};

inline IpcError make_error(std::string kind, std::string message, bool retriable) {
  return IpcError{std::move(kind), std::move(message), retriable};
}

// The IPC layer's error answer carrying the record.
InvokeAnswer to_invoke_error(const IpcError& error);

}  // namespace vantorel_lib::ipc_error

namespace vantorel_lib {
using ipc_error::IpcError;

// A command's outcome: its value or the error record.
template <class T>
using IpcResult = vantorel_storage::Expected<T, IpcError>;

inline vantorel_storage::Unexpected<IpcError> ipc_fail(IpcError error) {
  return vantorel_storage::Unexpected<IpcError>(std::move(error));
}
}  // namespace vantorel_lib
