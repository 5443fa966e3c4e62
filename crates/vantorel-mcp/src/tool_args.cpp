// Tool arguments: decoding each tool's record from a call and publishing its JSON Schema
#include "vantorel_mcp/tool_args.hpp"

#include <limits>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "value_description.hpp"

namespace vantorel_mcp::server {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;
using Outcome = Expected<void, std::string>;

// One field table per argument record drives both the decoding of a tool call and the JSON Schema
// shown to clients, which keeps names and types in step. Each row pairs a JSON name with a pointer
// to a record member, and that member's C++ type selects the decode_value overload, the put_kind
// branch and whether the field is required. decode_args and build_schema walk the same rows
// through std::visit. The default keyword affects the published schema alone and has no part in
// decoding.
enum class DefaultKeyword { None, Null, False };

// The closed set of member types a table row may point to. Adding a type here also needs a
// decode_value overload and a put_kind branch, because the visitors are compiled for every
// alternative, whether or not a table uses it.
template <class R>
using Member = std::variant<std::string R::*, std::optional<std::string> R::*, std::optional<std::uint32_t> R::*,
                            std::optional<std::int32_t> R::*, std::optional<std::int64_t> R::*, std::int64_t R::*,
                            bool R::*, std::optional<bool> R::*, std::optional<std::vector<std::string>> R::*>;

// One table row. The views don't own their text, so rows must be built from string literals or
// other storage that lasts as long as the table.
template <class R>
struct Field {
  std::string_view name;
  Member<R> member;
  std::string_view description;
  // Comes last so that rows can leave it out. It changes only what the schema says: an absent
  // argument keeps the value the record starts with.
  DefaultKeyword default_keyword = DefaultKeyword::None;
};

// Left undefined on purpose: a record type without its own table fails to compile instead of
// getting an empty schema.
template <class R>
struct RecordSpec;

constexpr std::string_view kNotePath = "Note path relative to the Vantorel root, e.g. \"notes/idea.md\".";
constexpr std::string_view kNotePathShort = "Note path relative to the Vantorel root.";
constexpr auto kNull = DefaultKeyword::Null;

// Row order matters in two places: it sets the order of the schema's "required" list, and it
// decides which missing field is reported first.
template <>
struct RecordSpec<SearchArgs> {
  static constexpr std::string_view name = "SearchArgs";
  using R = SearchArgs;
  // The table is a function-local static, built on first use. C++ makes that initialization
  // thread-safe, so concurrent first calls still see one complete table.
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"query", &R::query, "Search query text. Omit to just filter without ranking."},
        {"mode", &R::mode,
         "Search mode when `query` is given. One of: \"hybrid\" (default,\nkeyword + semantic fused), \"semantic\" "
         "(vector only), \"keyword\"\n(full-text only). Case-insensitive; unknown values fall back to hybrid."},
        {"tag", &R::tag, "Only return notes that have this tag (without the leading '#')."},
        {"folder", &R::folder, "Only return notes under this folder (relative path)."},
        {"path_prefix", &R::path_prefix,
         "Only return notes whose path starts with this prefix (substring of folder).\nUseful for matching across "
         "folders, e.g. `bookmark/2026-`.",
         kNull},
        {"updated_since", &R::updated_since, "Only include notes whose `updated_at` is on or after this ISO date.",
         kNull},
        {"updated_until", &R::updated_until, "Only include notes whose `updated_at` is on or before this ISO date.",
         kNull},
        {"created_since", &R::created_since, "Only include notes whose `created_at` is on or after this ISO date.",
         kNull},
        {"created_until", &R::created_until, "Only include notes whose `created_at` is on or before this ISO date.",
         kNull},
        {"min_words", &R::min_words, "Minimum word count.", kNull},
        {"max_words", &R::max_words, "Maximum word count.", kNull},
        {"min_links", &R::min_links, "Minimum number of backlinks (incoming links).", kNull},
        {"starred_only", &R::starred_only, "Only include starred notes when true.", kNull},
        {"sort", &R::sort,
         "Override ranking with explicit sort. One of: \"relevance\" (default\nwhen `query` is given), "
         "\"updated_desc\", \"updated_asc\", \"created_desc\",\n\"created_asc\", \"title\", \"words_desc\". With no "
         "`query`, default is\n`updated_desc`.",
         kNull},
        {"limit", &R::limit, "Max number of results (default 20, max 100)."},
        {"offset", &R::offset, "Number of results to skip (for paging: offset = page * limit).", kNull},
    };
    return table;
  }
};

// The row names are the public argument names and are compared exactly, including case. Renaming
// one changes the interface for clients, while renaming the C++ member does not.
template <>
struct RecordSpec<ListArgs> {
  static constexpr std::string_view name = "ListArgs";
  using R = ListArgs;
  // Limits such as "max 500" are only description text. The schema carries no maximum, and
  // decoding checks nothing beyond the range of the integer type, so such bounds have to be
  // applied by whoever uses the record.
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"folder", &R::folder, "Restrict to notes under this folder. Omit for all notes."},
        {"sort", &R::sort,
         "Sort order. One of: \"path\" (default, alphabetical), \"updated_desc\"\n(newest updated first), "
         "\"updated_asc\", \"created_desc\"\n(newest created first), \"created_asc\".",
         kNull},
        {"updated_since", &R::updated_since,
         "Only include notes whose `updated_at` is on or after this date.\nAccepts ISO date (`2026-05-26`) or "
         "datetime (`2026-05-26T00:00:00Z`).\nUseful for \"show me today's notes\" — combine with "
         "`sort: \"updated_desc\"`.",
         kNull},
        {"updated_until", &R::updated_until,
         "Only include notes whose `updated_at` is on or before this date.\nSame format as `updated_since`.", kNull},
        {"created_since", &R::created_since,
         "Only include notes whose `created_at` is on or after this date.\nSame format as `updated_since`.", kNull},
        {"created_until", &R::created_until,
         "Only include notes whose `created_at` is on or before this date.\nSame format as `updated_since`.", kNull},
        {"limit", &R::limit, "Max number of notes to return. Default 100, max 500.", kNull},
        {"offset", &R::offset, "Number of notes to skip (for paging: offset = page * limit).", kNull},
    };
    return table;
  }
};

// The line breaks inside the descriptions are part of the published text and reach clients as they
// stand. The include_related row is the one row in these tables that publishes false as its
// default instead of null or nothing.
template <>
struct RecordSpec<ReadNoteArgs> {
  static constexpr std::string_view name = "ReadNoteArgs";
  using R = ReadNoteArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"heading", &R::heading,
         "Read only the section under this heading (exact heading text without\nthe leading '#'s), instead of the "
         "whole body. The section ends at the\nnext heading of the same or higher level.",
         kNull},
        {"max_chars", &R::max_chars,
         "Truncate the returned body to this many characters. When truncated,\n`truncated: true` and the full "
         "`total_chars` are included so you can\ndecide whether to read more (e.g. via `heading`).",
         kNull},
        {"include_related", &R::include_related,
         "If true, also return up to `related_limit` semantically related notes\n(paths + titles + similarity "
         "scores). Default: false.",
         DefaultKeyword::False},
        {"related_limit", &R::related_limit,
         "Maximum number of related notes to attach when include_related = true.\nDefault: 5, max: 20.", kNull},
    };
    return table;
  }
};

template <>
struct RecordSpec<RelatedArgs> {
  static constexpr std::string_view name = "RelatedArgs";
  using R = RelatedArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"limit", &R::limit, "Maximum number of related notes to return. Default: 5, max: 20.", kNull},
    };
    return table;
  }
};

template <>
struct RecordSpec<ResolveArgs> {
  static constexpr std::string_view name = "ResolveArgs";
  using R = ResolveArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"name", &R::name,
         "Note name to resolve: a title, a wikilink text like \"[[My Note]]\" or\n\"My Note#Section\", a path "
         "without extension, or a full path."},
    };
    return table;
  }
};

template <>
struct RecordSpec<PathArg> {
  static constexpr std::string_view name = "PathArg";
  using R = PathArg;
  static const std::vector<Field<R>>& fields() {
    // The outer braces are the vector's list and the inner ones its single row, so both pairs are
    // needed.
    static const std::vector<Field<R>> table = {{"path", &R::path, kNotePath}};
    return table;
  }
};

template <>
struct RecordSpec<CreateArgs> {
  static constexpr std::string_view name = "CreateArgs";
  using R = CreateArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"content", &R::content, "Markdown body of the note."},
        {"tags", &R::tags,
         "Tags to set on the note (without the leading '#'). A YAML frontmatter\nblock is generated automatically. "
         "Omit if `content` already contains\nits own frontmatter.",
         kNull},
    };
    return table;
  }
};

// This table has the same two rows as the one for AppendArgs. The record types are separate so
// that each schema has its own title and its own wording for `content`.
template <>
struct RecordSpec<WriteArgs> {
  static constexpr std::string_view name = "WriteArgs";
  using R = WriteArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"content", &R::content, "Markdown body of the note."},
    };
    return table;
  }
};

template <>
struct RecordSpec<EditArgs> {
  static constexpr std::string_view name = "EditArgs";
  using R = EditArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"old_string", &R::old_string,
         "Exact text to find in the current body. Must match exactly, including\nwhitespace and indentation. Copy "
         "it from read_note output."},
        {"new_string", &R::new_string, "Text to replace it with."},
        {"replace_all", &R::replace_all,
         "Replace every occurrence instead of requiring a unique match. Default: false.", kNull},
    };
    return table;
  }
};

template <>
struct RecordSpec<AppendArgs> {
  static constexpr std::string_view name = "AppendArgs";
  using R = AppendArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"content", &R::content, "Markdown text to append at the end of the note."},
    };
    return table;
  }
};

template <>
struct RecordSpec<HistoryArgs> {
  static constexpr std::string_view name = "HistoryArgs";
  using R = HistoryArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePath},
        {"limit", &R::limit,
         "Max number of history entries to return (most recent first).\nDefault: 50, max: 500.", kNull},
    };
    return table;
  }
};

template <>
struct RecordSpec<VersionArg> {
  static constexpr std::string_view name = "VersionArg";
  using R = VersionArg;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePathShort},
        {"version_id", &R::version_id, "Version id (from note_history)."},
    };
    return table;
  }
};

template <>
struct RecordSpec<DiffArg> {
  static constexpr std::string_view name = "DiffArg";
  using R = DiffArg;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, kNotePathShort},
        {"from", &R::from, "Base version id (from note_history)."},
        {"to", &R::to, "Optional target version id; if omitted, the current note content is used.", kNull},
    };
    return table;
  }
};

template <>
struct RecordSpec<RenameArgs> {
  static constexpr std::string_view name = "RenameArgs";
  using R = RenameArgs;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {
        {"path", &R::path, "Current note path."},
        {"new_path", &R::new_path, "New note path."},
    };
    return table;
  }
};

template <>
struct RecordSpec<FolderArg> {
  static constexpr std::string_view name = "FolderArg";
  using R = FolderArg;
  static const std::vector<Field<R>>& fields() {
    static const std::vector<Field<R>> table = {{"path", &R::path, "Folder path relative to the Vantorel root."}};
    return table;
  }
};

// ---- decoding ----------------------------------------------------------------

std::string invalid_type(const Json& found, std::string_view expected) {
  // For kind mismatches, such as a number where text is expected. The message holds a description
  // of the offending value but not the field's name.
  return "invalid type: " + detail::describe_value(found) + ", expected " + std::string(expected);
}

// For values of the right kind that don't fit the target, such as 4294967296 for a 32-bit unsigned
// field.
std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + detail::describe_value(found) + ", expected " + std::string(expected);
}

// The expectation names of the integer kinds are the JSON reader's short type names.
template <class Int>
constexpr std::string_view integer_name() {
  // These three cover the integer widths that Member can hold, whether optional or not.
  if constexpr (std::is_same_v<Int, std::uint32_t>) return "u32";
  if constexpr (std::is_same_v<Int, std::int32_t>) return "i32";
  if constexpr (std::is_same_v<Int, std::int64_t>) return "i64";
}

// Like the other overloads, this writes to out only on success. Nothing is converted: a number is
// not accepted as text.
Outcome decode_value(std::string& out, const Json& value) {
  if (!value.is_string()) return unexpected(invalid_type(value, "a string"));
  out = value.get<std::string>();
  return {};
}

// Takes JSON true or false only. The number 1 and the string "true" are both type errors.
Outcome decode_value(bool& out, const Json& value) {
  if (!value.is_boolean()) return unexpected(invalid_type(value, "a boolean"));
  out = value.get<bool>();
  return {};
}

// Although bool is an integral type, booleans don't end up here, because overload resolution
// prefers the plain bool function to a template.
template <class Int>
  requires std::is_integral_v<Int>
Outcome decode_value(Int& out, const Json& value) {
  // A number with a fraction or exponent, or beyond the 64-bit range, arrives as a float.
  if (!value.is_number_integer()) return unexpected(invalid_type(value, integer_name<Int>()));
  // The JSON library keeps signed and unsigned integers apart, and parsed non-negative numbers are
  // unsigned. Reading them as uint64_t first lets values above the int64_t range be refused
  // instead of wrapping.
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<Int>::max())) {
      return unexpected(invalid_value(value, integer_name<Int>()));
    }
    out = static_cast<Int>(u);
    return {};
  }
  const auto i = value.get<std::int64_t>();
  // For uint32_t the lower bound is 0, so -1 is refused here. The i > 0 test comes before the cast
  // because a negative number cast to uint64_t would turn huge and fail the upper bound: -5 for an
  // int32_t field has to pass.
  if (i < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
      (i > 0 && static_cast<std::uint64_t>(i) > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))) {
    return unexpected(invalid_value(value, integer_name<Int>()));
  }
  out = static_cast<Int>(i);
  return {};
}

Outcome decode_value(std::vector<std::string>& out, const Json& value) {
  if (!value.is_array()) return unexpected(invalid_type(value, "a sequence"));
  // Elements are gathered in a local list, so a bad element leaves out untouched. The error then
  // describes that element, not the array. An empty array is valid and gives an empty list.
  std::vector<std::string> items;
  items.reserve(value.size());
  for (const auto& element : value) {
    if (!element.is_string()) return unexpected(invalid_type(element, "a string"));
    items.push_back(element.get<std::string>());
  }
  out = std::move(items);
  return {};
}

// An explicit null means the same as leaving the argument out. This overload must stay below the
// others: the inner call finds only functions declared before this point, since argument-dependent
// lookup does not search this namespace.
template <class T>
Outcome decode_value(std::optional<T>& out, const Json& value) {
  if (value.is_null()) {
    out.reset();
    return {};
  }
  // Decoding into a separate value keeps out as it was when the inner type or range check fails.
  T inner{};
  auto outcome = decode_value(inner, value);
  if (!outcome) return outcome;
  out = std::move(inner);
  return {};
}

// Tells optional members from plain ones at compile time; the specialization below matches
// std::optional of any type.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};

// A plain bool may be left out and then keeps the record's initial value, although an explicit
// null for it is still a type error. Other non-optional types must be present.
template <class Value>
constexpr bool kRequired = !IsOptional<Value>::value && !std::is_same_v<Value, bool>;

// Declared without a body because it is used only inside decltype, where it turns a pointer to
// member into the member's type.
template <class R, class Value>
Value member_type_of(Value R::*);

// ---- schemas -----------------------------------------------------------------

Json type_pair(const char* type) { return Json::array({type, "null"}); }

// Writes the schema's type keywords for one C++ member type. Optional types list "null" beside
// their real type, which matches the decoder's acceptance of null.
template <class Value>
void put_kind(Json& property) {
  if constexpr (std::is_same_v<Value, std::string>) {
    property["type"] = "string";
  } else if constexpr (std::is_same_v<Value, std::optional<std::string>>) {
    property["type"] = type_pair("string");
  } else if constexpr (std::is_same_v<Value, std::optional<std::uint32_t>>) {
    property["type"] = type_pair("integer");
    property["format"] = "uint32";
    // Only the unsigned kind gets a minimum, which tells clients in advance that the decoder
    // refuses negative numbers.
    property["minimum"] = 0;
  } else if constexpr (std::is_same_v<Value, std::optional<std::int32_t>>) {
    property["type"] = type_pair("integer");
    property["format"] = "int32";
  } else if constexpr (std::is_same_v<Value, std::int64_t>) {
    property["type"] = "integer";
    property["format"] = "int64";
  } else if constexpr (std::is_same_v<Value, std::optional<std::int64_t>>) {
    property["type"] = type_pair("integer");
    property["format"] = "int64";
  } else if constexpr (std::is_same_v<Value, bool>) {
    property["type"] = "boolean";
  } else if constexpr (std::is_same_v<Value, std::optional<bool>>) {
    property["type"] = type_pair("boolean");
  } else if constexpr (std::is_same_v<Value, std::optional<std::vector<std::string>>>) {
    property["type"] = type_pair("array");
    property["items"] = Json::object({{"type", "string"}});
  } else {
    // The condition depends on Value, so it fails only when this branch is really instantiated. An
    // unsupported member type then stops the build instead of producing a property without a type.
    static_assert(sizeof(Value) == 0, "field kind without a schema");
  }
}

// Builds one record's schema from its table. Extra properties are not forbidden in it, in line
// with decode_args, which ignores names it does not know.
template <class R>
Json build_schema() {
  Json schema = Json::object();
  schema["$schema"] = "https://json-schema.org/draft/2020-12/schema";
  schema["title"] = std::string(RecordSpec<R>::name);
  schema["type"] = "object";
  Json properties = Json::object();
  Json required = Json::array();
  for (const auto& field : RecordSpec<R>::fields()) {
    std::visit(
        [&](auto member) {
          using Value = decltype(member_type_of(member));
          Json property = Json::object();
          property["description"] = std::string(field.description);
          put_kind<Value>(property);
          // With the None keyword neither line applies, and the property has no "default" key at
          // all, which differs from a default of null.
          if (field.default_keyword == DefaultKeyword::Null) property["default"] = nullptr;
          if (field.default_keyword == DefaultKeyword::False) property["default"] = false;
          properties[std::string(field.name)] = std::move(property);
          // Uses the same kRequired test as decode_args, so the published list and the enforced
          // one cannot drift apart.
          if constexpr (kRequired<Value>) required.push_back(std::string(field.name));
        },
        field.member);
  }
  schema["properties"] = std::move(properties);
  // The key is left out when nothing is required, so no empty array is published.
  if (!required.empty()) schema["required"] = std::move(required);
  return schema;
}

}  // namespace

// Fills a record from the call's arguments and stops at the first error. Anything but an object
// counts as no arguments given, so a null succeeds for records without required fields and
// otherwise gives a "missing field" error.
template <class Record>
Expected<Record, std::string> decode_args(const Json& arguments) {
  const auto& fields = RecordSpec<Record>::fields();
  // Value-initialized, so members whose arguments are absent hold their defaults and not leftover
  // memory.
  Record record{};
  // Runs parallel to the table by index. It records that a name was present, even when its value
  // was null.
  std::vector<bool> seen(fields.size(), false);
  if (arguments.is_object()) {
    for (auto it = arguments.begin(); it != arguments.end(); ++it) {
      for (std::size_t i = 0; i < fields.size(); ++i) {
        // A key that matches no row runs through the inner loop without effect and is ignored.
        if (fields[i].name != it.key()) continue;
        Outcome outcome;
        // The visitor recovers the member's real type, and that type selects the decode_value
        // overload which writes straight into the record.
        std::visit([&](auto member) { outcome = decode_value(record.*member, it.value()); }, fields[i].member);
        if (!outcome) return unexpected(std::move(outcome).error());
        seen[i] = true;
        break;
      }
    }
  }
  // Runs after all values are decoded, so a wrong type in one argument is reported before another
  // argument's absence.
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (seen[i]) continue;
    const bool required =
        std::visit([](auto member) { return kRequired<decltype(member_type_of(member))>; }, fields[i].member);
    if (required) return unexpected("missing field `" + std::string(fields[i].name) + "`");
  }
  return record;
}

// Each record type has its own static schema, built on the first call and shared from then on. The
// pointee is const, so holders of the pointer can read it at the same time but not change it.
template <class Record>
std::shared_ptr<const Json> args_schema() {
  static const std::shared_ptr<const Json> schema = std::make_shared<const Json>(build_schema<Record>());
  return schema;
}

// The schema for tools that take no arguments. It is written by hand without the "$schema" and
// "title" keys that build_schema adds.
std::shared_ptr<const Json> empty_args_schema() {
  static const std::shared_ptr<const Json> schema =
      std::make_shared<const Json>(Json::object({{"type", "object"}, {"properties", Json::object()}}));
  return schema;
}

// The two templates are defined in this source file, so other files can link only to the versions
// instantiated here. A new record needs a RecordSpec above and a line below, or its users fail at
// link time.
#define VANTOREL_MCP_RECORD(R)                                                     \
  template Expected<R, std::string> decode_args<R>(const Json& arguments);         \
  template std::shared_ptr<const Json> args_schema<R>();

VANTOREL_MCP_RECORD(SearchArgs)
VANTOREL_MCP_RECORD(ListArgs)
VANTOREL_MCP_RECORD(ReadNoteArgs)
VANTOREL_MCP_RECORD(RelatedArgs)
VANTOREL_MCP_RECORD(ResolveArgs)
VANTOREL_MCP_RECORD(PathArg)
VANTOREL_MCP_RECORD(CreateArgs)
VANTOREL_MCP_RECORD(WriteArgs)
VANTOREL_MCP_RECORD(EditArgs)
VANTOREL_MCP_RECORD(AppendArgs)
VANTOREL_MCP_RECORD(HistoryArgs)
VANTOREL_MCP_RECORD(VersionArg)
VANTOREL_MCP_RECORD(DiffArg)
VANTOREL_MCP_RECORD(RenameArgs)
VANTOREL_MCP_RECORD(FolderArg)

#undef VANTOREL_MCP_RECORD

}  // namespace vantorel_mcp::server
