// The vector legs of search_notes and the cached vector index they search.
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

namespace vantorel_mcp::server {

namespace {

namespace embed_index = vantorel_core::embed_index;
using vantorel_search::vector::VectorIndex;

// A hit for the best chunk of a note: it shows the chunk's section text, or the chunk
// preview when the section has no text.
Hit section_hit(std::string note_id, std::string preview, std::string heading_path) {
  return Hit{std::move(note_id), std::move(preview), SnippetSource::Section, std::move(heading_path)};
}

}  // namespace

McpResult<std::vector<float>> embed_query(const VaultMcpState& state, const std::string& query) {
  std::lock_guard guard(state.embedder->mutex);
  auto vectors = state.embedder->embedder.embed(query, true);
  if (!vectors) return mcp_fail(McpError::internal_error("embed query: " + vectors.error().message()));
  if (vectors->empty()) return std::vector<float>{};
  return std::move(vectors->front());
}

McpResult<void> refresh_vectors(const VaultMcpState& state, vantorel_core::db::Connection& conn) {
  if (!state.vector_index) return {};
  auto current = embed_index::active_fingerprint(conn);
  if (!current) return mcp_fail(rows::internal("db: ", current.error()));
  {
    std::shared_lock read(state.vector_index->mutex);
    const SemanticIndexEntry& entry = state.vector_index->entry;
    if (entry.count == current->count && entry.updated_at == current->newest) return {};
  }
  // Read and build with no lock held: searches keep using the old index meanwhile. Two
  // callers may both rebuild; the later replacement stays.
  auto vectors = embed_index::all_vectors(conn);
  if (!vectors) return mcp_fail(rows::internal("db: ", vectors.error()));
  VectorIndex index = VectorIndex::build(*vectors);
  const std::size_t size = index.size();
  {
    std::unique_lock write(state.vector_index->mutex);
    SemanticIndexEntry& entry = state.vector_index->entry;
    entry.index = std::move(index);
    entry.count = current->count;
    entry.updated_at = current->newest;
  }
  detail::log()->info("vantorel mcp: vector index rebuilt with {} vectors", size);
  return {};
}

McpResult<std::vector<Hit>> vector_ranked(const VaultMcpState& state, SearchReads& reads,
                                          const QueryVector& query_vector_of, std::size_t pool_size) {
  if (!state.embedder || !state.vector_index) return std::vector<Hit>{};
  if (auto refreshed = refresh_vectors(state, reads.conn); !refreshed) return mcp_fail(std::move(refreshed).error());
  auto query_vector = query_vector_of();
  if (!query_vector) return mcp_fail(std::move(query_vector).error());
  if (query_vector->empty()) return std::vector<Hit>{};
  const float threshold = embed_index::semantic_threshold(reads.conn);

  std::vector<VectorIndex::Hit> matches;
  {
    std::shared_lock read(state.vector_index->mutex);
    matches = state.vector_index->entry.index.search(*query_vector, pool_size, threshold);
  }
  if (matches.empty()) return std::vector<Hit>{};

  std::vector<std::string> hashes;
  hashes.reserve(matches.size());
  for (const auto& match : matches) hashes.push_back(match.first);
  auto chunks = embed_index::chunks_with_hashes(reads.conn, hashes);
  if (!chunks) return mcp_fail(rows::db_failure(chunks.error()));
  std::unordered_map<std::string, std::vector<const embed_index::ChunkOfHash*>> chunks_of;
  for (const auto& chunk : *chunks) chunks_of[chunk.content_hash].push_back(&chunk);

  // Best match first; a note's first chunk met decides its hit.
  std::vector<Hit> candidates;
  std::unordered_set<std::string> seen;
  for (const auto& match : matches) {
    const auto found = chunks_of.find(match.first);
    if (found == chunks_of.end()) continue;
    for (const auto* chunk : found->second) {
      if (seen.insert(chunk->note_id).second) {
        candidates.push_back(section_hit(chunk->note_id, chunk->content_preview, chunk->heading_path));
      }
    }
  }
  return live_hits(reads, std::move(candidates));
}

McpResult<std::vector<Hit>> vector_ranked_within(const VaultMcpState& state, SearchReads& reads,
                                                 const QueryVector& query_vector_of,
                                                 const std::vector<std::string>& scope, std::size_t pool_size) {
  if (scope.empty() || !state.embedder) return std::vector<Hit>{};
  auto query_vector = query_vector_of();
  if (!query_vector) return mcp_fail(std::move(query_vector).error());
  if (query_vector->empty()) return std::vector<Hit>{};
  const float threshold = embed_index::semantic_threshold(reads.conn);

  auto best = embed_index::scoped_semantic_search(reads.conn, *query_vector, scope, threshold, pool_size);
  if (!best) return mcp_fail(rows::internal("scoped semantic: ", best.error()));
  std::vector<Hit> candidates;
  candidates.reserve(best->size());
  for (auto& hit : *best) {
    candidates.push_back(section_hit(std::move(hit.note_id), std::move(hit.content_preview), std::move(hit.heading_path)));
  }
  return live_hits(reads, std::move(candidates));
}

}  // namespace vantorel_mcp::server
