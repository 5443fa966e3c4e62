// The search_notes tool: keyword and vector legs fused by reciprocal rank, then filtered
#include <algorithm>
#include <cstdint>
#include <future>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;
using unicode::ascii_lower;

constexpr std::uint32_t kDefaultLimit = 20;
constexpr std::uint32_t kMaxLimit = 100;
constexpr std::size_t kMinPool = 50;
// Reciprocal-rank fusion constant: damps the weight of the very first ranks.
constexpr double kRrfK = 60.0;
// fetch_note_metas binds every id, and a filter-only search passes every live note: a
// vault beyond SQLite's limit on bound parameters (32,766 by default) is loaded in
// slices instead of failing.
constexpr std::size_t kMetaIdsPerCall = 30'000;

enum class Mode { Keyword, Semantic, Hybrid };

Mode requested_mode(const std::optional<std::string>& mode) {
  if (!mode) return Mode::Hybrid;
  const std::string text = ascii_lower(unicode::trim(*mode));
  if (text == "keyword") return Mode::Keyword;
  if (text == "semantic") return Mode::Semantic;
  return Mode::Hybrid;
}

const char* mode_name(Mode mode) {
  switch (mode) {
    case Mode::Keyword:
      return "keyword";
    case Mode::Semantic:
      return "semantic";
    case Mode::Hybrid:
      break;
  }
  return "hybrid";
}

// Each note scores 1/(rank + 60) per leg that found it; a note found by both legs keeps
// the keyword hit (and its snippet). Equal scores keep the order of first sighting.
std::vector<Hit> fuse(std::vector<Hit> keyword, std::vector<Hit> vector) {
  std::unordered_map<std::string, std::size_t> slot;
  std::vector<std::pair<double, Hit>> fused;
  for (auto* leg : {&keyword, &vector}) {
    std::size_t rank = 0;
    for (auto& hit : *leg) {
      const double score = 1.0 / (static_cast<double>(++rank) + kRrfK);
      const auto [it, fresh] = slot.emplace(hit.id, fused.size());
      if (fresh) {
        fused.emplace_back(score, std::move(hit));
      } else {
        fused[it->second].first += score;
      }
    }
  }
  std::stable_sort(fused.begin(), fused.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  std::vector<Hit> out;
  out.reserve(fused.size());
  for (auto& [score, hit] : fused) out.push_back(std::move(hit));
  return out;
}

using MetaLess = bool (*)(const NoteMeta&, const NoteMeta&);

// The order of a sort by metadata; none for "relevance" and unknown sorts, which keep
// the ranking.
MetaLess meta_order(const std::string& sort) {
  MetaLess less = nullptr;
  if (sort == "updated_desc") {
    less = [](const NoteMeta& a, const NoteMeta& b) { return a.updated_at > b.updated_at; };
  } else if (sort == "updated_asc") {
    less = [](const NoteMeta& a, const NoteMeta& b) { return a.updated_at < b.updated_at; };
  } else if (sort == "created_desc") {
    less = [](const NoteMeta& a, const NoteMeta& b) { return a.created_at > b.created_at; };
  } else if (sort == "created_asc") {
    less = [](const NoteMeta& a, const NoteMeta& b) { return a.created_at < b.created_at; };
  } else if (sort == "title") {
    less = [](const NoteMeta& a, const NoteMeta& b) { return a.title < b.title; };
  } else if (sort == "words_desc") {
    less = [](const NoteMeta& a, const NoteMeta& b) { return a.word_count > b.word_count; };
  }
  return less;
}

// Orders the hits by metadata. A pair of hits of which one has no metadata counts as
// equal.
void sort_hits(std::vector<Hit>& hits, MetaLess less, const NoteMetaMap& metas) {
  if (hits.size() < 2) return;
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    const auto ma = metas.find(a.id);
    const auto mb = metas.find(b.id);
    if (ma == metas.end() || mb == metas.end()) return false;
    return less(ma->second, mb->second);
  });
}

McpResult<NoteMetaMap> metas_of(const VaultMcpState& state, std::span<const Hit> hits) {
  std::vector<std::string> ids;
  ids.reserve(hits.size());
  for (const auto& hit : hits) ids.push_back(hit.id);
  NoteMetaMap all;
  for (std::size_t start = 0; start < ids.size(); start += kMetaIdsPerCall) {
    const std::span<const std::string> slice(ids.data() + start, std::min(kMetaIdsPerCall, ids.size() - start));
    auto metas = fetch_note_metas(state.pool, slice);
    if (!metas) return mcp_fail(std::move(metas).error());
    all.merge(*metas);
  }
  return all;
}

McpResult<std::vector<Hit>> keyword_leg(const VaultMcpState& state, const std::string& query,
                                        const std::optional<std::vector<std::string>>& scope, std::size_t pool_size) {
  if (!scope) return full_text_ranked(state, query, pool_size);
  // Within a filter there is no LIKE fall-back.
  auto ranked = vantorel_core::fts::search_within(state.pool, query, *scope, static_cast<std::uint32_t>(pool_size));
  if (!ranked) return mcp_fail(rows::internal("fts search: ", ranked.error()));
  return hits_from_fts(state, *ranked);
}

McpResult<std::vector<Hit>> vector_leg(const VaultMcpState& state, const std::string& query,
                                       const std::optional<std::vector<std::string>>& scope, std::size_t pool_size) {
  return scope ? vector_ranked_within(state, query, *scope, pool_size) : vector_ranked(state, query, pool_size);
}

// The candidates of a ranked search in the given mode. In hybrid mode the two legs,
// which share nothing but the connection pool, run side by side: the vector leg on a
// thread of its own, the keyword leg on the caller's.
McpResult<std::vector<Hit>> ranked_hits(const VaultMcpState& state, Mode mode, const std::string& query,
                                        const std::optional<std::vector<std::string>>& scope, std::size_t pool_size) {
  if (mode == Mode::Keyword) return keyword_leg(state, query, scope, pool_size);
  if (mode == Mode::Semantic) return vector_leg(state, query, scope, pool_size);

  auto vector_future =
      std::async(std::launch::async, [&state, &query, &scope, pool_size] { return vector_leg(state, query, scope, pool_size); });
  auto keyword = keyword_leg(state, query, scope, pool_size);
  auto vector = vector_future.get();
  if (!keyword) return mcp_fail(std::move(keyword).error());
  if (!vector) return mcp_fail(std::move(vector).error());
  return fuse(std::move(*keyword), std::move(*vector));
}

}  // namespace

McpResult<CallToolResult> VaultMcp::search_notes(SearchArgs args) const {
  const VaultMcpState& state = *shared_state();
  const std::uint32_t limit = std::clamp(args.limit.value_or(kDefaultLimit), 1u, kMaxLimit);
  const std::size_t pool_size = std::max<std::size_t>(5 * static_cast<std::size_t>(limit), kMinPool);
  const std::string query(args.query ? unicode::trim(*args.query) : std::string_view());
  const bool filter_only = query.empty();
  Mode mode = requested_mode(args.mode);
  if (!state.embedder || !state.vector_index) mode = Mode::Keyword;
  const std::string sort = args.sort ? ascii_lower(*args.sort) : std::string(filter_only ? "updated_desc" : "relevance");

  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  auto scope = scope_note_ids(state, args);
  if (!scope) return mcp_fail(std::move(scope).error());
  if (*scope) std::erase_if(**scope, [&](const std::string& id) { return locked->contains(id); });

  std::vector<Hit> hits;
  if (filter_only) {
    auto all = all_notes_as_hits(state);
    if (!all) return mcp_fail(std::move(all).error());
    hits = std::move(*all);
    if (*scope) {
      const std::unordered_set<std::string> in_scope((*scope)->begin(), (*scope)->end());
      std::erase_if(hits, [&](const Hit& hit) { return !in_scope.contains(hit.id); });
    }
  } else {
    auto ranked = ranked_hits(state, mode, query, *scope, pool_size);
    if (!ranked) return mcp_fail(std::move(ranked).error());
    hits = std::move(*ranked);
  }
  std::erase_if(hits, [&](const Hit& hit) { return locked->contains(hit.id); });

  // Metadata of every hit when the sort needs it, else of the page's hits only.
  const MetaLess less = meta_order(sort);
  NoteMetaMap metas;
  if (less) {
    auto all = metas_of(state, hits);
    if (!all) return mcp_fail(std::move(all).error());
    metas = std::move(*all);
    sort_hits(hits, less, metas);
  }
  const std::size_t offset = std::min<std::size_t>(args.offset.value_or(0), hits.size());
  const std::size_t end = std::min(hits.size(), offset + limit);
  const std::span<Hit> page(hits.data() + offset, end - offset);
  if (!less) {
    auto shown = metas_of(state, page);
    if (!shown) return mcp_fail(std::move(shown).error());
    metas = std::move(*shown);
  }
  if (auto done = resolve_snippets(state, page); !done) return mcp_fail(std::move(done).error());

  Json results = Json::array();
  for (std::size_t i = offset; i < end; ++i) {
    const auto meta = metas.find(hits[i].id);
    // A note trashed since it was ranked is left out, not replaced.
    if (meta == metas.end()) continue;
    results.push_back(note_to_json(meta->second, hits[i].snippet));
  }

  Json answer = Json::object();
  answer["mode"] = filter_only ? "filter" : mode_name(mode);
  answer["sort"] = sort;
  answer["count"] = results.size();
  answer["results"] = std::move(results);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
