// Queued chunks embedded with the stand-in model end to end: one chunk whose text holds
// a token the model cannot take is isolated and marked 'failed', the rest are stored.
#include <gtest/gtest.h>

#include <mutex>

#include "tiny_definition.hpp"
#include "vantorel_core/embed_index_chunks.hpp"
#include "vantorel_embed/embedder.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace {

using vantorel_core::embed_index::BatchFailure;
using vantorel_core::embed_index::BatchVectors;
using vantorel_core::embed_index::PendingChunk;

// Drives embed_chunks with a loaded Embedder and a vault database, then checks the outcome counts,
// the batch sizes tried and the stored rows. The fixture supplies the model and tokenizer paths.
// The test inserts eight pending rows, keeps a matching PendingChunk for each, and passes a
// callback that turns a batch into texts and then vectors, or into a BatchFailure.
class EmbedChunksWithModelTest : public vantorel_testing::VaultDbTest {
 protected:
  void SetUp() override {
    model_ = std::filesystem::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx";
    // GTEST_SKIP returns from SetUp, so on a skip neither the base SetUp below nor the test body
    // runs.
    if (!std::filesystem::exists(model_)) GTEST_SKIP() << "test model missing (run scripts/setup): " << model_;
    tokenizer_ = temp_home_.root() / "tokenizer.json";
    vantorel_testing::write_file(tokenizer_, tiny::definition().dump());
    VaultDbTest::SetUp();
  }

  std::filesystem::path model_;
  std::filesystem::path tokenizer_;
};

TEST_F(EmbedChunksWithModelTest, PoisonedChunkIsMarkedFailedAndTheRestStored) {
  auto embedder = vantorel_embed::Embedder::load(model_, tokenizer_);
  ASSERT_TRUE(embedder) << embedder.error().message();

  std::vector<PendingChunk> chunks;
  for (int i = 0; i < 8; ++i) {
    const std::string hash = "h" + std::to_string(i);
    // Only chunk 5 holds the added token whose id, 300000, the model cannot look up; the other
    // seven use ordinary words.
    const std::string text = i == 5 ? "the <poison> garden" : "note " + std::to_string(i) + " about the cat";
    // The lease ends with each iteration, so the loop holds none when embed_chunks receives the
    // pool.
    auto lease = pool_->acquire();
    ASSERT_TRUE((*lease)->execute(
        "INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at, title) "
        "VALUES (?, ?, 'm', 'pending', 1, 'A note')",
        hash, text));
    chunks.push_back({hash, text, "A note"});
  }

  std::vector<std::size_t> tried;
  const auto outcome = vantorel_core::embed_index::embed_chunks(
      *pool_, chunks, [&](std::span<const PendingChunk> batch) -> BatchVectors {
        // Recorded before the embedding call, so batches that fail are listed too.
        tried.push_back(batch.size());
        std::vector<std::string> texts;
        for (const auto& chunk : batch) texts.push_back(vantorel_core::embed_index::chunk_embedding_text(chunk));
        auto vectors = embedder->embed_raw(texts);
        if (!vectors) return vantorel_storage::unexpected(BatchFailure{"embed: " + vectors.error().message(), false});
        return std::move(*vectors);
      });

  EXPECT_EQ(outcome.ok, 7u);
  EXPECT_EQ(outcome.failed, 1u);
  // 8 fails; front 4 works; back 4 fails; its front 2 (h4, h5) fails; h4 works, h5 fails
  // alone; then the back 2 (h6, h7) works.
  EXPECT_EQ(tried, (std::vector<std::size_t>{8, 4, 4, 2, 1, 1, 2}));
  // A vector of 768 four-byte floats takes 3072 bytes; equal MIN and MAX show that every active
  // row has that length. The failed row keeps no vector.
  EXPECT_EQ(rows("SELECT status, COUNT(*), MIN(dim), MIN(length(vec)), MAX(length(vec)) FROM chunk_embeddings "
                 "GROUP BY status ORDER BY status"),
            (std::vector<std::vector<std::string>>{{"active", "7", "768", "3072", "3072"},
                                                   {"failed", "1", "NULL", "NULL", "NULL"}}));
  EXPECT_EQ(rows("SELECT content_hash FROM chunk_embeddings WHERE status = 'failed'"),
            (std::vector<std::vector<std::string>>{{"h5"}}));
}

}  // namespace
