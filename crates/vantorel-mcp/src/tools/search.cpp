// search_notes: the filter scope, the ranked legs fused by reciprocal rank, the sort,
// the page and its note objects.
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
#include "vantorel_core/notes.hpp"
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

using RowLess = bool (*)(const vantorel_core::notes::NoteRow&, const vantorel_core::notes::NoteRow&);

// The order of a sort by metadata; none for "relevance" and unknown sorts, which keep
// the ranking.
RowLess row_order(const std::string& sort) {
  using vantorel_core::notes::NoteRow;
  RowLess less = nullptr;
  if (sort == "updated_desc") {
    less = [](const NoteRow& a, const NoteRow& b) { return a.updated_at > b.updated_at; };
  } else if (sort == "updated_asc") {
    less = [](const NoteRow& a, const NoteRow& b) { return a.updated_at < b.updated_at; };
  } else if (sort == "created_desc") {
    less = [](const NoteRow& a, const NoteRow& b) { return a.created_at > b.created_at; };
  } else if (sort == "created_asc") {
    less = [](const NoteRow& a, const NoteRow& b) { return a.created_at < b.created_at; };
  } else if (sort == "title") {
    less = [](const NoteRow& a, const NoteRow& b) { return a.title < b.title; };
  } else if (sort == "words_desc") {
    less = [](const NoteRow& a, const NoteRow& b) { return a.word_count > b.word_count; };
  }
  return less;
}

// Orders the hits by their rows. A pair of hits of which one has no row counts as equal.
void sort_hits(std::vector<Hit>& hits, RowLess less, const SearchReads& reads) {
  if (hits.size() < 2) return;
  std::stable_sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
    const auto ra = reads.rows.find(a.id);
    const auto rb = reads.rows.find(b.id);
    if (ra == reads.rows.end() || rb == reads.rows.end()) return false;
    return less(ra->second, rb->second);
  });
}

// Reads the rows the hits' notes still lack; a failure reads as the metadata step's.
McpResult<void> read_rows_of(SearchReads& reads, std::span<const Hit> hits) {
  auto read = read_missing_rows(reads, hits);
  if (!read) return mcp_fail(McpError::internal_error("db: " + read.error().message()));
  return {};
}

// The page's rows completed with their tags and backlink counts, by note id.
McpResult<NoteMetaMap> page_metas(SearchReads& reads, std::span<const Hit> page) {
  std::vector<vantorel_core::notes::NoteRow> rows;
  std::unordered_set<std::string> taken;
  for (const auto& hit : page) {
    const auto row = reads.rows.find(hit.id);
    if (row != reads.rows.end() && taken.insert(hit.id).second) rows.push_back(row->second);
  }
  auto hydrated = vantorel_core::notes::hydrate(reads.conn, std::move(rows));
  if (!hydrated) return mcp_fail(McpError::internal_error("db: " + hydrated.error().message()));
  NoteMetaMap metas;
  add_metas(metas, std::move(*hydrated));
  return metas;
}

McpResult<std::vector<Hit>> keyword_leg(SearchReads& reads, const std::string& query,
                                        const std::optional<std::vector<std::string>>& scope, std::size_t pool_size) {
  return scope ? full_text_ranked_within(reads, query, *scope, pool_size) : full_text_ranked(reads, query, pool_size);
}

McpResult<std::vector<Hit>> vector_leg(const VaultMcpState& state, SearchReads& reads, const QueryVector& query_vector,
                                       const std::optional<std::vector<std::string>>& scope, std::size_t pool_size) {
  return scope ? vector_ranked_within(state, reads, query_vector, *scope, pool_size)
               : vector_ranked(state, reads, query_vector, pool_size);
}

// What one search asks for, read from its arguments.
struct SearchPlan {
  std::uint32_t limit = kDefaultLimit;
  std::size_t pool_size = kMinPool;
  std::string query;
  bool filter_only = false;
  Mode mode = Mode::Hybrid;
  std::string sort;
};

SearchPlan plan_of(const VaultMcpState& state, const SearchArgs& args) {
  SearchPlan plan;
  plan.limit = std::clamp(args.limit.value_or(kDefaultLimit), 1u, kMaxLimit);
  plan.pool_size = std::max<std::size_t>(5 * static_cast<std::size_t>(plan.limit), kMinPool);
  plan.query = std::string(args.query ? unicode::trim(*args.query) : std::string_view());
  plan.filter_only = plan.query.empty();
  plan.mode = requested_mode(args.mode);
  if (!state.embedder || !state.vector_index) plan.mode = Mode::Keyword;
  plan.sort = args.sort ? ascii_lower(*args.sort) : std::string(plan.filter_only ? "updated_desc" : "relevance");
  return plan;
}

// The vector leg of a hybrid search with the rows it read.
struct VectorLegReads {
  std::vector<Hit> hits;
  NoteMetaMap rows;
};
using VectorLegFuture = std::future<McpResult<VectorLegReads>>;

// Starts the vector leg of a hybrid search on a thread of its own: it waits for the
// query's vector holding no connection, then reads in a snapshot of its own.
VectorLegFuture start_vector_leg(const VaultMcpState& state, std::shared_future<McpResult<std::vector<float>>> embedding,
                                 std::optional<std::vector<std::string>> scope, std::size_t pool_size) {
  return std::async(std::launch::async, [&state, embedding = std::move(embedding), scope = std::move(scope),
                                         pool_size]() -> McpResult<VectorLegReads> {
    McpResult<std::vector<float>> query_vector = embedding.get();
    if (!query_vector) return mcp_fail(query_vector.error());
    auto leg = vantorel_core::db::with_snapshot(
        state.pool, [&](vantorel_core::db::Connection& conn) -> vantorel_core::Result<McpResult<VectorLegReads>> {
          SearchReads reads{conn, {}};
          auto hits = vector_leg(state, reads, [&] { return query_vector; }, scope, pool_size);
          if (!hits) return McpResult<VectorLegReads>(mcp_fail(std::move(hits).error()));
          return VectorLegReads{std::move(*hits), std::move(reads.rows)};
        });
    if (!leg) return mcp_fail(rows::db_failure(leg.error()));
    return std::move(*leg);
  });
}

// The ranked or filtered candidates of a search, before locked notes are dropped. In
// hybrid mode the vector leg is started once the scope is known and `vector` holds it.
McpResult<std::vector<Hit>> candidates(const VaultMcpState& state, SearchReads& reads, const SearchPlan& plan,
                                       const std::optional<std::vector<std::string>>& scope,
                                       const std::shared_future<McpResult<std::vector<float>>>& embedding,
                                       VectorLegFuture& vector) {
  if (plan.filter_only) {
    // The scope is already the filtered notes in path order; only an unfiltered listing
    // reads every note.
    if (!scope) return all_notes_as_hits(reads);
    std::vector<Hit> hits;
    hits.reserve(scope->size());
    for (const auto& id : *scope) hits.push_back(Hit{id, {}, SnippetSource::Ready, {}});
    return hits;
  }
  switch (plan.mode) {
    case Mode::Keyword:
      return keyword_leg(reads, plan.query, scope, plan.pool_size);
    case Mode::Semantic:
      return vector_leg(state, reads, [&] { return embed_query(state, plan.query); }, scope, plan.pool_size);
    case Mode::Hybrid:
      break;
  }
  vector = start_vector_leg(state, embedding, scope, plan.pool_size);
  return keyword_leg(reads, plan.query, scope, plan.pool_size);
}

// The locked notes, the scope and the candidates, read in one snapshot.
struct FirstReads {
  std::unordered_set<std::string> locked;
  std::vector<Hit> hits;
};

McpResult<FirstReads> first_reads(const VaultMcpState& state, SearchReads& reads, const SearchArgs& args,
                                  const SearchPlan& plan,
                                  const std::shared_future<McpResult<std::vector<float>>>& embedding,
                                  VectorLegFuture& vector) {
  auto locked = vantorel_core::lock::locked_note_ids(reads.conn);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  auto scope = scope_note_ids(reads, args);
  if (!scope) return mcp_fail(std::move(scope).error());
  if (*scope) std::erase_if(**scope, [&](const std::string& id) { return locked->contains(id); });

  auto hits = candidates(state, reads, plan, *scope, embedding, vector);
  if (!hits) return mcp_fail(std::move(hits).error());
  return FirstReads{std::move(*locked), std::move(*hits)};
}

// The page of the candidates with its metadata and snippets, every read through `reads`.
McpResult<Json> page_answer(SearchReads& reads, const SearchArgs& args, const SearchPlan& plan, std::vector<Hit> hits) {
  // Rows of every hit when the sort needs them, else of the page's hits only; tags and
  // backlink counts of the page's hits only.
  const RowLess less = row_order(plan.sort);
  if (less) {
    if (auto read = read_rows_of(reads, hits); !read) return mcp_fail(std::move(read).error());
    sort_hits(hits, less, reads);
  }
  const std::size_t offset = std::min<std::size_t>(args.offset.value_or(0), hits.size());
  const std::size_t end = std::min(hits.size(), offset + plan.limit);
  const std::span<Hit> page(hits.data() + offset, end - offset);
  if (!less) {
    if (auto read = read_rows_of(reads, page); !read) return mcp_fail(std::move(read).error());
  }
  auto metas = page_metas(reads, page);
  if (!metas) return mcp_fail(std::move(metas).error());
  if (auto done = resolve_snippets(reads, page); !done) return mcp_fail(std::move(done).error());

  Json results = Json::array();
  for (const auto& hit : page) {
    const auto meta = metas->find(hit.id);
    // A note trashed since it was ranked is left out, not replaced.
    if (meta == metas->end()) continue;
    results.push_back(note_to_json(meta->second, hit.snippet));
  }

  Json answer = Json::object();
  answer["mode"] = plan.filter_only ? "filter" : mode_name(plan.mode);
  answer["sort"] = plan.sort;
  answer["count"] = results.size();
  answer["results"] = std::move(results);
  return answer;
}

template <class T>
McpResult<T> flatten(vantorel_core::Result<McpResult<T>> result) {
  if (!result) return mcp_fail(rows::db_failure(result.error()));
  return std::move(*result);
}

}  // namespace

namespace {

// A search without a second leg: every read in one snapshot on one connection.
McpResult<Json> one_snapshot_search(const VaultMcpState& state, const SearchArgs& args, const SearchPlan& plan) {
  const std::shared_future<McpResult<std::vector<float>>> no_embedding;
  VectorLegFuture no_vector;
  return flatten(vantorel_core::db::with_snapshot(
      state.pool, [&](vantorel_core::db::Connection& conn) -> vantorel_core::Result<McpResult<Json>> {
        SearchReads reads{conn, {}};
        auto read = first_reads(state, reads, args, plan, no_embedding, no_vector);
        if (!read) return McpResult<Json>(mcp_fail(std::move(read).error()));
        std::erase_if(read->hits, [&](const Hit& hit) { return read->locked.contains(hit.id); });
        return page_answer(reads, args, plan, std::move(read->hits));
      }));
}

// A hybrid search runs its vector leg beside the keyword leg, in a snapshot of its own,
// and waits for it holding no connection; the page is read in a last snapshot. A search
// thus never holds one connection while waiting for another, so concurrent searches
// cannot take the whole pool and wait on each other.
McpResult<Json> hybrid_search(const VaultMcpState& state, const SearchArgs& args, const SearchPlan& plan) {
  // The query is embedded on a thread of its own (it reads nothing) while the first
  // snapshot reads.
  const std::shared_future<McpResult<std::vector<float>>> embedding =
      std::async(std::launch::async, [&state, &plan] { return embed_query(state, plan.query); }).share();
  // Out here, so that it is waited for with the connection given back, on failure too.
  VectorLegFuture vector;
  std::optional<FirstReads> first;
  NoteMetaMap rows;
  auto read = flatten(vantorel_core::db::with_snapshot(
      state.pool, [&](vantorel_core::db::Connection& conn) -> vantorel_core::Result<McpResult<void>> {
        SearchReads reads{conn, {}};
        auto candidates_read = first_reads(state, reads, args, plan, embedding, vector);
        if (!candidates_read) return McpResult<void>(mcp_fail(std::move(candidates_read).error()));
        first = std::move(*candidates_read);
        rows = std::move(reads.rows);
        return McpResult<void>{};
      }));
  if (!read) return mcp_fail(std::move(read).error());

  auto vector_read = vector.get();
  if (!vector_read) return mcp_fail(std::move(vector_read).error());
  std::vector<Hit> hits = fuse(std::move(first->hits), std::move(vector_read->hits));
  std::erase_if(hits, [&](const Hit& hit) { return first->locked.contains(hit.id); });
  rows.merge(vector_read->rows);

  return flatten(vantorel_core::db::with_snapshot(
      state.pool, [&](vantorel_core::db::Connection& conn) -> vantorel_core::Result<McpResult<Json>> {
        SearchReads reads{conn, std::move(rows)};
        return page_answer(reads, args, plan, std::move(hits));
      }));
}

}  // namespace

McpResult<CallToolResult> VaultMcp::search_notes(SearchArgs args) const {
  const VaultMcpState& state = *shared_state();
  const SearchPlan plan = plan_of(state, args);
  const bool hybrid = !plan.filter_only && plan.mode == Mode::Hybrid;
  auto answer = hybrid ? hybrid_search(state, args, plan) : one_snapshot_search(state, args, plan);
  if (!answer) return mcp_fail(std::move(answer).error());
  return ok_json(*answer);
}

}  // namespace vantorel_mcp::server
