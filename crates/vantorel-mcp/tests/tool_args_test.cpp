// Tests of tool-argument decoding and of the published schemas
#include <gtest/gtest.h>

#include <string>

#include "test_state.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_mcp/tool_args.hpp"

namespace vantorel_mcp::server {
namespace {

using vantorel_mcp::testing::json;

// Decodes `arguments` for the named tool's record; the error text, or "" on success.
std::string decode_error(std::string_view tool, std::string_view arguments) {
  // Empty text stands for a call that sent no arguments at all. It becomes a null Json, which
  // decodes like an empty object: both report the first missing field.
  const Json args = arguments.empty() ? Json() : json(arguments);
  // Generic because each record type gives a different result type; only the error text is common
  // to them.
  auto text = [](const auto& result) { return result ? std::string() : result.error(); };
  if (tool == "search_notes") return text(decode_args<SearchArgs>(args));
  if (tool == "read_note") return text(decode_args<ReadNoteArgs>(args));
  if (tool == "edit_note") return text(decode_args<EditArgs>(args));
  if (tool == "create_note") return text(decode_args<CreateArgs>(args));
  if (tool == "note_version") return text(decode_args<VersionArg>(args));
  if (tool == "note_diff") return text(decode_args<DiffArg>(args));
  // Records a failure instead of passing quietly. The "?" matches no expected text in the table,
  // so the comparison fails too.
  ADD_FAILURE() << "no record for " << tool;
  return "?";
}

// The texts here are the bare decoding errors. A client sees them behind the prefix "failed to
// deserialize parameters: ", as the server and transport tests show.
struct DecodeCase {
  const char* tool;
  const char* arguments;
  const char* error;  // "" when decoding succeeds
};

// Wrong type and wrong value are worded differently. A number of the right kind but out of range
// is an "invalid value", as with -1 for u32, while any other JSON kind is an "invalid type". A
// floating-point number is always the wrong type, even when whole: 5.0 is refused, and 1e3 is
// reported as 1000.0.
TEST(ToolArgsDecode, ErrorTextsFollowTheReaderWording) {
  // Limits are tested on both sides: 4294967295 (2^32 - 1) fits u32 and 4294967296 does not, and
  // 9223372036854775807 (2^63 - 1) fits i64 while one more does not. 18446744073709551616 is 2^64,
  // too large for a 64-bit integer, so it arrives as a floating-point number and is reported as a
  // wrong type. Null counts as absent for optional fields such as limit and replace_all, but is an
  // error for include_related and path. Missing fields are reported in the record's order: with
  // both path and old_string absent, path is named.
  const DecodeCase cases[] = {
      {"read_note", "", "missing field `path`"},
      {"read_note", "{}", "missing field `path`"},
      {"edit_note", R"({"new_string":"x"})", "missing field `path`"},
      {"edit_note", R"({"path":"a.md","new_string":"x"})", "missing field `old_string`"},
      {"read_note", R"({"path":"a.md","Path":5})", ""},
      {"search_notes", R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
      {"search_notes", R"({"limit":5.0})", "invalid type: floating point `5.0`, expected u32"},
      {"search_notes", R"({"limit":1e3})", "invalid type: floating point `1000.0`, expected u32"},
      {"search_notes", R"({"limit":0.5})", "invalid type: floating point `0.5`, expected u32"},
      {"search_notes", R"({"limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {"search_notes", R"({"limit":4294967295})", ""},
      {"search_notes", R"({"limit":null})", ""},
      {"search_notes", R"({"limit":"5"})", "invalid type: string \"5\", expected u32"},
      {"search_notes", R"({"limit":true})", "invalid type: boolean `true`, expected u32"},
      {"search_notes", R"({"limit":[]})", "invalid type: sequence, expected u32"},
      {"search_notes", R"({"limit":{}})", "invalid type: map, expected u32"},
      {"search_notes", R"({"min_words":-5})", ""},
      {"search_notes", R"({"min_words":2147483648})", "invalid value: integer `2147483648`, expected i32"},
      {"search_notes", R"({"min_words":-2147483649})", "invalid value: integer `-2147483649`, expected i32"},
      {"search_notes", R"({"starred_only":null,"query":null})", ""},
      {"search_notes", R"({"query":7})", "invalid type: integer `7`, expected a string"},
      // The first failing member, in request order, decides.
      {"search_notes", R"({"limit":"x","offset":-1})", "invalid type: string \"x\", expected u32"},
      {"search_notes", R"({"offset":-1,"limit":"x"})", "invalid value: integer `-1`, expected u32"},
      {"read_note", R"({"path":"a.md","include_related":null})", "invalid type: null, expected a boolean"},
      {"read_note", R"({"path":"a.md","include_related":1})", "invalid type: integer `1`, expected a boolean"},
      {"read_note", R"({"path":true})", "invalid type: boolean `true`, expected a string"},
      {"read_note", R"({"path":null})", "invalid type: null, expected a string"},
      {"edit_note", R"({"path":"a","old_string":"o","new_string":"n","replace_all":null})", ""},
      {"create_note", R"({"path":"a","content":"c","tags":"x"})", "invalid type: string \"x\", expected a sequence"},
      {"create_note", R"({"path":"a","content":"c","tags":["x",1]})", "invalid type: integer `1`, expected a string"},
      {"create_note", R"({"path":"a","content":"c","tags":[]})", ""},
      {"note_version", R"({"path":"a","version_id":"12"})", "invalid type: string \"12\", expected i64"},
      {"note_version", R"({"path":"a","version_id":9223372036854775807})", ""},
      {"note_version", R"({"path":"a","version_id":-9223372036854775808})", ""},
      {"note_version", R"({"path":"a","version_id":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {"note_version", R"({"path":"a","version_id":18446744073709551616})",
       "invalid type: floating point `1.8446744073709552e19`, expected i64"},
      {"note_version", R"({"path":"a","version_id":1.5e-7})", "invalid type: floating point `1.5e-7`, expected i64"},
      {"note_version", R"({"path":"a"})", "missing field `version_id`"},
      {"note_diff", R"({"path":"a","from":1,"to":null})", ""},
      {"note_diff", R"({"path":"a","to":2})", "missing field `from`"},
      // Strings are quoted with escapes for quotes, control and invisible characters.
      {"note_version", R"({"path":"a","version_id":"a\"b\\\n\t\u00e9\u0301\u00a0"})",
       R"(invalid type: string "a\"b\\\n\té\u{301}\u{a0}", expected i64)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_error(c.tool, c.arguments), c.error) << c.tool << " " << c.arguments;
  }
}

TEST(ToolArgsDecode, FillsRecordsAndLeavesUnseenFieldsAbsent) {
  // Here limit is sent as null and mode is not sent at all; both must end up empty, so code that
  // uses the record cannot tell the two apart.
  auto search = decode_args<SearchArgs>(json(R"({"query":"q","min_words":-5,"limit":null,"starred_only":true})"));
  ASSERT_TRUE(search);
  EXPECT_EQ(search->query, "q");
  EXPECT_EQ(search->min_words, -5);
  EXPECT_FALSE(search->limit);
  EXPECT_EQ(search->starred_only, true);
  EXPECT_FALSE(search->mode);

  // No field of this record is required, so even a null Json decodes.
  auto empty = decode_args<ListArgs>(Json());
  ASSERT_TRUE(empty);
  EXPECT_FALSE(empty->folder || empty->sort || empty->limit || empty->offset || empty->updated_since);

  // The second member differs only in case and must not overwrite the first. With include_related
  // left out, the field reads as false, which is also its published default.
  auto read = decode_args<ReadNoteArgs>(json(R"({"path":"a.md","Path":"b.md"})"));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->path, "a.md");
  EXPECT_FALSE(read->include_related);

  auto create = decode_args<CreateArgs>(json(R"({"path":"p","content":"c","tags":["x","y"]})"));
  ASSERT_TRUE(create);
  EXPECT_EQ(create->tags, (std::vector<std::string>{"x", "y"}));

  // The members come in another order than the record's fields; values are assigned by name. A
  // negative id is accepted here, as decoding checks only the type and its range.
  auto diff = decode_args<DiffArg>(json(R"({"to":-3,"from":2,"path":"n.md"})"));
  ASSERT_TRUE(diff);
  EXPECT_EQ(diff->from, 2);
  EXPECT_EQ(diff->to, -3);
}

TEST(ToolArgsSchema, DiffArgIsWrittenInItsPublishedKeyOrder) {
  // Compared as text so that the order of the keys is fixed too. The optional "to" shows how
  // absence is published: its type also allows null, its default is null, and it is missing from
  // "required".
  EXPECT_EQ(to_wire(*args_schema<DiffArg>()),
            R"({"$schema":"https://json-schema.org/draft/2020-12/schema","title":"DiffArg","type":"object",)"
            R"("properties":{"path":{"description":"Note path relative to the Vantorel root.","type":"string"},)"
            R"("from":{"description":"Base version id (from note_history).","type":"integer","format":"int64"},)"
            R"("to":{"description":"Optional target version id; if omitted, the current note content is used.",)"
            R"("type":["integer","null"],"format":"int64","default":null}},"required":["path","from"]})");
}

TEST(ToolArgsSchema, DefaultsRequiredAndKindsPerRecord) {
  // Only a reference is kept, not the handle that args_schema returns, so the schema object must
  // live on after that handle is gone. The same holds for the records below.
  const Json& search = *args_schema<SearchArgs>();
  EXPECT_EQ(search["properties"].size(), 16u);
  EXPECT_FALSE(search.contains("required"));
  // No default is published for limit, nor for query below, though offset and min_words have a
  // null default. Decoding still accepts null for limit and query.
  EXPECT_FALSE(search["properties"]["limit"].contains("default"));
  // The unsigned field carries "minimum":0 and the signed min_words has none. This agrees with
  // decoding, which refuses -1 for offset but accepts -5 for min_words.
  EXPECT_EQ(to_wire(search["properties"]["offset"]),
            R"({"description":"Number of results to skip (for paging: offset = page * limit).",)"
            R"("type":["integer","null"],"format":"uint32","minimum":0,"default":null})");
  EXPECT_EQ(to_wire(search["properties"]["min_words"]),
            R"({"description":"Minimum word count.","type":["integer","null"],"format":"int32","default":null})");
  EXPECT_FALSE(search["properties"]["query"].contains("default"));
  // The line feeds inside the description are part of the published text and must be kept.
  EXPECT_EQ(search["properties"]["mode"]["description"],
            "Search mode when `query` is given. One of: \"hybrid\" (default,\nkeyword + semantic fused), "
            "\"semantic\" (vector only), \"keyword\"\n(full-text only). Case-insensitive; unknown values fall back "
            "to hybrid.");

  const Json& list = *args_schema<ListArgs>();
  // The folder property is the one exception: it must have no default, and each other property
  // must have one.
  for (const auto& [name, property] : list["properties"].items()) {
    EXPECT_EQ(property.contains("default"), name != "folder") << name;
  }

  const Json& read = *args_schema<ReadNoteArgs>();
  // Only path is required. The type of include_related is plain boolean without null, which is why
  // sending null for it is a decoding error, while leaving it out gives false.
  EXPECT_EQ(read["required"], json(R"(["path"])"));
  EXPECT_EQ(to_wire(read["properties"]["include_related"]["type"]), R"("boolean")");
  EXPECT_EQ(read["properties"]["include_related"]["default"], false);

  const Json& create = *args_schema<CreateArgs>();
  // The list itself may be null, but its items must be strings: ["x",1] fails on the 1.
  EXPECT_EQ(to_wire(create["properties"]["tags"]["type"]), R"(["array","null"])");
  EXPECT_EQ(to_wire(create["properties"]["tags"]["items"]), R"({"type":"string"})");

  // Records sharing a schema share the one object.
  EXPECT_EQ(args_schema<PathArg>().get(), args_schema<PathArg>().get());
  // Unlike the record schemas, this one has neither "$schema" nor "title".
  EXPECT_EQ(to_wire(*empty_args_schema()), R"({"type":"object","properties":{}})");
}

}  // namespace
}  // namespace vantorel_mcp::server
