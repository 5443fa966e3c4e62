#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/path_text.hpp"

#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/mcp_error.hpp"

// The small pieces with which the tools shape their answers: the note object,
// instants as text, the successful result, and the file-name title.
namespace vantorel_mcp::server {

// Display metadata of one live note: the core library's note row (its cover is not
// part of the note object).
using NoteMeta = vantorel_core::notes::NoteRow;

using NoteMetaMap = std::unordered_map<std::string, NoteMeta>;

// Moves the rows into the map, each under its note id.
void add_metas(NoteMetaMap& metas, std::vector<NoteMeta> rows);

// The metadata of the live notes among `ids` (any order, duplicates allowed);
// trashed and unknown ids have no entry. A failing statement
// gives -32603 "db: " and the database error's text, never a partial map.
McpResult<NoteMetaMap> fetch_note_metas(const vantorel_core::db::Pool& pool, std::span<const std::string> ids);

// The note object: "path", "title", "excerpt", "tags", "created_at", "updated_at",
// "word_count", "backlink_count", "starred", then "snippet" when a non-empty one is
// given and "similarity" (rounded to three decimals in 32-bit floats; null when not
// finite) when one is given. The note id is never written.
Json note_to_json(const NoteMeta& meta, std::optional<std::string_view> snippet = std::nullopt,
                  std::optional<float> similarity = std::nullopt);

// Note objects for the ids that have metadata, in the order given.
Json note_list_from_ids(std::span<const std::string> ids, const NoteMetaMap& metas);
// Note objects with their similarity for the (id, similarity) pairs that have
// metadata, in rank order.
Json note_list_from_ranked(std::span<const std::pair<std::string, float>> ranked, const NoteMetaMap& metas);

// RFC 3339 in UTC with whole seconds and "Z"; years outside 0..9999 carry a sign.
// Empty text when the instant lies outside the representable calendar.
std::string ms_to_iso(std::int64_t ms);

// An RFC 3339 date-time with offset, or a plain "%Y-%m-%d" date meaning local
// midnight (the earlier instant when midnight occurs twice; none when it is skipped).
std::optional<std::int64_t> parse_iso_to_ms(std::string_view text);

// A successful tool result holding the value as one compact JSON text item.
CallToolResult ok_json(const Json& value);

// The last path segment without a trailing ".md" (exact case).
using vantorel_core::path_text::basename_no_ext;

}  // namespace vantorel_mcp::server
