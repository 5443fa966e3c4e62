/*
 * Sets up a temporary vault database and runs application commands against it in process, waiting
 * for each answer and parsing its JSON. Tests insert rows directly or write files and scan them,
 * then open a session on the same connection pool, so commands see what the helpers wrote. Until
 * open_session is called no session is set here, which is how tests reach the NoVault errors. The
 * writing helpers assert inside themselves, so a failure there marks the test as failed but does
 * not stop its body.
 */
#pragma once

// A vault with its database open as the application's session, commands invoked
// through the dispatcher, and helpers that put notes, chunks and vectors in place.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "invoke_support.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace vantorel_testing {

class SessionTest : public VaultDbTest {
 protected:
  void SetUp() override {
    VaultDbTest::SetUp();
    // A fatal assertion in the base SetUp returns only from that function, so it has to be checked
    // here before the vault path is used.
    if (HasFatalFailure()) return;
    vault_ = std::filesystem::canonical(vault_);
  }

  void open_session(bool has_obsidian = false) {
    // The flag is set by the caller, not detected from the vault folder. A second call replaces
    // the session held by the state.
    auto session = std::make_shared<vantorel_lib::state::VaultSession>(vault_, workspace_dir_, pool());
    session->has_obsidian = has_obsidian;
    harness.state.session = std::move(session);
  }

  void scan() const {
    auto report = vantorel_core::indexer::full_scan(pool(), vault_);
    ASSERT_TRUE(report) << report.error().message();
  }

  // The path is pasted into the SQL, so it must not contain a single quote. Trashed notes are not
  // found.
  std::string id_of(const std::string& path) const {
    return scalar("SELECT id FROM notes WHERE path = '" + path + "' AND deleted_at IS NULL");
  }

  template <class... A>
  void run(std::string_view sql, const A&... args) const {
    // The lease lasts for this one statement, and the arguments are bound to the question marks in
    // order.
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    auto done = (*lease)->execute(sql, args...);
    ASSERT_TRUE(done) << done.error().message() << " in " << sql;
  }

  // A note row without a file, for the commands that read rows only.
  void add_note(const std::string& id, const std::string& path, std::int64_t locked = 0) const {
    run("INSERT INTO notes (id, path, title, content_hash, word_count, created_at, updated_at, excerpt, starred, "
        "locked) VALUES (?, ?, ?, 'hash', 1, 1000, 1000, 'excerpt', 0, ?)",
        id, path, "Title " + id, locked);
  }

  // A live chunk of the note with an active vector and its own content hash.
  void add_vector_chunk(const std::string& note_id, std::int64_t idx, const std::vector<float>& vec,
                        const std::string& preview, std::int64_t updated_at = 1000) const {
    // Note "n1" with index 0 gets hash "h-n1-0" and chunk id "c-h-n1-0". The hash links the chunk
    // to its embedding row, so a pair of note and index may be used once per test.
    const std::string hash = "h-" + note_id + "-" + std::to_string(idx);
    run("INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, content_preview, start_line, end_line, "
        "start_byte, end_byte) VALUES (?, ?, ?, 'text', ?, ?, 0, 0, 0, 0)",
        "c-" + hash, note_id, idx, hash, preview);
    // The vector is stored as raw bytes, but dim counts floats, so {1, 0} is stored with dim 2.
    const std::string bytes = vantorel_core::embed_index::vec_to_bytes(vec);
    run("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, dim, vec, updated_at) VALUES "
        "(?, ?, 'test', 'active', ?, ?, ?)",
        hash, "text " + hash, static_cast<std::int64_t>(vec.size()), vantorel_core::db::Blob{bytes}, updated_at);
  }

  // Makes every chunk embedding of the note active with this vector.
  void activate_note_vectors(const std::string& note_id, const std::vector<float>& vec) const {
    const std::string bytes = vantorel_core::embed_index::vec_to_bytes(vec);
    // This changes existing rows only: scan must have run first, and a note without embedding rows
    // is left as it is with no failure. Rows are found by content hash, so another note with the
    // same chunk text would share the vector.
    run("UPDATE chunk_embeddings SET status = 'active', vec = ?, dim = ?, updated_at = 5000 WHERE content_hash IN "
        "(SELECT content_hash FROM chunks WHERE note_id = ? AND deleted_at IS NULL)",
        vantorel_core::db::Blob{bytes}, static_cast<std::int64_t>(vec.size()), note_id);
  }

  void set_threshold(const std::string& value) const {
    // Writes the text straight to the table, past the clamping in the settings command, so tests
    // can store values such as "1.5" or "abc". A second call replaces the first value.
    run("INSERT INTO app_meta (key, value, updated_at) VALUES ('semantic_threshold', ?, 0) ON CONFLICT(key) DO "
        "UPDATE SET value = excluded.value",
        value);
  }

  // Invokes and expects an answer; the answer's JSON value.
  nlohmann::ordered_json call(std::string_view name, std::string_view args, vantorel_lib::embed_engine::EmbedEngine* engine,
                      bool expect_ok = true) {
    // The callback shares ownership of the promise, so an answer that comes after the timeout
    // below still has a live promise to set.
    auto promise = std::make_shared<std::promise<vantorel_lib::InvokeAnswer>>();
    auto future = promise->get_future();
    const bool handled = vantorel_lib::invoke_handler(
        harness.services(engine), name, std::string(args),
        [promise](vantorel_lib::InvokeAnswer answer) { promise->set_value(std::move(answer)); });
    EXPECT_TRUE(handled) << name;
    if (!handled || future.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
      ADD_FAILURE() << name << " did not answer";
      return nullptr;
    }
    // Failed commands carry JSON as well, so with expect_ok false the caller gets the error object
    // to inspect.
    const auto answer = future.get();
    EXPECT_EQ(answer.ok, expect_ok) << name << " " << args << " → " << answer.json;
    return nlohmann::ordered_json::parse(answer.json);
  }
  nlohmann::ordered_json call(std::string_view name, std::string_view args = "{}", bool expect_ok = true) {
    return call(name, args, &no_model, expect_ok);
  }

  // Declared before the harness and therefore destroyed after it, so the harness never outlives
  // the engine its services were given.
  vantorel_lib::embed_engine::EmbedEngine no_model{std::nullopt};
  InvokeHarness harness;
};

// A unit vector along axis `i` of `n`.
inline std::vector<float> axis(std::size_t n, std::size_t i) {
  // The index must be below the length: axis(4, 0) gives {1, 0, 0, 0}.
  std::vector<float> v(n, 0.0f);
  v[i] = 1.0f;
  return v;
}

}  // namespace vantorel_testing
