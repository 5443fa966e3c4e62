/*
 * Turns a plain function into a table row holding two function pointers, one to describe the
 * command and one to run it. `command<Body>` stores the addresses of `Command<Body>`'s static
 * members, so the table itself needs no templates. When a command is invoked, `run` guards
 * `answer`, which parses the arguments, has `fill` load one `Slot` per parameter, opens the log
 * span, calls the body and serializes its result. Managed parameters come from `InvokeServices`,
 * the others from the page's JSON object. Describing and running both pick argument names through
 * `declared_index`, so the names must follow the order of the body's parameters.
 */
#pragma once

// Builds a command row from a body's signature: the declaration and the runner are
// both derived from the parameter and result types, so neither can drift from the body.

#include <exception>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>

#include <spdlog/spdlog.h>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/command_registry.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/ipc_error.hpp"
#include "vantorel_lib/ipc_records.hpp"
#include "vantorel_lib/log_span.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/wire.hpp"

namespace vantorel_lib::command_registry::detail {

using wire::Json;
using wire::Traits;

// Values the dispatcher supplies rather than the page.
template <class P>
inline constexpr bool is_managed = std::is_same_v<P, state::AppState&> ||
                                   std::is_same_v<P, embed_engine::EmbedEngine&> || std::is_same_v<P, AppHandle&>;

// A body with a plain result has no error branch: once it is called, only an exception can turn
// its answer into a failure.
template <class R>
struct ResultOf {
  static constexpr bool envelope = false;
  using Value = R;
};
template <class T>
struct ResultOf<IpcResult<T>> {
  static constexpr bool envelope = true;
  using Value = T;
};
// Needs its own case because void has no value to describe; `answer` sends `null` for it.
template <>
struct ResultOf<IpcResult<void>> {
  static constexpr bool envelope = true;
  using Value = wire::Unit;
};

template <class F>
struct Signature;
// Matches plain function pointers only. Another kind of callable falls to the undefined primary
// template and stops the build.
template <class R, class... P>
struct Signature<R (*)(P...)> {
  using Result = R;
  using Params = std::tuple<P...>;
  // For `(AppState&, std::string, AppHandle&)` the fold adds 0 + 1 + 0, so the row must give one
  // name.
  static constexpr std::size_t declared = ((is_managed<P> ? 0 : 1) + ... + 0);
};

// Where a parameter's value lives while the body runs.
template <class P>
struct Slot {
  // Value-initialized, so an optional argument that the page leaves out reaches the body in this
  // state.
  std::decay_t<P> value{};
  // Moves the value out, so it may be called once, and only after `span_text` has read the slot.
  P get() { return std::move(value); }
};
template <class P>
  requires is_managed<P>
struct Slot<P> {
  // Null until `fill` sets it; `fill` rejects the invocation if it is still null, so `get` does
  // not dereference null.
  std::remove_reference_t<P>* pointer = nullptr;
  P get() { return *pointer; }
};

// Returns the message as a quoted JSON string, since a failed answer carries JSON text too.
inline std::string rejection(std::string_view command, std::string_view key, std::string_view reason) {
  return wire::json_string("invalid args `" + std::string(key) + "` for command `" + std::string(command) +
                           "`: " + std::string(reason));
}

template <class T>
std::string debug_form(const T& value) {
  if constexpr (std::is_same_v<T, wire::Unit>) {
    return "()";
  } else {
    return wire::to_json(value);
  }
}

template <class P>
std::string managed_name() {
  if constexpr (std::is_same_v<P, state::AppState&>) return "AppState";
  if constexpr (std::is_same_v<P, embed_engine::EmbedEngine&>) return "EmbedEngine";
  return "AppHandle";
}

template <auto Body>
struct Command {
  using Sig = Signature<decltype(Body)>;
  using Params = typename Sig::Params;
  using Result = ResultOf<typename Sig::Result>;
  static constexpr std::size_t kParams = std::tuple_size_v<Params>;

  // The declared index of parameter I (the count of page arguments before it).
  template <std::size_t I>
  static constexpr std::size_t declared_index() {
    // With `(AppState&, std::string, AppHandle&, bool)` and I = 3, parameters 0 to 2 add 0 + 1 +
    // 0, so the bool takes `arg_names[1]`.
    return []<std::size_t... J>(std::index_sequence<J...>) {
      return ((is_managed<std::tuple_element_t<J, Params>> ? 0 : 1) + ... + 0);
    }(std::make_index_sequence<I>{});
  }

  static CommandDecl describe(const CommandRow& row, RecordCollection& records) {
    CommandDecl decl;
    decl.name = std::string(row.name);
    decl.doc = std::string(row.doc);
    decl.asynchronous = row.runs == Runs::Task;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
      (add_arg<I>(row, records, decl), ...);
    }(std::make_index_sequence<kParams>{});
    decl.result.envelope = Result::envelope;
    decl.result.value = Traits<typename Result::Value>::desc(records);
    // Only an envelope result can carry an `IpcError`, so plain results declare no error type.
    if (Result::envelope) decl.result.error = Traits<IpcError>::desc(records);
    return decl;
  }

  template <std::size_t I>
  static void add_arg(const CommandRow& row, RecordCollection& records, CommandDecl& decl) {
    using P = std::tuple_element_t<I, Params>;
    // Managed parameters are left out, as the page cannot send them. `decay_t` lets a `const
    // std::string&` parameter be described as `std::string`.
    if constexpr (!is_managed<P>) {
      decl.args.push_back(ArgDecl{std::string(row.arg_names[declared_index<I>()]), Traits<std::decay_t<P>>::desc(records)});
    }
  }

  // The guard spans parsing, decoding, the body and serialization, so an exception from any of
  // these becomes an `Internal` error answer.
  static void run(const CommandRow& row, const InvokeServices& services, CommandArgs args,
                  InvokeResolver& resolve) {
    // The answer is settled first and sent once, outside the guard, so a resolver that
    // throws can never cause a second answer.
    InvokeAnswer out;
    try {
      out = answer(row, services, std::move(args));
    } catch (const std::exception& error) {
      out = internal_failure(row, error.what());
    } catch (...) {
      out = internal_failure(row, "unknown exception");
    }
    resolve(std::move(out));
  }

  static InvokeAnswer internal_failure(const CommandRow& row, std::string_view what) {
    logging::logger("vantorel_lib::commands")->error("command {} failed: {}", row.name, what);
    return ipc_error::to_invoke_error(
        ipc_error::make_error("Internal", "command " + std::string(row.name) + " failed: " + std::string(what), false));
  }

  // The argument object, parsed here when it came as text. Each form of the arguments is
  // let go as soon as the next one exists, so a note's body is held once while the
  // command runs.
  static Json argument_value(CommandArgs& given) {
    Json value;
    if (auto* text = std::get_if<std::string>(&given)) {
      // Empty text counts as an empty object. With exceptions switched off, malformed text yields
      // a discarded value, which `answer` tests for.
      value = Json::parse(text->empty() ? std::string_view("{}") : std::string_view(*text), nullptr, false);
    } else {
      value = std::move(std::get<Json>(given));
    }
    given = std::string();
    return value;
  }

  static InvokeAnswer answer(const CommandRow& row, const InvokeServices& services, CommandArgs given) {
    // Parse only when there is something to decode: most commands take no argument.
    Json args = Json::object();
    // Without page arguments the input is not looked at, so even malformed text does not fail such
    // a command.
    if constexpr (Sig::declared > 0) {
      args = argument_value(given);
      // Null is let through and treated as an object without keys, so a body whose page arguments
      // are all optional still runs.
      if (args.is_discarded() || !(args.is_object() || args.is_null())) {
        return InvokeAnswer{false, wire::json_string("invalid args for command `" + std::string(row.name) +
                                                     "`: expected a JSON object")};
      }
    }
    return [&]<std::size_t... I>(std::index_sequence<I...>) -> InvokeAnswer {
      std::tuple<Slot<std::tuple_element_t<I, Params>>...> slots;
      // The fold fills the slots from left to right and skips the rest after the first rejection.
      // Empty means no rejection, which works because a JSON string has at least its two quotes.
      std::string rejected;
      ((rejected.empty() ? fill<I>(row, services, args, std::get<I>(slots), rejected) : void()), ...);
      if (!rejected.empty()) return InvokeAnswer{false, std::move(rejected)};
      // Frees the argument object before the body runs; nothing below may read it.
      args = Json();
      std::optional<logging::Span> span;
      // Must come before the body call, because `get` moves the values out of the slots. The span
      // stays open until the answer has been built.
      if (row.span) span.emplace(span_text(row, services, slots));
      if constexpr (Result::envelope) {
        auto outcome = Body(std::get<I>(slots).get()...);
        if (!outcome) return ipc_error::to_invoke_error(outcome.error());
        if constexpr (std::is_same_v<typename Result::Value, wire::Unit>) {
          return InvokeAnswer{true, "null"};
        } else {
          return InvokeAnswer{true, wire::to_json(*outcome)};
        }
      } else {
        return InvokeAnswer{true, wire::to_json(Body(std::get<I>(slots).get()...))};
      }
    }(std::make_index_sequence<kParams>{});
  }

  template <std::size_t I, class S>
  static void fill(const CommandRow& row, const InvokeServices& services, Json& args, S& slot,
                   std::string& rejected) {
    using P = std::tuple_element_t<I, Params>;
    if constexpr (is_managed<P>) {
      if constexpr (std::is_same_v<P, state::AppState&>) slot.pointer = services.state;
      if constexpr (std::is_same_v<P, embed_engine::EmbedEngine&>) slot.pointer = services.engine;
      if constexpr (std::is_same_v<P, AppHandle&>) slot.pointer = services.app;
      // A service that is not set yet is reported to the page instead of being dereferenced.
      if (slot.pointer == nullptr) {
        rejected = wire::json_string("state `" + managed_name<P>() + "` is not managed yet for command `" +
                                     std::string(row.name) + "`");
      }
    } else {
      using T = std::decay_t<P>;
      // The row spells names in snake case and the page sends camel case: `note_ids` is looked up
      // as `noteIds`.
      const std::string key = camel_case(row.arg_names[declared_index<I>()]);
      const auto it = args.is_object() ? args.find(key) : args.end();
      if (it == args.end()) {
        // A missing optional argument keeps the slot's initial value; a missing required one
        // rejects the invocation.
        if constexpr (!wire::is_optional<T>) rejected = rejection(row.name, key, "missing required key `" + key + "`");
        return;
      }
      if constexpr (std::is_same_v<T, std::string>) {
        if (it->is_string()) {  // taken, not copied: the arguments are dropped after decoding
          slot.value = std::move(it->template get_ref<std::string&>());
          return;
        }
      }
      // Also takes a non-string given for a string parameter, so the mismatch gets its reason from
      // `decode`.
      if (auto reason = Traits<T>::decode(*it, slot.value)) rejected = rejection(row.name, key, *reason);
    }
  }

  template <class Slots>
  static std::string span_text(const CommandRow& row, const InvokeServices& services, Slots& slots) {
    // Gives the bare command name without fields, else the form `name{first=... second=...}`. A
    // field that matches no argument leaves nothing after its `=`.
    std::string text(row.name);
    if (row.span_field_count == 0) return text;
    text.push_back('{');
    for (std::size_t f = 0; f < row.span_field_count; ++f) {
      if (f > 0) text.push_back(' ');
      const std::string_view field = row.span_fields[f];
      text += field;
      text.push_back('=');
      // `app` names a managed service, not a page argument, so only its presence is printed.
      if (field == "app") {
        text += services.app != nullptr ? "AppHandle" : "None";
        continue;
      }
      // The managed test must come first: a managed parameter's declared index belongs to the next
      // page argument, or to none when it is the last.
      [&]<std::size_t... I>(std::index_sequence<I...>) {
        ((is_managed<std::tuple_element_t<I, Params>> || row.arg_names[declared_index<I>()] != field
              ? void()
              : void(text += field_debug<I>(std::get<I>(slots)))),
         ...);
      }(std::make_index_sequence<kParams>{});
    }
    text.push_back('}');
    return text;
  }

  template <std::size_t I, class S>
  static std::string field_debug(S& slot) {
    // The fold in `span_text` instantiates this for managed parameters too, whose slots have no
    // `value`; this branch exists so that it compiles.
    if constexpr (is_managed<std::tuple_element_t<I, Params>>) {
      return {};
    } else {
      return debug_form(slot.value);
    }
  }
};

// A row for `Body`; the argument names must match its page arguments one to one.
template <auto Body, class... Names>
constexpr CommandRow command(std::string_view name, Runs runs, std::string_view doc, Names... arg_names) {
  // Checks the number of names, not their order: two swapped names of the same type would compile
  // and exchange the values.
  static_assert(sizeof...(Names) == Command<Body>::Sig::declared,
                "one argument name per page argument of the body");
  static_assert(sizeof...(Names) <= kMaxArgs);
  CommandRow row;
  row.name = name;
  row.runs = runs;
  row.doc = doc;
  std::size_t i = 0;
  ((row.arg_names[i++] = std::string_view(arg_names)), ...);
  row.arg_count = sizeof...(Names);
  // From here on the body's type is known only to these two functions, which is why both are
  // handed the row for its name, doc and argument names.
  row.describe = &Command<Body>::describe;
  row.run = &Command<Body>::run;
  return row;
}

}  // namespace vantorel_lib::command_registry::detail
