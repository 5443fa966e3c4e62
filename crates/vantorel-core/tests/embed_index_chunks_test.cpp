// Tests of embedding queued chunks: failing chunks isolated by halving, pending rows kept
#include <gtest/gtest.h>

#include <algorithm>

#include "db_fixture.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/embed_index_chunks.hpp"

namespace vantorel_core {
namespace {

using embed_index::BatchFailure;
using embed_index::BatchVectors;
using embed_index::PendingChunk;

class EmbedChunksTest : public testing::VaultDbTest {
 protected:
  // Each returned chunk has the same hash and text as its inserted row, because results are
  // written back and looked up by hash.
  std::vector<PendingChunk> queue(std::size_t count) const {
    std::vector<PendingChunk> chunks;
    for (std::size_t i = 0; i < count; ++i) {
      const std::string hash = "hash" + std::to_string(i);
      exec("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at, title) VALUES ('" +
           hash + "', 'text " + std::to_string(i) + "', 'm', 'pending', 1, 'none')");
      chunks.push_back({hash, "text " + std::to_string(i), "none"});
    }
    return chunks;
  }

  std::string status_of(const std::string& hash) const {
    return scalar("SELECT status FROM chunk_embeddings WHERE content_hash = '" + hash + "'");
  }

  // Fails every batch that holds a chunk of `bad`; records the sizes of the batches tried.
  embed_index::EmbedBatch model_failing_on(std::vector<std::string> bad) {
    // The callback owns its copy of the bad hashes but only borrows the fixture through this, so
    // it must not outlive the test.
    return [this, bad = std::move(bad)](std::span<const PendingChunk> batch) -> BatchVectors {
      // Recorded before the check, so batches that fail are listed too.
      tried_.push_back(batch.size());
      for (const auto& chunk : batch) {
        if (std::find(bad.begin(), bad.end(), chunk.content_hash) != bad.end()) {
          // The false flag marks a failure of this input, which leads to halving; true means the
          // model itself is unavailable.
          return vantorel_storage::unexpected(BatchFailure{"onnx: bad input " + chunk.content_hash, false});
        }
      }
      return std::vector<std::vector<float>>(batch.size(), std::vector<float>(768, 0.5f));
    };
  }

  std::vector<std::size_t> tried_;
};

TEST_F(EmbedChunksTest, OneBadChunkIsIsolatedByHalvingFrontFirst) {
  const auto chunks = queue(8);
  const auto outcome = embed_index::embed_chunks(pool(), chunks, model_failing_on({"hash1"}));
  EXPECT_EQ(outcome.ok, 7u);
  EXPECT_EQ(outcome.failed, 1u);
  EXPECT_FALSE(outcome.model_unavailable);
  // 8 fails, its front 4 fails, its front 2 fails, hash0 passes and hash1 fails alone; then the
  // untouched back halves of 2 and 4 pass whole.
  EXPECT_EQ(tried_, (std::vector<std::size_t>{8, 4, 2, 1, 1, 2, 4}));
  EXPECT_EQ(status_of("hash1"), "failed");
  // Equal minimum and maximum show that all seven rows agree: 768 floats of 4 bytes make 3072
  // bytes.
  EXPECT_EQ(rows("SELECT COUNT(*), MIN(dim), MAX(dim), MIN(length(vec)), MAX(length(vec)) FROM chunk_embeddings "
                 "WHERE status = 'active'"),
            (std::vector<std::vector<std::string>>{{"7", "768", "768", "3072", "3072"}}));
  EXPECT_EQ(scalar("SELECT vec IS NULL FROM chunk_embeddings WHERE content_hash = 'hash1'"), "1");
  // 0.5f as little-endian IEEE 754, component after component.
  EXPECT_EQ(scalar("SELECT substr(hex(vec), 1, 16) FROM chunk_embeddings WHERE content_hash = 'hash0'"),
            "0000003F0000003F");
}

TEST_F(EmbedChunksTest, OddBatchSplitsIntoSmallerFrontHalf) {
  const auto chunks = queue(5);
  const auto outcome = embed_index::embed_chunks(pool(), chunks, model_failing_on({"hash4"}));
  EXPECT_EQ(outcome.ok, 4u);
  EXPECT_EQ(outcome.failed, 1u);
  // 5 -> front 2 (fine), back 3 -> front 1 (fine), back 2 -> 1 (fine), 1 (bad).
  EXPECT_EQ(tried_, (std::vector<std::size_t>{5, 2, 3, 1, 2, 1, 1}));
}

TEST_F(EmbedChunksTest, UnavailableModelLeavesEveryChunkPending) {
  const auto chunks = queue(8);
  std::size_t calls = 0;
  const auto outcome =
      embed_index::embed_chunks(pool(), chunks, [&](std::span<const PendingChunk>) -> BatchVectors {
        ++calls;
        return vantorel_storage::unexpected(BatchFailure{"load tokenizer /x/tokenizer.json: missing", true});
      });
  EXPECT_TRUE(outcome.model_unavailable);
  EXPECT_EQ(outcome.ok, 0u);
  EXPECT_EQ(outcome.failed, 0u);
  // One call for eight chunks shows that an unavailable model ends the run at once, without
  // halving or trying the rest.
  EXPECT_EQ(calls, 1u);
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'pending'"), "8");
}

TEST_F(EmbedChunksTest, ChunkDoneElsewhereIsNotMarkedFailed) {
  const auto chunks = queue(1);
  // The callback activates the row before it reports failure, so marking the chunk failed must
  // depend on the row still being pending.
  const auto outcome =
      embed_index::embed_chunks(pool(), chunks, [&](std::span<const PendingChunk>) -> BatchVectors {
        // Another process stores the vector meanwhile.
        exec("UPDATE chunk_embeddings SET status = 'active' WHERE content_hash = 'hash0'");
        return vantorel_storage::unexpected(BatchFailure{"onnx: failed", false});
      });
  // The count reports the failed attempt even though the row keeps its active status.
  EXPECT_EQ(outcome.failed, 1u);
  EXPECT_EQ(status_of("hash0"), "active");
}

TEST_F(EmbedChunksTest, FewerVectorsThanChunksLeaveTheRestPending) {
  const auto chunks = queue(3);
  // Vectors pair with chunks by position, so a single vector belongs to hash0 and the other two
  // rows must stay as they were.
  const auto outcome = embed_index::embed_chunks(pool(), chunks, [](std::span<const PendingChunk>) -> BatchVectors {
    return std::vector<std::vector<float>>{std::vector<float>(768, 1.0f)};
  });
  EXPECT_EQ(outcome.ok, 1u);
  EXPECT_EQ(status_of("hash0"), "active");
  EXPECT_EQ(status_of("hash1"), "pending");
  EXPECT_EQ(status_of("hash2"), "pending");
}

// A blank title and the literal title "none" give the same text, and whitespace inside a title is
// kept while the ends are trimmed.
TEST(ChunkEmbeddingText, TitleIsTrimmedOrNone) {
  struct Case {
    const char* title;
    const char* expected;
  };
  for (const Case& c : {Case{"Garden", "title: Garden | text: body"},
                        Case{"  Garden plan \n", "title: Garden plan | text: body"},
                        Case{"   ", "title: none | text: body"}, Case{"", "title: none | text: body"},
                        Case{"none", "title: none | text: body"}}) {
    // The quotes in the failure output make titles of only spaces visible.
    EXPECT_EQ(embed_index::chunk_embedding_text({"h", "body", c.title}), c.expected) << "'" << c.title << "'";
  }
}

}  // namespace
}  // namespace vantorel_core
