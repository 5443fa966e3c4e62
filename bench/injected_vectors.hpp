#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"

// Stands in for the embedding worker of a benchmark vault: every chunk text becomes an
// active vector, and the vault's semantic threshold is set to 0 so that the vector leg
// always fills its pool.
namespace injected_vectors {

// `make(note_ids)` gives one vector per chunk text, in the database's order of the texts,
// given the note each text belongs to (the first by id where notes share a text).
inline void store_active_vectors_by_note(
    const vantorel_core::db::Pool& pool,
    const std::function<std::vector<std::vector<float>>(const std::vector<std::string>&)>& make) {
  namespace db = vantorel_core::db;
  using bench_support::check;
  auto lease = pool.acquire();
  check(lease.has_value(), "acquire");
  std::vector<std::string> hashes;
  std::vector<std::string> note_ids;
  {
    auto statement = (*lease)->prepare(
        "SELECT e.content_hash, (SELECT MIN(c.note_id) FROM chunks c WHERE c.content_hash = e.content_hash) "
        "FROM chunk_embeddings e");
    check(statement.has_value(), "select hashes");
    while (*statement->step()) {
      hashes.push_back(statement->text(0));
      note_ids.push_back(statement->text(1));
    }
  }
  const auto vectors = make(note_ids);
  check(vectors.size() == hashes.size(), "one vector per chunk text");
  auto tx = db::Transaction::begin(**lease);
  check(tx.has_value(), "begin");
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    const std::string bytes = vantorel_core::embed_index::vec_to_bytes(vectors[i]);
    check((*lease)
              ->execute("UPDATE chunk_embeddings SET status = 'active', dim = ?, vec = ?, updated_at = ? WHERE "
                        "content_hash = ?",
                        static_cast<std::int64_t>(vectors[i].size()), db::Blob{bytes}, static_cast<std::int64_t>(i + 1),
                        hashes[i])
              .has_value(),
          "store vector");
  }
  check(tx->commit().has_value(), "commit");
  check((*lease)
            ->execute("INSERT INTO app_meta (key, value, updated_at) VALUES ('semantic_threshold', '0', 0) "
                      "ON CONFLICT(key) DO UPDATE SET value = '0'")
            .has_value(),
        "threshold");
}

// `make(count)` gives one vector per chunk text, in the database's order of the texts.
inline void store_active_vectors(const vantorel_core::db::Pool& pool,
                                 const std::function<std::vector<std::vector<float>>(std::size_t)>& make) {
  store_active_vectors_by_note(pool, [&](const std::vector<std::string>& note_ids) { return make(note_ids.size()); });
}

}  // namespace injected_vectors
