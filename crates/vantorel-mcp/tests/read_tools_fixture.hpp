#pragma once

#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../vantorel-embed/tests/tiny_definition.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/embed_index_chunks.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_embed/embedder.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace vantorel_mcp::testing {

namespace fs = std::filesystem;

// A vault folder with its workspace database (migrated) in a temporary home, indexed
// with the real indexer, and a server over it, with or without the stand-in model.
class VaultToolsTest : public vantorel_testing::VaultDbTest {
 protected:
  void SetUp() override {
    VaultDbTest::SetUp();
    if (HasFatalFailure()) return;
    vault_ = fs::canonical(vault_);
  }

  static fs::path model_path() { return fs::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx"; }
  static bool model_available() { return fs::exists(model_path()); }

  void write(const std::string& rel, std::string_view text) const { vantorel_testing::write_file(vault_ / rel, text); }

  // Indexes the vault as it is now.
  void scan() const {
    auto report = vantorel_core::indexer::full_scan(pool(), vault_);
    ASSERT_TRUE(report) << report.error().message();
    ASSERT_TRUE(report->errors.empty()) << report->errors.front();
  }

  std::string id_of(const std::string& path) const {
    return scalar("SELECT id FROM notes WHERE deleted_at IS NULL AND path = '" + path + "'");
  }

  // A server without a model: keyword search only.
  server::VaultMcp& server() {
    if (!server_) server_.emplace(std::make_shared<server::VaultMcpState>(std::nullopt, std::nullopt, vault_, pool()));
    return *server_;
  }

  // Loads the stand-in model, embeds every queued chunk and starts a server whose
  // vector index holds those vectors.
  server::VaultMcp& server_with_model() {
    if (server_) return *server_;
    auto model = load_model();
    embed_pending(model);
    auto vectors = vantorel_core::embed_index::all_vectors(pool());
    EXPECT_TRUE(vectors);
    auto fingerprint = vantorel_core::embed_index::active_fingerprint(pool());
    EXPECT_TRUE(fingerprint);
    server::SemanticIndexEntry entry{fingerprint->count, fingerprint->newest,
                                     vantorel_search::vector::VectorIndex::build(*vectors)};
    server_.emplace(std::make_shared<server::VaultMcpState>(std::move(model), std::move(entry), vault_, pool()));
    return *server_;
  }

  vantorel_embed::Embedder load_model() {
    const fs::path tokenizer = temp_home_.root() / "tokenizer.json";
    vantorel_testing::write_file(tokenizer, tiny::definition().dump());
    auto model = vantorel_embed::Embedder::load(model_path(), tokenizer);
    if (!model) {
      ADD_FAILURE() << model.error().message();
      std::abort();
    }
    return std::move(*model);
  }

  // Embeds every 'pending' chunk with the model.
  void embed_pending(vantorel_embed::Embedder& model) const {
    std::vector<vantorel_core::embed_index::PendingChunk> chunks;
    {
      auto lease = pool().acquire();
      ASSERT_TRUE(lease);
      auto statement = (*lease)->prepare("SELECT content_hash, text, title FROM chunk_embeddings WHERE status = 'pending'");
      ASSERT_TRUE(statement);
      while (*statement->step()) chunks.push_back({statement->text(0), statement->text(1), statement->text(2)});
    }
    const auto outcome = vantorel_core::embed_index::embed_chunks(
        pool(), chunks, [&](std::span<const vantorel_core::embed_index::PendingChunk> batch) {
          std::vector<std::string> texts;
          for (const auto& chunk : batch) texts.push_back(vantorel_core::embed_index::chunk_embedding_text(chunk));
          auto vectors = model.embed_raw(texts);
          if (!vectors) {
            return vantorel_core::embed_index::BatchVectors(
                vantorel_storage::unexpected(vantorel_core::embed_index::BatchFailure{vectors.error().message()}));
          }
          return vantorel_core::embed_index::BatchVectors(std::move(*vectors));
        });
    ASSERT_EQ(outcome.failed, 0u);
  }

  // Gives the note's live chunks an active embedding (scaled to unit length), each
  // store with a later updated_at so that the embedding fingerprint changes.
  void set_note_vector(const std::string& path, std::vector<float> vector) {
    float norm = 0;
    for (const float v : vector) norm += v * v;
    for (float& v : vector) v /= std::sqrt(norm);
    const std::string bytes = vantorel_core::embed_index::vec_to_bytes(vector);
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    auto done = (*lease)->execute(
        "UPDATE chunk_embeddings SET status = 'active', dim = ?, vec = ?, updated_at = ? WHERE content_hash IN "
        "(SELECT content_hash FROM chunks WHERE deleted_at IS NULL AND note_id = ?)",
        static_cast<std::int64_t>(vector.size()), vantorel_core::db::Blob{bytes}, ++vector_clock_, id_of(path));
    ASSERT_TRUE(done) << done.error().message();
  }

  // Runs a tool through the call dispatch and returns its parsed answer.
  Json call(const std::string& tool, const Json& arguments = Json::object()) {
    Json params = Json::object();
    params["name"] = tool;
    params["arguments"] = arguments;
    auto result = server().call_tool(params);
    if (!result) {
      ADD_FAILURE() << tool << " failed: " << result.error().code << " " << result.error().message;
      return Json();
    }
    EXPECT_EQ((*result)["isError"], false);
    return Json::parse((*result)["content"][0]["text"].get<std::string>());
  }

  // Runs a tool that must fail and returns its error.
  McpError call_error(const std::string& tool, const Json& arguments = Json::object()) {
    Json params = Json::object();
    params["name"] = tool;
    params["arguments"] = arguments;
    auto result = server().call_tool(params);
    if (result) {
      ADD_FAILURE() << tool << " succeeded: " << to_wire(*result);
      return {};
    }
    return result.error();
  }

  // The "path" of every object of a JSON array, in order.
  static std::vector<std::string> paths(const Json& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item["path"].get<std::string>());
    return out;
  }

  std::int64_t vector_clock_ = 1000;
  std::optional<server::VaultMcp> server_;
};

}  // namespace vantorel_mcp::testing
