// search_notes, keyword leg: full-text hits with snippets, or every note for filter-only search
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/keyword.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;

// An empty title counts as missing, just like NULL, so the name shown then comes from the path.
std::string title_or_file_name(const std::optional<std::string>& title, const std::string& path) {
  if (title && !title->empty()) return *title;
  return basename_no_ext(path);
}

}  // namespace

// There is no limit here: the result grows with the number of live notes, and each hit is Ready
// with an empty snippet, so resolve_snippets reads no text for it.
McpResult<std::vector<Hit>> all_notes_as_hits(const VaultMcpState& state) {
  std::vector<Hit> hits;
  auto done = rows::each_row(
      state.pool, "SELECT id, path, title FROM notes WHERE deleted_at IS NULL ORDER BY path", rows::no_params,
      [&](db::Statement& row) {
        std::string path = row.text(1);
        // The title may be derived from the path, so it has to be worked out before the path is
        // moved into the hit below.
        std::string title = title_or_file_name(row.opt_text(2), path);
        hits.push_back(Hit{row.text(0), std::move(path), std::move(title), {}, SnippetSource::Ready, {}});
      });
  if (!done) return mcp_fail(rows::db_failure(done.error()));
  return hits;
}

McpResult<std::vector<Hit>> full_text_ranked(const VaultMcpState& state, const std::string& query,
                                             std::size_t pool_size) {
  auto ranked = vantorel_core::fts::search(state.pool, query, static_cast<std::uint32_t>(pool_size));
  if (!ranked) return mcp_fail(rows::internal("fts search: ", ranked.error()));
  // Rows that name notes no longer live give no hits, but they still count as found.
  if (!ranked->empty()) return hits_from_fts(state, *ranked);

  // Reached only when the full-text search succeeded with zero rows; a failed search has already
  // returned its error. These hits carry their own snippet and so are Ready at once.
  auto found = vantorel_core::keyword::keyword_search(state.pool, query, pool_size);
  if (!found) return mcp_fail(rows::internal("keyword search: ", found.error()));
  std::vector<Hit> hits;
  hits.reserve(found->size());
  for (auto& [hit, updated_at] : *found) {
    hits.push_back(
        Hit{std::move(hit.id), std::move(hit.path), std::move(hit.title), std::move(hit.snippet), SnippetSource::Ready, {}});
  }
  return hits;
}

// Looks up all ranked notes in one statement, then walks the ranking again to build the hits, so
// their order is that of `ranked` and not that of the SQL rows.
McpResult<std::vector<Hit>> hits_from_fts(const VaultMcpState& state,
                                          const std::vector<vantorel_core::fts::SearchHit>& ranked) {
  if (ranked.empty()) return std::vector<Hit>{};
  std::vector<std::string> ids;
  ids.reserve(ranked.size());
  for (const auto& hit : ranked) ids.push_back(hit.note_id);

  struct Row {
    std::string path;
    std::string title;
  };
  std::unordered_map<std::string, Row> notes;
  auto found = rows::each_row(
      state.pool, rows::live_notes_by_id_sql(ids.size()), [&](db::Statement& s) { rows::bind_texts(s, ids); },
      [&](db::Statement& row) {
        std::string path = row.text(1);
        std::string title = title_or_file_name(row.opt_text(2), path);
        notes.insert_or_assign(row.text(0), Row{std::move(path), std::move(title)});
      });
  if (!found) return mcp_fail(rows::db_failure(found.error()));

  std::vector<Hit> hits;
  hits.reserve(ranked.size());
  for (const auto& hit : ranked) {
    const auto note = notes.find(hit.note_id);
    // A note without a live row is skipped and not replaced: a ranking A, B, C with B deleted
    // gives A, C, so the result can be shorter than the ranking.
    if (note == notes.end()) continue;
    hits.push_back(Hit{hit.note_id, note->second.path, note->second.title, {}, SnippetSource::FirstChunkPreview, {}});
  }
  return hits;
}

// Works in three steps: collect what the hits lack, fetch it in batches, then fill the hits in.
// Hits are written only in the last loop, so a failed read leaves them all unchanged.
McpResult<void> resolve_snippets(const VaultMcpState& state, std::span<Hit> hits) {
  std::vector<std::string> preview_ids;
  std::vector<SectionKey> sections_wanted;
  for (const auto& hit : hits) {
    if (hit.source == SnippetSource::FirstChunkPreview) preview_ids.push_back(hit.id);
    if (hit.source == SnippetSource::Section) sections_wanted.emplace_back(hit.id, hit.heading_path);
  }
  std::unordered_map<std::string, std::string> previews;
  if (!preview_ids.empty()) {
    // In SQLite, a bare column beside MIN() takes its value from the row holding the minimum. With
    // live chunks 2 and 5, content_preview is that of chunk 2; without MIN(chunk_idx) the preview
    // could come from either chunk.
    auto done = rows::each_row(
        state.pool,
        "SELECT note_id, content_preview, MIN(chunk_idx) FROM chunks WHERE note_id IN (" +
            placeholders(preview_ids.size()) + ") AND deleted_at IS NULL GROUP BY note_id",
        [&](db::Statement& s) { rows::bind_texts(s, preview_ids); },
        [&](db::Statement& row) { previews.insert_or_assign(row.text(0), row.opt_text(1).value_or("")); });
    if (!done) return mcp_fail(rows::db_failure(done.error()));
  }
  std::map<SectionKey, std::string> sections;
  if (!sections_wanted.empty()) {
    auto fetched = fetch_sections_batch(state.pool, sections_wanted);
    if (!fetched) return mcp_fail(std::move(fetched).error());
    sections = std::move(*fetched);
  }
  for (auto& hit : hits) {
    if (hit.source == SnippetSource::FirstChunkPreview) {
      const auto preview = previews.find(hit.id);
      hit.snippet = preview == previews.end() ? std::string() : preview->second;
    } else if (hit.source == SnippetSource::Section) {
      const auto section = sections.find(SectionKey{hit.id, hit.heading_path});
      // When no section text was found, the snippet keeps the chunk preview the vector leg put
      // there.
      if (section != sections.end()) hit.snippet = section->second;
    }
    // Marks the snippet as final, so a second call over the same hits reads nothing for them.
    hit.source = SnippetSource::Ready;
  }
  return {};
}

}  // namespace vantorel_mcp::server
