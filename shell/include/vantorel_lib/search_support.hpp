#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

namespace vantorel_lib::embed_engine {
class EmbedEngine;
}

// The two rankings that the search command fuses.
namespace vantorel_lib::commands {

// A note found by meaning, with the preview of the chunk that earned it.
struct VectorHit {
  std::string note_id;
  std::string preview;
  bool operator==(const VectorHit&) const = default;
};

// Nearest chunks of the whole vault through the engine's cached index, one hit per
// note in the order of its best chunk. Never fails: any problem gives an empty list.
std::vector<VectorHit> vector_search(embed_engine::EmbedEngine& engine, const vantorel_core::db::Pool& pool,
                                     const std::string& query, std::size_t k);
// The same among the given notes only, by exact comparison; at most `k` hits.
std::vector<VectorHit> vector_search_scoped(embed_engine::EmbedEngine& engine, const vantorel_core::db::Pool& pool,
                                            const std::string& query, std::span<const std::string> scope,
                                            std::size_t k);

// The full-text ranking, or the keyword ranking with its snippets when the full-text
// index finds nothing, read on the caller's connection.
struct LexicalRanking {
  std::vector<std::string> ids;
  std::unordered_map<std::string, std::string> snippets;  // keyword hits only
};
vantorel_core::Result<LexicalRanking> lexical_ranking(vantorel_core::db::Connection& conn, const std::string& text,
                                                      std::size_t pool_size,
                                                      const std::optional<std::vector<std::string>>& scope);

}  // namespace vantorel_lib::commands
