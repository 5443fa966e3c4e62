// Our encoder against the reference JavaScript encoder on the Gemma3 definition: the ids
// in tests/data/gemma3_reference.json come from testing/npm/make_gemma3_reference.js.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "gemma3_paths.hpp"
#include "vantorel_embed/tokenizer.hpp"

namespace {

using vantorel_embed::Tokenizer;

// Compares the ids from Tokenizer with stored reference ids, for single texts, for a batch and
// under truncation. The reference cases and the tokenizer are loaded once for the whole suite and
// shared through static members, because the definition is reused by every test. SetUp skips a
// test if there is no tokenizer and otherwise clears the truncation an earlier test may have set,
// so the tests can run in any order.
struct ReferenceCase {
  std::string text;
  std::vector<std::uint32_t> ids;
};

class Gemma3TokenizerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ifstream file(std::filesystem::path(VANTOREL_TEST_DATA_DIR) / "gemma3_reference.json");
    // Parsing comes before the check for the tokenizer file, so an absent or malformed reference
    // file is an error even where the tests would be skipped. The parser reports it by throwing.
    const auto data = nlohmann::json::parse(file);
    for (const auto& item : data.at("cases")) {
      cases_.push_back({item.at("text").get<std::string>(), item.at("ids").get<std::vector<std::uint32_t>>()});
    }
    // Returning here leaves tokenizer_ null, which SetUp turns into a skip for each test.
    if (!std::filesystem::exists(gemma3_tokenizer_path())) return;
    auto loaded = Tokenizer::from_file(gemma3_tokenizer_path());
    ASSERT_TRUE(loaded) << loaded.error();
    tokenizer_ = std::make_unique<Tokenizer>(std::move(*loaded));
  }
  static void TearDownTestSuite() { tokenizer_.reset(); }

  void SetUp() override {
    if (!tokenizer_) GTEST_SKIP() << "Gemma3 tokenizer.json not installed (run scripts/setup): " << gemma3_tokenizer_path();
    tokenizer_->set_truncation(std::nullopt);
  }

  static inline std::vector<ReferenceCase> cases_;
  static inline std::unique_ptr<Tokenizer> tokenizer_;
};

TEST_F(Gemma3TokenizerTest, KnownSentence) {
  auto encoding = tokenizer_->encode("Hello, my dog is cute", true);
  ASSERT_TRUE(encoding) << encoding.error();
  // The leading 2 is <bos>; the other six ids come from the text.
  EXPECT_EQ(encoding->ids, (std::vector<std::uint32_t>{2, 9259, 236764, 1041, 4799, 563, 12864}));
  EXPECT_EQ(encoding->attention_mask, std::vector<std::uint32_t>(7, 1));
}

TEST_F(Gemma3TokenizerTest, MatchesReferenceEncoderOnCorpus) {
  // Without a minimum, an empty or shortened reference file would let the loop pass with little or
  // nothing compared.
  ASSERT_GE(cases_.size(), 200u);
  std::size_t mismatches = 0;
  for (const auto& reference : cases_) {
    auto encoding = tokenizer_->encode(reference.text, true);
    ASSERT_TRUE(encoding) << encoding.error();
    if (encoding->ids != reference.ids) {
      ++mismatches;
      // Ends at the first differing id or at the end of the shorter list, so if one list is a
      // prefix of the other, this is the shorter length.
      std::size_t at = 0;
      while (at < reference.ids.size() && at < encoding->ids.size() && reference.ids[at] == encoding->ids[at]) ++at;
      ADD_FAILURE() << "text " << nlohmann::json(reference.text).dump().substr(0, 200) << "\n first difference at "
                    << at << " of " << reference.ids.size() << " (ours " << encoding->ids.size() << ")";
    }
  }
  EXPECT_EQ(mismatches, 0u);
}

TEST_F(Gemma3TokenizerTest, BatchEqualsOneByOne) {
  std::vector<std::string> texts;
  for (const auto& reference : cases_) texts.push_back(reference.text);
  auto batch = tokenizer_->encode_batch(texts, true);
  ASSERT_TRUE(batch) << batch.error();
  ASSERT_EQ(batch->size(), cases_.size());
  for (std::size_t i = 0; i < cases_.size(); ++i) EXPECT_EQ((*batch)[i].ids, cases_[i].ids) << "case " << i;
}

TEST_F(Gemma3TokenizerTest, TruncationKeepsBosAndFirstTokens) {
  tokenizer_->set_truncation(vantorel_embed::Truncation{2048});
  std::size_t long_cases = 0;
  for (const auto& reference : cases_) {
    auto encoding = tokenizer_->encode(reference.text, true);
    ASSERT_TRUE(encoding) << encoding.error();
    // Cases within the limit must come through whole; longer ones keep exactly their first 2048
    // ids, <bos> included.
    const std::size_t expected = std::min<std::size_t>(reference.ids.size(), 2048);
    ASSERT_EQ(encoding->ids.size(), expected);
    EXPECT_TRUE(std::equal(encoding->ids.begin(), encoding->ids.end(), reference.ids.begin()));
    if (reference.ids.size() > 2048) ++long_cases;
  }
  // Makes sure that some cases are really cut, since short ones would pass without any truncation.
  EXPECT_GE(long_cases, 3u);
}

TEST_F(Gemma3TokenizerTest, WithoutSpecialTokensThereIsNoBos) {
  auto encoding = tokenizer_->encode("Hello, my dog is cute", false);
  ASSERT_TRUE(encoding) << encoding.error();
  // The list from KnownSentence without its leading 2: leaving out <bos> does not change how the
  // text is split.
  EXPECT_EQ(encoding->ids, (std::vector<std::uint32_t>{9259, 236764, 1041, 4799, 563, 12864}));
  auto empty = tokenizer_->encode("", false);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->ids.empty());
}

}  // namespace
