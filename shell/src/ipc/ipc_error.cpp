// The error record: conversions from the layers below and its JSON answer.
#include "vantorel_lib/ipc_error.hpp"

#include "vantorel_lib/json_writer.hpp"

namespace vantorel_lib::ipc_error {

using vantorel_core::CoreError;

IpcError IpcError::from(const CoreError& error) {
  std::string kind;
  switch (error.kind()) {
    // Reading and writing TOML fail under two kinds, which the page sees as the single kind
    // `Toml`.
    case CoreError::Kind::TomlDe:
    case CoreError::Kind::TomlSer: kind = "Toml"; break;
    default: kind = std::string(error.variant_name());
  }
  return IpcError{std::move(kind), error.message(), false};
}

IpcError IpcError::from_database_error(const CoreError& error) {
  // Prefers the underlying cause's message and falls back to the error's own. The kind is `Sql`
  // whatever kind the error has.
  const auto& cause = error.cause();
  return IpcError{"Sql", cause ? cause->message : error.message(), false};
}

std::string IpcError::to_json() const {
  wire::JsonWriter out;
  out.begin_object();
  out.key("kind");
  out.string(kind);
  out.key("message");
  out.string(message);
  out.key("retriable");
  out.boolean(retriable);
  out.end_object();
  return out.take();
}

// The leading `false` marks the answer as a failure, with the error record as its JSON payload.
InvokeAnswer to_invoke_error(const IpcError& error) { return InvokeAnswer{false, error.to_json()}; }

}  // namespace vantorel_lib::ipc_error
