#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "vantorel_mcp/json.hpp"
#include "vantorel_storage/expected.hpp"

// The argument records of the MCP tools. Each record is decoded from a call's
// `arguments` object and publishes its JSON Schema in the tool list; both come
// from one field table per record (tool_args.cpp), so they cannot drift apart.
namespace vantorel_mcp::server {

struct SearchArgs {
  std::optional<std::string> query;
  std::optional<std::string> mode;
  std::optional<std::string> tag;
  std::optional<std::string> folder;
  std::optional<std::string> path_prefix;
  std::optional<std::string> updated_since;
  std::optional<std::string> updated_until;
  std::optional<std::string> created_since;
  std::optional<std::string> created_until;
  std::optional<std::int32_t> min_words;
  std::optional<std::int32_t> max_words;
  std::optional<std::int32_t> min_links;
  std::optional<bool> starred_only;
  std::optional<std::string> sort;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct ListArgs {
  std::optional<std::string> folder;
  std::optional<std::string> sort;
  std::optional<std::string> updated_since;
  std::optional<std::string> updated_until;
  std::optional<std::string> created_since;
  std::optional<std::string> created_until;
  std::optional<std::uint32_t> limit;
  std::optional<std::uint32_t> offset;
};

struct ReadNoteArgs {
  std::string path;
  std::optional<std::string> heading;
  std::optional<std::uint32_t> max_chars;
  bool include_related = false;
  std::optional<std::uint32_t> related_limit;
};

struct RelatedArgs {
  std::string path;
  std::optional<std::uint32_t> limit;
};

struct ResolveArgs {
  std::string name;
};

struct PathArg {
  std::string path;
};

struct CreateArgs {
  std::string path;
  std::string content;
  std::optional<std::vector<std::string>> tags;
};

struct WriteArgs {
  std::string path;
  std::string content;
};

struct EditArgs {
  std::string path;
  std::string old_string;
  std::string new_string;
  std::optional<bool> replace_all;
};

struct AppendArgs {
  std::string path;
  std::string content;
};

struct HistoryArgs {
  std::string path;
  std::optional<std::uint32_t> limit;
};

struct VersionArg {
  std::string path;
  std::int64_t version_id = 0;
};

struct DiffArg {
  std::string path;
  std::int64_t from = 0;
  std::optional<std::int64_t> to;
};

struct RenameArgs {
  std::string path;
  std::string new_path;
};

struct FolderArg {
  std::string path;
};

// Decodes a call's arguments into a record. `arguments` is the call's arguments
// object; a null value stands for a call without arguments. The error is the
// decoding text clients see after "failed to deserialize parameters: ", e.g.
// "missing field `path`" or "invalid type: floating point `5.0`, expected u32".
// Defined for the fifteen records above.
template <class Record>
vantorel_storage::Expected<Record, std::string> decode_args(const Json& arguments);

// The record's published input schema, generated once per process and shared.
template <class Record>
std::shared_ptr<const Json> args_schema();

// The input schema of a tool without arguments: {"type":"object","properties":{}}.
std::shared_ptr<const Json> empty_args_schema();

}  // namespace vantorel_mcp::server
