/*
 * Writes vault rows straight into the tables, without note files or the indexer, so a test can
 * choose values such as deletion times, word counts and embedding states by hand. The helpers
 * share the base fixture's database pool and send their SQL through one checked call, so a refused
 * row shows up as a test failure. Rows are tied together by plain keys: a note id links tags,
 * links and chunks to their note, and a content hash links a chunk to its embedding.
 */
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/embed_index.hpp"

namespace vantorel_core::testing {

// A migrated vault database filled row by row with SQL, for the read queries.
class IndexRowsTest : public VaultDbTest {
 protected:
  // The defaults describe a live, unstarred, unlocked note, so a test names only the columns it
  // cares about. The optional fields can also be set to nullopt to try a missing value.
  struct Note {
    std::string id;
    std::string path;
    std::optional<std::string> title = "Title";
    std::optional<std::int64_t> updated_at = 1000;
    std::optional<std::int64_t> created_at = 1000;
    std::optional<std::int64_t> word_count = 10;
    std::optional<std::string> excerpt = "excerpt";
    std::optional<std::string> cover_url = std::nullopt;
    std::optional<std::int64_t> deleted_at = std::nullopt;
    std::int64_t starred = 0;
    std::int64_t locked = 0;
  };

  // The gtest ASSERT macros need a void function and return only from this one, so after a failed
  // statement the calling test still goes on, with the failure recorded.
  template <class... A>
  void run(std::string_view sql, const A&... args) const {
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    auto done = (*lease)->execute(sql, args...);
    ASSERT_TRUE(done) << done.error().message() << " in " << sql;
  }

  void add_note(const Note& n) const {
    run("INSERT INTO notes (id, path, title, content_hash, word_count, created_at, updated_at, deleted_at, excerpt, "
        "cover_url, starred, locked) VALUES (?, ?, ?, 'hash', ?, ?, ?, ?, ?, ?, ?, ?)",
        n.id, n.path, n.title, n.word_count, n.created_at, n.updated_at, n.deleted_at, n.excerpt, n.cover_url,
        n.starred, n.locked);
  }
  // A note with default columns.
  void add_note(const std::string& id, const std::string& path) const { add_note(Note{.id = id, .path = path}); }

  void add_tag(const std::string& note_id, const std::string& tag) const {
    run("INSERT INTO tags (note_id, tag) VALUES (?, ?)", note_id, tag);
  }

  // Without a target the link is stored as unresolved; the text is kept either way.
  void add_link(const std::string& source, const std::optional<std::string>& target, const std::string& text,
                const std::string& type = "wikilink") const {
    run("INSERT INTO links (source_id, target_id, target_text, link_type) VALUES (?, ?, ?, ?)", source, target, text,
        type);
  }

  // Writes only the chunk. A query that joins embeddings by hash also needs add_embedding with the
  // same hash.
  void add_chunk(const std::string& chunk_id, const std::string& note_id, std::int64_t idx, const std::string& hash,
                 const std::optional<std::string>& preview = std::nullopt,
                 const std::optional<std::string>& heading = std::nullopt,
                 std::optional<std::int64_t> deleted_at = std::nullopt) const {
    run("INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, content_preview, heading_path, "
        "start_line, end_line, start_byte, end_byte, deleted_at) VALUES (?, ?, ?, 'text', ?, ?, ?, 0, 0, 0, 0, ?)",
        chunk_id, note_id, idx, hash, preview, heading, deleted_at);
  }

  // An embedding row; with a vector it is 'active' unless a status is given.
  void add_embedding(const std::string& hash, const std::string& text, const std::optional<std::vector<float>>& vec,
                     std::int64_t updated_at = 1000, std::optional<std::string> status = std::nullopt) const {
    // A given status wins over the vector, so a row can have a vector and still be, say, 'failed'.
    const std::string state = status.value_or(vec ? "active" : "pending");
    if (vec) {
      const std::string bytes = embed_index::vec_to_bytes(*vec);
      // dim counts floats, not bytes: a vector of three floats is stored with dim 3.
      run("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, dim, vec, updated_at) VALUES "
          "(?, ?, 'test', ?, ?, ?, ?)",
          hash, text, state, static_cast<std::int64_t>(vec->size()), db::Blob{bytes}, updated_at);
    } else {
      run("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at) VALUES "
          "(?, ?, 'test', ?, ?)",
          hash, text, state, updated_at);
    }
  }

  // A live chunk of the note with its own embedding row.
  void add_embedded_chunk(const std::string& note_id, std::int64_t idx, const std::vector<float>& vec,
                          const std::optional<std::string>& preview = std::nullopt,
                          const std::optional<std::string>& heading = std::nullopt) const {
    // For note "n1" and index 2 the hash is "n1#2", the chunk id "c-n1#2" and the text "text of
    // n1#2". Each pair of note and index must be used once, or the ids repeat.
    const std::string hash = note_id + "#" + std::to_string(idx);
    add_chunk("c-" + hash, note_id, idx, hash, preview, heading);
    add_embedding(hash, "text of " + hash, vec);
  }
};

}  // namespace vantorel_core::testing
