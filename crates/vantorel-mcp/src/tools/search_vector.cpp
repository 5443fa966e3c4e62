// search_notes, vector leg: the query embedded and matched against the vector index
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "log.hpp"
#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
namespace embed_index = vantorel_core::embed_index;
using vantorel_search::vector::VectorIndex;

// The best chunk of one note found by a vector leg.
struct VectorEntry {
  std::string note_id;
  // Becomes the hit's snippet first, and stays so if its section yields no text.
  std::string preview;
  // Together with the note id this is the key of the section lookup; a NULL heading in the
  // database is held as an empty string.
  std::string heading_path;
};

// The query's vector, computed while holding the embedder; empty when the model gave none.
McpResult<std::vector<float>> embed_query(const VaultMcpState& state, const std::string& query) {
  // Dereferences the embedder without a check, so callers must first make sure there is one. The
  // lock lasts until the return, so queries sharing this embedder are embedded one at a time.
  std::lock_guard guard(state.embedder->mutex);
  auto vectors = state.embedder->embedder.embed(query, true);
  if (!vectors) return mcp_fail(McpError::internal_error("embed query: " + vectors.error().message()));
  // No vector is not an error: both vector legs turn an empty result into an empty hit list.
  if (vectors->empty()) return std::vector<float>{};
  return std::move(vectors->front());
}

// Turns the entries into hits: live notes only, each to show its section text, or the
// chunk preview when the section has no text.
McpResult<std::vector<Hit>> hits_from_entries(const VaultMcpState& state, const std::vector<VectorEntry>& entries) {
  if (entries.empty()) return std::vector<Hit>{};
  std::vector<std::string> ids;
  ids.reserve(entries.size());
  for (const auto& entry : entries) ids.push_back(entry.note_id);

  struct Row {
    std::string path;
    std::string title;
  };
  std::unordered_map<std::string, Row> notes;
  auto found = rows::each_row(
      state.pool, rows::live_notes_by_id_sql(ids.size()),
      [&](db::Statement& s) { rows::bind_texts(s, ids); },
      [&](db::Statement& row) {
        std::string path = row.text(1);
        auto title = row.opt_text(2);
        // The fallback name reads the path, so this must come before the path is moved into the
        // row.
        std::string shown = title && !title->empty() ? std::move(*title) : basename_no_ext(path);
        notes.insert_or_assign(row.text(0), Row{std::move(path), std::move(shown)});
      });
  if (!found) return mcp_fail(rows::db_failure(found.error()));

  std::vector<Hit> hits;
  hits.reserve(entries.size());
  for (const auto& entry : entries) {
    const auto note = notes.find(entry.note_id);
    if (note == notes.end()) continue;
    // The preview travels as the snippet while the source says Section, which lets
    // resolve_snippets replace it later for the hits it is given.
    hits.push_back(Hit{entry.note_id, note->second.path, note->second.title, entry.preview, SnippetSource::Section,
                       entry.heading_path});
  }
  return hits;
}

}  // namespace

// The cached index counts as current only while both the count and the newest stamp of the active
// embeddings match those stored with it. The count alone would miss one embedding replaced by
// another.
McpResult<void> refresh_vectors(const VaultMcpState& state) {
  if (!state.vector_index) return {};
  // The fingerprint must be read before the vectors. If embeddings change between the two reads,
  // the index is stored under the older fingerprint and the next call rebuilds it; in the reverse
  // order, old vectors could pass as current.
  auto current = embed_index::active_fingerprint(state.pool);
  if (!current) return mcp_fail(rows::internal("db: ", current.error()));
  {
    // The inner block releases this shared lock before the rebuild; taking the unique lock below
    // while still holding it would deadlock.
    std::shared_lock read(state.vector_index->mutex);
    const SemanticIndexEntry& entry = state.vector_index->entry;
    if (entry.count == current->count && entry.updated_at == current->newest) return {};
  }
  // Read and build with no lock held: searches keep using the old index meanwhile. Two
  // callers may both rebuild; the later replacement stays.
  auto vectors = embed_index::all_vectors(state.pool);
  if (!vectors) return mcp_fail(rows::internal("db: ", vectors.error()));
  VectorIndex index = VectorIndex::build(*vectors);
  const std::size_t size = index.size();
  {
    // The index and its fingerprint change under one exclusive lock, so no reader sees a new index
    // beside an old fingerprint.
    std::unique_lock write(state.vector_index->mutex);
    SemanticIndexEntry& entry = state.vector_index->entry;
    entry.index = std::move(index);
    entry.count = current->count;
    entry.updated_at = current->newest;
  }
  detail::log()->info("vantorel mcp: vector index rebuilt with {} vectors", size);
  return {};
}

// Runs from query to vector, to matching content hashes, to the chunks holding them, to one entry
// per note. Without an embedder or an index it gives no hits instead of an error.
McpResult<std::vector<Hit>> vector_ranked(const VaultMcpState& state, const std::string& query, std::size_t pool_size) {
  if (!state.embedder || !state.vector_index) return std::vector<Hit>{};
  if (auto refreshed = refresh_vectors(state); !refreshed) return mcp_fail(std::move(refreshed).error());
  auto query_vector = embed_query(state, query);
  if (!query_vector) return mcp_fail(std::move(query_vector).error());
  if (query_vector->empty()) return std::vector<Hit>{};
  const float threshold = embed_index::semantic_threshold(state.pool);

  std::vector<VectorIndex::Hit> matches;
  {
    std::shared_lock read(state.vector_index->mutex);
    // `pool_size` limits the matched hashes, not the notes: one hash shared by three notes can
    // give three hits. The lock covers only this search, and the database reads below run without
    // it.
    matches = state.vector_index->entry.index.search(*query_vector, pool_size, threshold);
  }
  if (matches.empty()) return std::vector<Hit>{};

  // One text is stored once, so one matched hash can stand for chunks of several notes.
  std::vector<std::string> hashes;
  hashes.reserve(matches.size());
  for (const auto& match : matches) hashes.push_back(match.first);
  std::unordered_map<std::string, std::vector<VectorEntry>> chunks_of;
  auto looked_up = rows::each_row(
      state.pool,
      "SELECT content_hash, note_id, content_preview, heading_path FROM chunks WHERE content_hash IN (" +
          placeholders(hashes.size()) + ") AND deleted_at IS NULL",
      [&](db::Statement& s) { rows::bind_texts(s, hashes); },
      [&](db::Statement& row) {
        chunks_of[row.text(0)].push_back(
            VectorEntry{row.text(1), row.opt_text(2).value_or(""), row.opt_text(3).value_or("")});
      });
  if (!looked_up) return mcp_fail(rows::db_failure(looked_up.error()));

  // Best match first; a note's first chunk met decides its entry.
  std::vector<VectorEntry> entries;
  std::unordered_set<std::string> seen;
  for (const auto& match : matches) {
    const auto chunks = chunks_of.find(match.first);
    // A hash in the index may have no live chunk left in the database; it then adds nothing.
    if (chunks == chunks_of.end()) continue;
    for (const auto& chunk : chunks->second) {
      // If the best hash belongs to notes A and B and the next to A and C, the entries are A and B
      // from the first and C from the second; A's later chunk is dropped.
      if (seen.insert(chunk.note_id).second) entries.push_back(chunk);
    }
  }
  return hits_from_entries(state, entries);
}

// Needs no cached index and never refreshes it, so it also works when `state.vector_index` is not
// set.
McpResult<std::vector<Hit>> vector_ranked_within(const VaultMcpState& state, const std::string& query,
                                                 const std::vector<std::string>& scope, std::size_t pool_size) {
  // An empty scope means that no note passed the filters, so it gives no hits and the query is not
  // embedded.
  if (scope.empty() || !state.embedder) return std::vector<Hit>{};
  auto query_vector = embed_query(state, query);
  if (!query_vector) return mcp_fail(std::move(query_vector).error());
  if (query_vector->empty()) return std::vector<Hit>{};
  const float threshold = embed_index::semantic_threshold(state.pool);

  auto best = embed_index::scoped_semantic_search(state.pool, *query_vector, scope, threshold, pool_size);
  if (!best) return mcp_fail(rows::internal("scoped semantic: ", best.error()));
  std::vector<VectorEntry> entries;
  entries.reserve(best->size());
  // Each result becomes one entry in the order returned; unlike the unscoped leg, nothing here
  // merges several results for the same note.
  for (auto& hit : *best) {
    entries.push_back(VectorEntry{std::move(hit.note_id), std::move(hit.content_preview), std::move(hit.heading_path)});
  }
  return hits_from_entries(state, entries);
}

}  // namespace vantorel_mcp::server
