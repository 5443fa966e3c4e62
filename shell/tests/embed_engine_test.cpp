// Tests of the desktop embedding engine without a model and of its index cache
#include <gtest/gtest.h>

#include <filesystem>

#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_testing/temp_home.hpp"

using vantorel_lib::embed_engine::EmbedEngine;
using vantorel_lib::embed_engine::Fingerprint;
using vantorel_search::vector::VectorIndex;

namespace {

// Checks the embedding engine where no usable model exists: requests must fail with an error
// marked as model_unavailable, while the index cache keeps working because it needs no model. The
// two-vector index built here serves the cache tests. They compare the handle from store_index
// with the one from cached_index, so a match means the same stored index and not merely an equal
// one.
VectorIndex small_index() {
  std::vector<VectorIndex::Entry> entries = {{"h1", {1.0f, 0.0f}}, {"h2", {0.0f, 1.0f}}};
  return VectorIndex::build(entries);
}

}  // namespace

TEST(EmbedEngineTest, WithoutModelFolderEveryRequestFails) {
  EmbedEngine engine(std::nullopt);
  // The second round shows that a failed request leaves the engine giving the same error, not a
  // different one or a success.
  for (int i = 0; i < 2; ++i) {
    auto result = engine.embed_blocking("hello", true);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, "embedding model not available");
    EXPECT_TRUE(result.error().model_unavailable);
  }
  EXPECT_FALSE(engine.embed_raw_blocking({"x"}));
}

TEST(EmbedEngineTest, MissingTokenizerFailsEachRequestWithTheLoadError) {
  vantorel_testing::TempHome home;
  const auto dir = home.make_dir("embeddinggemma");
  // The folder has a model file but no tokenizer. The model file is unusable too, yet the error
  // has to be the one about the tokenizer.
  vantorel_testing::write_file(dir / "model_q4.onnx", "not a model");
  EmbedEngine engine(dir);
  for (int i = 0; i < 2; ++i) {
    auto result = engine.embed_blocking("hello", false);
    ASSERT_FALSE(result);
    EXPECT_TRUE(result.error().message.starts_with("load tokenizer ")) << result.error().message;
    EXPECT_TRUE(result.error().model_unavailable);
  }
}

TEST(EmbedEngineTest, IndexCacheMatchesVaultAndFingerprintExactly) {
  EmbedEngine engine(std::nullopt);
  const Fingerprint fp{3, 1000};
  EXPECT_EQ(engine.cached_index("/a/meta.db", fp), nullptr);
  auto stored = engine.store_index("/a/meta.db", fp, small_index());
  EXPECT_EQ(engine.cached_index("/a/meta.db", fp), stored);
  // Each part of the fingerprint is off by one in turn, so a lookup that compared only one of them
  // would be caught.
  EXPECT_EQ(engine.cached_index("/a/meta.db", Fingerprint{4, 1000}), nullptr);
  EXPECT_EQ(engine.cached_index("/a/meta.db", Fingerprint{3, 1001}), nullptr);
  // Another vault with an equal fingerprint never gets this vault's index.
  EXPECT_EQ(engine.cached_index("/b/meta.db", fp), nullptr);

  auto held = engine.cached_index("/a/meta.db", fp);
  engine.clear_index();
  EXPECT_EQ(engine.cached_index("/a/meta.db", fp), nullptr);
  // A handle taken before the clear stays usable.
  ASSERT_NE(held, nullptr);
  // The query points the same way as h1 and at a right angle to h2, so h1 scores 1 and h2 scores
  // 0, and the single result asked for is h1.
  EXPECT_EQ(held->search(std::vector<float>{1.0f, 0.0f}, 1, 0.0f).front().first, "h1");
}

TEST(EmbedEngineTest, WarmIndexLeavesCacheAloneWithoutActiveVectors) {
  vantorel_testing::TempHome home;
  const auto workspace = home.make_dir("workspace");
  auto pool = vantorel_core::db::open_pool(workspace);
  ASSERT_TRUE(pool);
  ASSERT_TRUE(vantorel_core::db::migrate(*pool));
  EmbedEngine engine(home.make_dir("model"));
  // The key is derived from the pool, so the entry stored below sits under the vault that
  // warm_index is about to work on.
  const auto key = EmbedEngine::vault_key_of(*pool);
  // The database was only just migrated and holds no vectors, so this fingerprint does not
  // describe it. If warm_index replaced or cleared the cache, the lookup at the end would miss.
  auto stored = engine.store_index(key, Fingerprint{1, 5}, small_index());
  engine.warm_index(*pool);
  EXPECT_EQ(engine.cached_index(key, Fingerprint{1, 5}), stored);
}
