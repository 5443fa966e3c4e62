// The semantic ranking of the search command: the engine's cached index for the whole
// vault, exact comparison within a scope. Every failure gives an empty ranking.
#include <exception>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "vantorel_core/embed_index.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/search_support.hpp"

namespace vantorel_lib::commands {

namespace {

namespace db = vantorel_core::db;
namespace embed_index = vantorel_core::embed_index;
using embed_engine::EmbedEngine;
using vantorel_search::vector::VectorIndex;

// Turns a query into a vector and ranks notes by their chunks' closeness to it. The whole-vault
// search checks for a model and for vectors, embeds the query, fetches or builds the index, and
// then maps the matched content hashes back to notes. The scoped search skips the index and hands
// the ids to the database layer. Since failures come back as an empty list, callers cannot tell
// them from a query without matches; the log is the one trace, and exceptions leave none.
void warn(const char* message, const std::string& error) {
  logging::logger("vantorel_lib::commands")->warn("{} error={:?}", message, error);
}

// The query's vector; none when the engine failed (logged as `failure`) or gave nothing.
// A throwing embedding counts as a failed task: nothing is logged for it.
std::optional<std::vector<float>> embed_query(EmbedEngine& engine, const std::string& query, const char* failure) {
  try {
    auto vectors = engine.embed_blocking(query, true);
    if (!vectors) {
      warn(failure, vectors.error().message);
      return std::nullopt;
    }
    if (vectors->empty()) return std::nullopt;
    // One query went in, so the first vector is its embedding.
    return std::move(vectors->front());
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Asks the engine for an index under the pool's key and this fingerprint; on a miss it loads the
// vectors, builds an index and stores it under the same pair. Null means that loading or building
// failed, which the caller must check.
std::shared_ptr<const VectorIndex> current_index(EmbedEngine& engine, const db::Pool& pool,
                                                 embed_index::Fingerprint fingerprint) {
  const std::string key = EmbedEngine::vault_key_of(pool);
  if (auto cached = engine.cached_index(key, fingerprint)) return cached;
  auto vectors = embed_index::all_vectors(pool);
  if (!vectors) {
    warn("vector search: load vectors failed", vectors.error().message());
    return nullptr;
  }
  try {
    return engine.store_index(key, fingerprint, VectorIndex::build(*vectors));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::vector<VectorHit> vector_search(EmbedEngine& engine, const db::Pool& pool, const std::string& query,
                                     std::size_t k) {
  if (!engine.model_dir()) return {};
  auto fingerprint = embed_index::active_fingerprint(pool);
  // With no active vectors nothing can match, so the cost of embedding the query is saved.
  if (!fingerprint || fingerprint->count < 1) return {};
  auto query_vector = embed_query(engine, query, "vector search: query embed failed");
  if (!query_vector) return {};
  auto index = current_index(engine, pool, *fingerprint);
  if (!index) return {};
  const float threshold = embed_index::semantic_threshold(pool);
  std::vector<VectorIndex::Hit> matches;
  try {
    matches = index->search(*query_vector, k, threshold);
  } catch (const std::exception&) {
    return {};
  }
  if (matches.empty()) return {};

  // A hash stands for every live chunk that carries it, possibly of several notes.
  std::vector<std::string> hashes;
  hashes.reserve(matches.size());
  for (const auto& match : matches) hashes.push_back(match.first);
  auto chunks = embed_index::chunks_with_hashes(pool, hashes);
  if (!chunks) {
    warn("vector search: chunk resolve failed", chunks.error().message());
    return {};
  }
  std::unordered_map<std::string, std::vector<VectorHit>> notes_of_hash;
  for (auto& chunk : *chunks) {
    // The hash serves as the key and stays in the chunk; the note id and preview are moved out.
    notes_of_hash[chunk.content_hash].push_back(VectorHit{std::move(chunk.note_id), std::move(chunk.content_preview)});
  }

  std::vector<VectorHit> ranking;
  std::unordered_set<std::string> seen;
  // Walks the matches in the index's order, so a note takes the place and preview of its first
  // matching chunk. If h1 belongs to notes A and B and h2 to A and C, the ranking is A, B, C.
  // Because k limits the index search and not this list, two hashes can yield three notes. A hash
  // that no longer resolves to a chunk is skipped.
  for (const auto& [hash, similarity] : matches) {
    const auto found = notes_of_hash.find(hash);
    if (found == notes_of_hash.end()) continue;
    for (const auto& hit : found->second) {
      if (seen.insert(hit.note_id).second) ranking.push_back(hit);
    }
  }
  return ranking;
}

std::vector<VectorHit> vector_search_scoped(EmbedEngine& engine, const db::Pool& pool, const std::string& query,
                                            std::span<const std::string> scope, std::size_t k) {
  // An empty scope allows no note, so it ends here and must not be taken for an unscoped search.
  if (!engine.model_dir() || scope.empty()) return {};
  auto query_vector = embed_query(engine, query, "scoped vector search: query embed failed");
  if (!query_vector) return {};
  const float threshold = embed_index::semantic_threshold(pool);
  auto hits = embed_index::scoped_semantic_search(pool, *query_vector, scope, threshold, k);
  if (!hits) {
    warn("scoped vector search failed", hits.error().message());
    return {};
  }
  std::vector<VectorHit> ranking;
  ranking.reserve(hits->size());
  for (auto& hit : *hits) ranking.push_back(VectorHit{std::move(hit.note_id), std::move(hit.content_preview)});
  return ranking;
}

}  // namespace vantorel_lib::commands
