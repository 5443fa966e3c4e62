#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/type_desc.hpp"

// The one table of the page's commands: a row per command with its name, argument
// names, where it runs, its doc text and its body. The declarations the binding
// generator renders and the dispatcher's argument decoding both come from the row.
namespace vantorel_lib::command_registry {

enum class Runs {
  Dispatch,  // answered on the invoking thread, during dispatch
  Task,      // a detached task on the services' executor
};

inline constexpr std::size_t kMaxArgs = 4;
inline constexpr std::size_t kMaxSpanFields = 3;

struct CommandRow {
  std::string_view name;
  Runs runs = Runs::Task;
  std::string_view doc;
  std::array<std::string_view, kMaxArgs> arg_names{};
  std::size_t arg_count = 0;
  // The log span: fields recorded by argument name (or "app"); no span when false.
  bool span = false;
  std::array<std::string_view, kMaxSpanFields> span_fields{};
  std::size_t span_field_count = 0;

  // The command's declaration; enters the records it references into `records`.
  CommandDecl (*describe)(const CommandRow& row, RecordCollection& records) = nullptr;
  // Decodes the arguments, runs the body and answers `resolve` exactly once.
  void (*run)(const CommandRow& row, const InvokeServices& services, CommandArgs args,
              InvokeResolver& resolve) = nullptr;

  // The same row with a log span recording these fields.
  constexpr CommandRow with_span(std::initializer_list<std::string_view> fields) const {
    CommandRow out = *this;
    out.span = true;
    out.span_field_count = 0;
    for (std::string_view field : fields) out.span_fields[out.span_field_count++] = field;
    return out;
  }
};

// The 61 commands in registry order.
std::span<const CommandRow> command_rows();

// The declarations of every command, in registry order; `records` afterwards holds
// every record they reference, each once. Reads no state; every call gives the same.
std::vector<CommandDecl> export_commands(RecordCollection& records);

}  // namespace vantorel_lib::command_registry
