// The embedding model with the stand-in ONNX models that scripts/setup generates
// (testing/make_test_model.py) and a small tokenizer definition written by the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "gemma3_paths.hpp"
#include "tiny_definition.hpp"
#include "vantorel_embed/embedder.hpp"
#include "vantorel_embed/model_io.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

using testing::HasSubstr;
using vantorel_embed::EmbedError;
using vantorel_embed::Embedder;
using vantorel_embed::EmbeddingVector;

// Checks Embedder from text to vector, then the two helpers that shape model input and scale model
// output. Each fixture test starts with a fresh tokenizer file in a temporary directory, may
// rewrite it, and then loads an Embedder, so a changed definition must be written before load is
// called. Results are compared through dot products, element by element, or by error kind and
// message. The ModelInputs tests call the helpers directly and need no model file.
std::filesystem::path test_model(const char* name = "model.onnx") {
  return std::filesystem::path(VANTOREL_SOURCE_DIR) / ".deps/test-model" / name;
}

// For unit vectors this is their cosine similarity; for a vector with itself it is the squared
// length, so 1 means unit length.
float dot(const EmbeddingVector& a, const EmbeddingVector& b) {
  return std::inner_product(a.begin(), a.end(), b.begin(), 0.0f);
}

// Writes the tokenizer definition anew for each test, so a test that changes it does not affect
// the others. The model files are shared and only read.
class EmbedderTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(test_model())) {
      GTEST_SKIP() << "test model missing (run scripts/setup): " << test_model();
    }
    tokenizer_path_ = temp_home_.root() / "tokenizer.json";
    write_tokenizer(tiny::definition());
  }

  void write_tokenizer(const nlohmann::json& definition) {
    vantorel_testing::write_file(tokenizer_path_, definition.dump());
  }

  // Returns an Embedder by value, so a fatal ASSERT cannot be used here. EXPECT_TRUE records the
  // message and abort then stops the run, since there is no Embedder to return.
  Embedder load(const char* model = "model.onnx") {
    auto embedder = Embedder::load(test_model(model), tokenizer_path_);
    EXPECT_TRUE(embedder) << embedder.error().message();
    if (!embedder) std::abort();
    return std::move(*embedder);
  }

  std::filesystem::path tokenizer_path_;
};

// The texts differ in length, so the shorter rows are padded in the batch but not when embedded
// alone; equal vectors show that padding does not affect the result. The empty text still encodes
// to <bos>, which is why it too has unit length instead of being a zero vector.
TEST_F(EmbedderTest, BatchGivesUnitVectorsEqualToOneByOne) {
  Embedder embedder = load();
  const std::vector<std::string> texts = {
      "the cat sat on the mat",
      "a",
      "prune the roses in the garden before the first frost, then note what grew back",
      "",
  };
  auto batch = embedder.embed_raw(texts);
  ASSERT_TRUE(batch) << batch.error().message();
  ASSERT_EQ(batch->size(), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const auto& vector = (*batch)[i];
    ASSERT_EQ(vector.size(), 768u);
    EXPECT_NEAR(dot(vector, vector), 1.0f, 1e-5f) << texts[i];
    auto alone = embedder.embed_raw({texts[i]});
    ASSERT_TRUE(alone) << alone.error().message();
    ASSERT_EQ(alone->size(), 1u);
    for (std::size_t d = 0; d < 768; ++d) ASSERT_NEAR(vector[d], (*alone)[0][d], 1e-5f) << texts[i] << " at " << d;
  }
}

TEST_F(EmbedderTest, SharedWordsGiveCloserVectors) {
  Embedder embedder = load();
  auto vectors = embedder.embed_raw({"the cat sat on the mat", "the cat sat on a mat", "garden roses prune"});
  ASSERT_TRUE(vectors) << vectors.error().message();
  // The first two texts differ in one word, while the third shares none with the first. The margin
  // of 0.2 keeps a negligible difference from passing.
  EXPECT_GT(dot((*vectors)[0], (*vectors)[1]), dot((*vectors)[0], (*vectors)[2]) + 0.2f);
}

TEST_F(EmbedderTest, EmbedAddsQueryOrDocumentPrompt) {
  Embedder embedder = load();
  auto query = embedder.embed("prune roses", true);
  auto document = embedder.embed("prune roses", false);
  // The prompts are written out here in full, query first and document second, so row 0 must match
  // embed with true and row 1 embed with false.
  auto raw = embedder.embed_raw({"task: search result | query: prune roses", "title: none | text: prune roses"});
  ASSERT_TRUE(query && document && raw);
  ASSERT_EQ(query->size(), 1u);
  ASSERT_EQ(document->size(), 1u);
  for (std::size_t d = 0; d < 768; ++d) {
    ASSERT_NEAR((*query)[0][d], (*raw)[0][d], 1e-5f);
    ASSERT_NEAR((*document)[0][d], (*raw)[1][d], 1e-5f);
  }
  // Shows that the flag changes the vector: the same words under the two prompts must not point in
  // practically the same direction.
  EXPECT_LT(dot((*query)[0], (*document)[0]), 0.999f);
}

TEST_F(EmbedderTest, EmptyListNeedsNoModelRun) {
  Embedder embedder = load();
  auto none = embedder.embed_raw({});
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(EmbedderTest, TextsPastTheTokenLimitUseTheirFirstTokens) {
  Embedder embedder = load();
  // Each "▁cat" is one token: 3000 of them exceed 2,048 with room to spare.
  std::string words;
  for (int i = 0; i < 3000; ++i) words += " cat";
  // The two texts differ only after 3000 equal tokens, beyond the cut, so the model sees the same
  // ids for both and the vectors must agree.
  auto same_prefix = embedder.embed_raw({words + " dog", words + " garden"});
  ASSERT_TRUE(same_prefix) << same_prefix.error().message();
  for (std::size_t d = 0; d < 768; ++d) ASSERT_FLOAT_EQ((*same_prefix)[0][d], (*same_prefix)[1][d]);
}

TEST_F(EmbedderTest, AllEmptyEncodingsGiveZeroVectorsUnchanged) {
  auto definition = tiny::definition();
  definition["post_processor"] = nullptr;  // no <bos>: "" encodes to nothing
  write_tokenizer(definition);
  Embedder embedder = load();
  auto vectors = embedder.embed_raw({"", ""});
  ASSERT_TRUE(vectors) << vectors.error().message();
  ASSERT_EQ(vectors->size(), 2u);
  // A zero row has no direction to scale to, and dividing by its norm would give NaN. It has to
  // come back as exact zeros, so the comparison has no tolerance.
  for (const auto& vector : *vectors) EXPECT_EQ(vector, EmbeddingVector(768, 0.0f));
}

TEST_F(EmbedderTest, TokenizerFailureIsReportedAsTokenize) {
  auto definition = tiny::definition();
  // With byte fallback off and an unknown token that is not in the vocabulary, a character such as
  // é has nothing to map to. Loading still succeeds; the error appears only when such a text is
  // encoded.
  definition["model"]["byte_fallback"] = false;
  definition["model"]["unk_token"] = "<missing>";
  write_tokenizer(definition);
  Embedder embedder = load();
  // The first text is encodable, yet one bad text fails the whole call and no partial result is
  // returned.
  auto result = embedder.embed_raw({"the cat", "caf\u00e9"});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind(), EmbedError::Kind::Tokenize);
  EXPECT_EQ(result.error().message(), "tokenize: unk token `<missing>` not found in the vocabulary");
}

TEST_F(EmbedderTest, FailedInferenceLeavesEmbedderUsable) {
  Embedder embedder = load();
  // As with the tokenizer, one bad text fails the whole batch. The error is returned as a value,
  // and the same Embedder must then serve the next call.
  auto poisoned = embedder.embed_raw({"the cat", "the <poison> cat"});
  ASSERT_FALSE(poisoned);
  EXPECT_EQ(poisoned.error().kind(), EmbedError::Kind::Onnx);
  EXPECT_THAT(poisoned.error().message(), testing::StartsWith("onnx: "));
  auto fine = embedder.embed_raw({"the cat"});
  ASSERT_TRUE(fine) << fine.error().message();
  EXPECT_EQ(fine->size(), 1u);
}

// The vector width and the row count are checked separately and have their own error kinds. An
// output without dimensions is reported as width 0, and a correct width of 768 is still refused
// when there is 1 row for 3 texts.
TEST_F(EmbedderTest, OutputOfWrongShapeIsAnError) {
  struct Case {
    const char* model;
    std::size_t texts;
    EmbedError::Kind kind;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"model_dim512.onnx", 2, EmbedError::Kind::EmbeddingDim, "unexpected embedding dim: 512"},
      {"model_scalar.onnx", 2, EmbedError::Kind::EmbeddingDim, "unexpected embedding dim: 0"},
      {"model_one_row.onnx", 3, EmbedError::Kind::EmbeddingShape, "unexpected embedding shape: [1, 768] for 3 texts"},
  };
  for (const auto& c : cases) {
    Embedder embedder = load(c.model);
    auto result = embedder.embed_raw(std::vector<std::string>(c.texts, "the cat"));
    ASSERT_FALSE(result) << c.model;
    EXPECT_EQ(result.error().kind(), c.kind) << c.model;
    EXPECT_EQ(result.error().message(), c.message) << c.model;
  }
  // One text and one row is the right shape for the one-row model.
  Embedder one_row = load("model_one_row.onnx");
  EXPECT_TRUE(one_row.embed_raw({"the cat"}));
}

TEST_F(EmbedderTest, LoadReportsTokenizerBeforeModel) {
  const auto missing_tokenizer = temp_home_.root() / "none" / "tokenizer.json";
  // The tokenizer path is bad in both rounds, while the model exists only in the first. The same
  // error both times shows that the tokenizer is loaded first.
  for (const auto& model : {test_model(), temp_home_.root() / "absent.onnx"}) {
    auto loaded = Embedder::load(model, missing_tokenizer);
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind(), EmbedError::Kind::LoadTokenizer);
    EXPECT_EQ(loaded.error().message(),
              "load tokenizer " + missing_tokenizer.string() + ": No such file or directory");
  }

  auto no_model = Embedder::load(temp_home_.root() / "absent.onnx", tokenizer_path_);
  ASSERT_FALSE(no_model);
  EXPECT_EQ(no_model.error().kind(), EmbedError::Kind::Onnx);
  EXPECT_THAT(no_model.error().message(), HasSubstr("absent.onnx"));

  // This file exists but cannot be parsed as a model, which must be reported like an absent one,
  // as an onnx error.
  vantorel_testing::write_file(temp_home_.root() / "garbage.onnx", "not a model");
  auto garbage = Embedder::load(temp_home_.root() / "garbage.onnx", tokenizer_path_);
  ASSERT_FALSE(garbage);
  EXPECT_THAT(garbage.error().message(), testing::StartsWith("onnx: "));
}

TEST_F(EmbedderTest, WorksWithTheGemma3Tokenizer) {
  if (!std::filesystem::exists(gemma3_tokenizer_path())) GTEST_SKIP() << "Gemma3 tokenizer.json not installed";
  auto embedder = Embedder::load(test_model(), gemma3_tokenizer_path());
  ASSERT_TRUE(embedder) << embedder.error().message();
  auto vectors = embedder->embed("Hello, my dog is cute", true);
  ASSERT_TRUE(vectors) << vectors.error().message();
  EXPECT_NEAR(dot((*vectors)[0], (*vectors)[0]), 1.0f, 1e-5f);
  // <image_soft_token> has id 262144, one past the stand-in model's table.
  EXPECT_FALSE(embedder->embed("<image_soft_token>", false));
}

TEST(ModelInputs, PadsRowsAtTheEndWithZeros) {
  using vantorel_embed::Encoding;
  // The result is one flat array, row after row, as wide as the longest encoding: {2} becomes 2,
  // 0, 0. The mask is 0 at padded places, which tells padding from a real token with id 0.
  const auto inputs = vantorel_embed::build_model_inputs(
      {Encoding{{2, 7, 8}, {1, 1, 1}}, Encoding{{2}, {1}}, Encoding{{5, 6}, {1}}});
  EXPECT_EQ(inputs.rows, 3u);
  EXPECT_EQ(inputs.columns, 3u);
  EXPECT_EQ(inputs.input_ids, (std::vector<std::int64_t>{2, 7, 8, 2, 0, 0, 5, 0, 0}));
  EXPECT_EQ(inputs.attention_mask, (std::vector<std::int64_t>{1, 1, 1, 1, 0, 0, 1, 0, 0}));

  // The width is at least 1 even if every encoding is empty, so two empty rows give two zeros,
  // both masked out.
  const auto empty = vantorel_embed::build_model_inputs({Encoding{}, Encoding{}});
  EXPECT_EQ(empty.columns, 1u);
  EXPECT_EQ(empty.input_ids, (std::vector<std::int64_t>{0, 0}));
  EXPECT_EQ(empty.attention_mask, (std::vector<std::int64_t>{0, 0}));
}

TEST(ModelInputs, RowsAreScaledToUnitLengthUnlessTiny) {
  // The norm of (3, 4) is 5, so the row becomes (3/5, 4/5). normalize_row changes the row in
  // place.
  std::vector<float> normal{3.0f, 4.0f};
  vantorel_embed::normalize_row(normal);
  EXPECT_FLOAT_EQ(normal[0], 0.6f);
  EXPECT_FLOAT_EQ(normal[1], 0.8f);

  const float tiny_value = std::ldexp(1.0f, -24);  // norm 2^-24, below 2^-23
  // Each row is a copy that can be changed. Both norms are under the threshold, so the rows must
  // stay exactly as they were instead of being blown up or divided by zero.
  for (std::vector<float> row : {std::vector<float>{0.0f, 0.0f}, std::vector<float>{tiny_value, 0.0f}}) {
    const auto before = row;
    vantorel_embed::normalize_row(row);
    EXPECT_EQ(row, before);
  }
}

}  // namespace
