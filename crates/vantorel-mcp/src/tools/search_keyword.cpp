// The keyword leg of search_notes and the reads shared by both legs: which candidates
// are live notes, and the snippets of the page.
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/keyword.hpp"

namespace vantorel_mcp::server {

namespace {

namespace notes = vantorel_core::notes;

McpResult<std::vector<Hit>> hits_of(SearchReads& reads, const std::vector<vantorel_core::fts::SearchHit>& ranked) {
  std::vector<Hit> candidates;
  candidates.reserve(ranked.size());
  for (const auto& hit : ranked) candidates.push_back(Hit{hit.note_id, {}, SnippetSource::FirstChunkPreview, {}});
  return live_hits(reads, std::move(candidates));
}

}  // namespace

vantorel_core::Result<void> read_missing_rows(SearchReads& reads, std::span<const Hit> hits) {
  std::vector<std::string> unread;
  for (const auto& hit : hits) {
    if (!reads.rows.contains(hit.id)) unread.push_back(hit.id);
  }
  if (unread.empty()) return {};
  auto rows = notes::bare_rows_by_ids(reads.conn, unread);
  if (!rows) return vantorel_core::fail(std::move(rows).error());
  add_metas(reads.rows, std::move(*rows));
  return {};
}

McpResult<std::vector<Hit>> live_hits(SearchReads& reads, std::vector<Hit> candidates) {
  if (auto read = read_missing_rows(reads, candidates); !read) return mcp_fail(rows::db_failure(read.error()));
  std::erase_if(candidates, [&](const Hit& hit) { return !reads.rows.contains(hit.id); });
  return candidates;
}

McpResult<std::vector<Hit>> all_notes_as_hits(SearchReads& reads) {
  auto paths = notes::all_paths(reads.conn);
  if (!paths) return mcp_fail(rows::db_failure(paths.error()));
  std::vector<Hit> hits;
  hits.reserve(paths->size());
  for (auto& entry : *paths) hits.push_back(Hit{std::move(entry.id), {}, SnippetSource::Ready, {}});
  return hits;
}

McpResult<std::vector<Hit>> full_text_ranked(SearchReads& reads, const std::string& query, std::size_t pool_size) {
  auto ranked = vantorel_core::fts::search(reads.conn, query, static_cast<std::uint32_t>(pool_size));
  if (!ranked) return mcp_fail(rows::internal("fts search: ", ranked.error()));
  // Rows that name notes no longer live give no hits, but they still count as found.
  if (!ranked->empty()) return hits_of(reads, *ranked);

  auto found = vantorel_core::keyword::keyword_search(reads.conn, query, pool_size);
  if (!found) return mcp_fail(rows::internal("keyword search: ", found.error()));
  std::vector<Hit> hits;
  hits.reserve(found->size());
  for (auto& [hit, updated_at] : *found) {
    hits.push_back(Hit{std::move(hit.id), std::move(hit.snippet), SnippetSource::Ready, {}});
  }
  return hits;
}

McpResult<std::vector<Hit>> full_text_ranked_within(SearchReads& reads, const std::string& query,
                                                    const std::vector<std::string>& scope, std::size_t pool_size) {
  auto ranked =
      vantorel_core::fts::search_within(reads.conn, query, scope, static_cast<std::uint32_t>(pool_size));
  if (!ranked) return mcp_fail(rows::internal("fts search: ", ranked.error()));
  return hits_of(reads, *ranked);
}

McpResult<void> resolve_snippets(SearchReads& reads, std::span<Hit> hits) {
  std::vector<std::string> preview_ids;
  std::vector<vantorel_core::embed_index::SectionKey> sections_wanted;
  for (const auto& hit : hits) {
    if (hit.source == SnippetSource::FirstChunkPreview) preview_ids.push_back(hit.id);
    if (hit.source == SnippetSource::Section) sections_wanted.emplace_back(hit.id, hit.heading_path);
  }
  std::unordered_map<std::string, std::string> previews;
  if (!preview_ids.empty()) {
    auto read = vantorel_core::keyword::first_chunk_previews(reads.conn, preview_ids);
    if (!read) return mcp_fail(rows::db_failure(read.error()));
    previews = std::move(*read);
  }
  std::map<vantorel_core::embed_index::SectionKey, std::string> sections;
  if (!sections_wanted.empty()) {
    auto read = vantorel_core::embed_index::section_texts(reads.conn, sections_wanted);
    if (!read) return mcp_fail(rows::db_failure(read.error()));
    sections = std::move(*read);
  }
  for (auto& hit : hits) {
    if (hit.source == SnippetSource::FirstChunkPreview) {
      const auto preview = previews.find(hit.id);
      hit.snippet = preview == previews.end() ? std::string() : preview->second;
    } else if (hit.source == SnippetSource::Section) {
      const auto section = sections.find({hit.id, hit.heading_path});
      if (section != sections.end()) hit.snippet = section->second;
    }
    hit.source = SnippetSource::Ready;
  }
  return {};
}

}  // namespace vantorel_mcp::server
