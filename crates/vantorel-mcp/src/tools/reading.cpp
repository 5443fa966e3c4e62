// The read_note tool: a note's text, whole or by section, with its metadata
#include <algorithm>
#include <cstdint>
#include <string>

#include "tools/reading.hpp"
#include "tools/resolution.hpp"
#include "tools/write_path.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;

// Answers a request for one note with a JSON object that joins the text read at the note's
// location to metadata from the index. The lock check runs before anything is located or read. The
// body is then narrowed to a section if a heading was given, cut to a length if one was given, and
// only after that are the id and metadata looked up. A failure in any of these steps ends the call
// with an error, while the related list at the end falls back to an empty array.
constexpr std::uint32_t kDefaultRelated = 5;
constexpr std::uint32_t kMaxRelated = 20;

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

}  // namespace

McpResult<CallToolResult> VaultMcp::read_note(ReadNoteArgs args) const {
  VaultMcpState& state = *shared_state();
  if (auto unlocked = ensure_path_unlocked(state, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto location = locate_note(state, args.path);
  if (!location) return mcp_fail(std::move(location).error());
  auto read = read_body_at(*location, args.path);
  if (!read) return mcp_fail(std::move(read).error());
  // Two layers: the outer result carries a read error, handled above, and an empty inner value
  // means there is no note at that path.
  if (!*read) {
    return mcp_fail(McpError::invalid_params("not found: " + args.path +
                                             " \xE2\x80\x94 use search_notes or list_notes to locate the note"));
  }
  const std::string& body = **read;
  // Counted on the whole body before any narrowing, so a caller who gets a section or a cut text
  // still learns the full size of the note.
  const std::size_t total_chars = unicode::scalar_count(body);

  std::string text;
  // A heading of nothing but white space trims to empty and counts as none, so the whole body is
  // returned.
  const std::string_view heading = args.heading ? unicode::trim(*args.heading) : std::string_view();
  if (heading.empty()) {
    text = body;
  } else {
    auto section = extract_section(body, heading);
    if (!section) {
      return mcp_fail(McpError::invalid_params("heading not found: \"" + std::string(heading) + "\" in " + args.path +
                                               ". Available headings: " + join(list_headings(body), ", ")));
    }
    text = std::move(*section);
  }

  // Cut by characters, never inside one.
  bool truncated = false;
  // The limit applies to the selected text, not the whole note. With max_chars 100, a section of
  // 120 characters is cut to 100 and flagged, while one of exactly 100 comes back whole with no
  // "truncated" key.
  if (args.max_chars && unicode::scalar_count(text) > *args.max_chars) {
    text = std::string(unicode::prefix_scalars(text, *args.max_chars));
    truncated = true;
  }

  // A second spelling of an indexed name beside the indexed file is not that note.
  const std::string rel = lookup_form(args.path);
  std::optional<std::string> id;
  if (location->owns_row) {
    auto looked_up = live_note_id(state.pool, rel);
    if (!looked_up) return mcp_fail(std::move(looked_up).error());
    id = std::move(*looked_up);
  }

  Json answer = Json::object();
  answer["path"] = rel;
  answer["body"] = std::move(text);
  answer["total_chars"] = total_chars;
  if (truncated) answer["truncated"] = true;
  if (id) {
    // A file the index does not know yet is answered without its metadata.
    auto metas = fetch_note_metas(state.pool, std::span<const std::string>(&*id, 1));
    if (!metas) return mcp_fail(std::move(metas).error());
    // An id without metadata is no error: the answer simply lacks these fields.
    if (const auto meta = metas->find(*id); meta != metas->end()) {
      answer["title"] = meta->second.title;
      answer["tags"] = meta->second.tags;
      answer["created_at"] = ms_to_iso(meta->second.created_at);
      answer["updated_at"] = ms_to_iso(meta->second.updated_at);
      answer["word_count"] = meta->second.word_count;
      answer["backlink_count"] = meta->second.backlink_count;
      answer["starred"] = meta->second.starred;
    }
  }
  if (args.include_related) {
    // No limit gives 5, a limit of 0 is raised to 1 and a limit of 50 is lowered to 20.
    const std::uint32_t limit = std::clamp(args.related_limit.value_or(kDefaultRelated), 1u, kMaxRelated);
    // Related notes are an extra: failing to find them never fails the read.
    auto related = related_for_path(state, args.path, limit);
    answer["related"] = related ? std::move(*related) : Json::array();
  }
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
