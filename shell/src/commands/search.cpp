// The search palette's command: lexical and semantic rankings fused by reciprocal rank,
// or a plain filtered listing when the query has no free words.
#include <algorithm>
#include <future>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include "vantorel_core/keyword.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_rows.hpp"
#include "vantorel_lib/search_support.hpp"
#include "vantorel_query/query.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace notes = vantorel_core::notes;
using vantorel_query::NoteFacts;
using vantorel_query::Query;

constexpr double kFusionConstant = 60.0;

std::size_t effective_limit(std::optional<std::int32_t> limit) {
  if (!limit) return 50;
  return static_cast<std::size_t>(std::clamp(*limit, 1, 200));
}

std::size_t candidate_pool(std::size_t limit) { return std::min<std::size_t>(std::max<std::size_t>(3 * limit, 30), 300); }

std::string_view trim_unicode(std::string_view text) {
  namespace unicode = vantorel_storage::unicode;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t next = begin;
    if (!unicode::is_white_space(unicode::decode_at(text, next))) break;
    begin = next;
  }
  std::size_t end = begin;
  for (std::size_t pos = begin; pos < text.size();) {
    if (!unicode::is_white_space(unicode::decode_at(text, pos))) end = pos;
  }
  return text.substr(begin, end - begin);
}

SearchResult result_of(const notes::NoteRow& row, std::string snippet, float score) {
  return SearchResult{row.id,  row.path, vantorel_core::path_text::title_or_file_name(row.title, row.path),
                      std::move(snippet), score, static_cast<double>(row.updated_at)};
}

// The live notes the filters are tested on, newest change first. A note without a tag
// that a filter asks for cannot pass, so only the notes carrying those tags are read
// (by a comparison at least as lenient as the filter's, which then decides).
IpcResult<std::vector<notes::NoteRow>> candidate_rows(const vantorel_core::db::Pool& pool, const Query& structured) {
  std::vector<std::string> tags;
  for (const auto& filter : structured.filters) {
    if (filter.kind == vantorel_query::QueryFilter::Kind::Tag) tags.push_back(filter.text);
  }
  auto rows = tags.empty() ? notes::list(pool, notes::SortOrder::UpdatedDesc, 0, 0)
                           : notes::list_tagged(pool, notes::SortOrder::UpdatedDesc, tags);
  if (!rows) return ipc_fail(IpcError::from(rows.error()));
  return std::move(*rows);
}

std::vector<NoteFacts> facts_of(const std::vector<notes::NoteRow>& rows) {
  std::vector<NoteFacts> facts;
  facts.reserve(rows.size());
  for (const auto& row : rows) facts.push_back(note_row_to_facts(row));
  return facts;
}

IpcResult<std::vector<SearchResult>> filtered_listing(const vantorel_core::db::Pool& pool, const Query& structured,
                                                      std::size_t limit) {
  auto rows = candidate_rows(pool, structured);
  if (!rows) return ipc_fail(std::move(rows).error());
  std::unordered_map<std::string, const notes::NoteRow*> row_of;
  for (const auto& row : *rows) row_of.emplace(row.id, &row);
  std::vector<SearchResult> results;
  for (const auto& kept : structured.apply(facts_of(*rows))) {
    if (results.size() == limit) break;
    const notes::NoteRow& row = *row_of.at(kept.id);
    results.push_back(result_of(row, row.excerpt, 0.0f));
  }
  return results;
}

IpcResult<std::vector<std::string>> scope_of(const vantorel_core::db::Pool& pool, const Query& structured) {
  auto rows = candidate_rows(pool, structured);
  if (!rows) return ipc_fail(std::move(rows).error());
  Query filters_only{structured.filters, std::nullopt, std::nullopt};
  std::vector<std::string> ids;
  for (auto& kept : filters_only.apply(facts_of(*rows))) ids.push_back(std::move(kept.id));
  return ids;
}

// Ids with their summed reciprocal ranks, highest first; equal sums keep the order in
// which the notes were first ranked, the lexical ranking before the semantic one.
std::vector<std::pair<std::string, double>> fuse(const std::vector<std::string>& lexical,
                                                 const std::vector<VectorHit>& semantic) {
  std::vector<std::pair<std::string, double>> fused;
  std::unordered_map<std::string, std::size_t> slot;
  const auto add = [&](const std::string& id, std::size_t rank) {
    auto [it, fresh] = slot.try_emplace(id, fused.size());
    if (fresh) fused.emplace_back(id, 0.0);
    fused[it->second].second += 1.0 / (kFusionConstant + static_cast<double>(rank));
  };
  for (std::size_t r = 0; r < lexical.size(); ++r) add(lexical[r], r + 1);
  for (std::size_t r = 0; r < semantic.size(); ++r) add(semantic[r].note_id, r + 1);
  std::stable_sort(fused.begin(), fused.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  return fused;
}

}  // namespace

IpcResult<std::vector<SearchResult>> search_notes(AppState& state, EmbedEngine& engine, std::string query,
                                                  std::optional<std::int32_t> limit) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const auto& pool = handles->pool;

  const std::string_view trimmed = trim_unicode(query);
  if (trimmed.empty()) return std::vector<SearchResult>{};
  const std::size_t max_results = effective_limit(limit);

  auto parsed = Query::parse(trimmed);
  if (!parsed) return ipc_fail(ipc_error::make_error("QuerySyntax", parsed.error(), false));
  auto [free_text_raw, structured] = std::move(*parsed).partition_text();
  const std::string free_text(trim_unicode(free_text_raw));
  const bool has_structure = !structured.filters.empty() || structured.sort || structured.limit;
  if (free_text.empty()) {
    if (!has_structure) return std::vector<SearchResult>{};
    return filtered_listing(pool, structured, max_results);
  }

  const std::size_t pool_size = candidate_pool(max_results);
  std::optional<std::vector<std::string>> scope;
  if (!structured.filters.empty()) {
    auto ids = scope_of(pool, structured);
    if (!ids) return ipc_fail(std::move(ids).error());
    scope = std::move(*ids);
  }

  // The two legs share nothing but the connection pool: the semantic one runs on a
  // thread of its own while this one ranks lexically.
  auto semantic_future = std::async(std::launch::async, [&] {
    return scope ? vector_search_scoped(engine, pool, free_text, *scope, pool_size)
                 : vector_search(engine, pool, free_text, pool_size);
  });

  auto ranked = vantorel_core::db::with_connection(
      pool, [&](vantorel_core::db::Connection& conn) { return lexical_ranking(conn, free_text, pool_size, scope); });
  // No connection is held while the semantic leg, which reads through the pool too, is
  // awaited.
  const std::vector<VectorHit> semantic = semantic_future.get();
  if (!ranked) return ipc_fail(IpcError::from(ranked.error()));
  const LexicalRanking& lexical = *ranked;
  const auto fused = fuse(lexical.ids, semantic);
  if (fused.empty()) return std::vector<SearchResult>{};

  // The rows of the fused notes and their snippets are read on one connection, in one
  // snapshot of the index.
  std::vector<std::string> order;
  std::unordered_map<std::string, notes::NoteRow> row_of;
  std::unordered_map<std::string, std::string> previews;
  auto read = vantorel_core::db::with_snapshot(pool, [&](vantorel_core::db::Connection& conn) -> vantorel_core::Result<void> {
    order.reserve(fused.size());
    for (const auto& [id, score] : fused) order.push_back(id);
    // The structure's filters and sort need every fused note; without them only the
    // first notes of the fused order can be shown.
    const std::span<const std::string> shown_ids(order.data(),
                                                 has_structure ? order.size() : std::min(order.size(), max_results));
    auto rows = notes::rows_by_ids(conn, shown_ids);
    if (!rows) return vantorel_core::fail(std::move(rows).error());
    for (auto& row : *rows) {
      std::string id = row.id;
      row_of.insert_or_assign(std::move(id), std::move(row));
    }

    if (has_structure) {
      std::vector<NoteFacts> facts;
      for (const auto& id : order) {
        if (const auto row = row_of.find(id); row != row_of.end()) facts.push_back(note_row_to_facts(row->second));
      }
      order.clear();
      for (auto& kept : structured.apply(std::move(facts))) order.push_back(std::move(kept.id));
    }

    // Notes found by full text alone show their first chunk's preview: read for the
    // shown notes in one statement. A failure leaves their snippets empty.
    std::unordered_set<std::string> previewed;
    for (const auto& hit : semantic) previewed.insert(hit.note_id);
    std::vector<std::string> wanted;
    for (std::size_t i = 0; i < std::min(order.size(), max_results); ++i) {
      const std::string& id = order[i];
      if (row_of.contains(id) && !lexical.snippets.contains(id) && !previewed.contains(id)) wanted.push_back(id);
    }
    if (!wanted.empty()) {
      auto first = vantorel_core::keyword::first_chunk_previews(conn, wanted);
      if (first) previews = std::move(*first);
    }
    return {};
  });
  if (!read) return ipc_fail(IpcError::from(read.error()));

  std::unordered_map<std::string, double> score_of(fused.begin(), fused.end());
  std::unordered_map<std::string, const std::string*> preview_of;
  for (const auto& hit : semantic) preview_of.try_emplace(hit.note_id, &hit.preview);

  std::vector<SearchResult> results;
  const std::size_t walked = std::min(order.size(), max_results);
  for (std::size_t i = 0; i < walked; ++i) {
    const std::string& id = order[i];
    const auto row = row_of.find(id);
    if (row == row_of.end()) continue;  // trashed since it was ranked: its slot is used up
    std::string snippet;
    if (const auto kw = lexical.snippets.find(id); kw != lexical.snippets.end()) {
      snippet = kw->second;
    } else if (const auto preview = preview_of.find(id); preview != preview_of.end()) {
      snippet = *preview->second;
    } else if (const auto first = previews.find(id); first != previews.end()) {
      snippet = first->second;
    }
    const auto score = score_of.find(id);
    results.push_back(result_of(row->second, std::move(snippet),
                                static_cast<float>(score == score_of.end() ? 0.0 : score->second)));
  }
  return results;
}

}  // namespace vantorel_lib::commands
