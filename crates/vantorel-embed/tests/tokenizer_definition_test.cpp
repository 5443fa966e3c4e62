// The tokenizer's components on small definitions written by the tests.
#include <gmock/gmock.h>

#include <functional>
#include <gtest/gtest.h>

#include "tiny_definition.hpp"
#include "vantorel_embed/tokenizer.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

using nlohmann::json;
using testing::HasSubstr;
using vantorel_embed::Tokenizer;

// Builds tokenizers from small JSON definitions and checks the ids they produce, one component at
// a time: normalizer, pre-tokenizer, model, added tokens, template, truncation and padding. A test
// usually copies tiny::definition(), changes the members it is about, loads the result and
// compares encode with ids_of, which looks the expected tokens up in the same tokenizer. Broken
// definitions go to from_json directly, because this helper aborts when loading fails.
Tokenizer load(const json& definition) {
  auto tokenizer = Tokenizer::from_json(definition.dump());
  EXPECT_TRUE(tokenizer) << tokenizer.error();
  if (!tokenizer) std::abort();
  return std::move(*tokenizer);
}

// Looking ids up by token keeps the expectations independent of how the vocabulary is numbered. An
// unknown token is recorded as a failure and stands as 0, so the list keeps its length and the
// caller's comparison still runs.
std::vector<std::uint32_t> ids_of(const Tokenizer& tokenizer, const std::vector<std::string>& tokens) {
  std::vector<std::uint32_t> ids;
  for (const auto& token : tokens) {
    const auto id = tokenizer.token_to_id(token);
    EXPECT_TRUE(id) << "no token " << token;
    ids.push_back(id.value_or(0));
  }
  return ids;
}

// On failure the error is recorded and an empty list returned. Tests that expect an encoding error
// therefore call tokenizer.encode themselves.
std::vector<std::uint32_t> encode(const Tokenizer& tokenizer, std::string_view text, bool specials = true) {
  auto encoding = tokenizer.encode(text, specials);
  EXPECT_TRUE(encoding) << encoding.error();
  return encoding ? encoding->ids : std::vector<std::uint32_t>{};
}

// The first word has no marker because only real spaces become "▁"; none is put in front of the
// text. In "  cab" the two spaces give "▁▁cab"; the merges learned from "▁cat" build "▁ca" from
// the second marker, and as no merge joins "▁ca" with "b", the first marker and the "b" stay
// alone.
TEST(TokenizerDefinition, EncodesWordsWithMetaspaceAndBos) {
  const Tokenizer tokenizer = load(tiny::definition());
  EXPECT_EQ(encode(tokenizer, "the cat sat on the mat"),
            ids_of(tokenizer, {"<bos>", "the", "\u2581cat", "\u2581sat", "\u2581on", "\u2581the", "\u2581mat"}));
  // Unknown words fall apart into characters; runs of spaces stay metaspaces.
  EXPECT_EQ(encode(tokenizer, "  cab"), ids_of(tokenizer, {"<bos>", "\u2581", "\u2581ca", "b"}));
  // The template adds <bos> even to empty text, so an encoding is empty only when special tokens
  // are turned off as well.
  EXPECT_EQ(encode(tokenizer, ""), ids_of(tokenizer, {"<bos>"}));
  EXPECT_TRUE(encode(tokenizer, "", false).empty());
}

TEST(TokenizerDefinition, MergesAsSpaceSeparatedStringsEncodeLikePairs) {
  json pairs = tiny::definition();
  json lines = pairs;
  lines["model"]["merges"] = json::array();
  // The order has to be kept while converting, because a merge's place in the list is its rank.
  // The vocabulary is the same in both definitions, so ids can be compared directly.
  for (const auto& merge : pairs["model"]["merges"]) {
    lines["model"]["merges"].push_back(merge[0].get<std::string>() + " " + merge[1].get<std::string>());
  }
  const Tokenizer from_pairs = load(pairs);
  const Tokenizer from_lines = load(lines);
  for (const char* text : {"the garden roses", "prune the rose", "hello world!"}) {
    EXPECT_EQ(encode(from_pairs, text), encode(from_lines, text)) << text;
  }
}

TEST(TokenizerDefinition, MergeRankDecidesOverPosition) {
  // "abc": (b, c) ranks before (a, b), so the result is a + bc although ab is leftmost.
  json definition = tiny::definition();
  auto& model = definition["model"];
  // The result of a merge must be in the vocabulary or the definition does not load, so both
  // products are added before the merges are replaced. The ids are far above those already handed
  // out.
  model["vocab"]["ab"] = 5000;
  model["vocab"]["bc"] = 5001;
  model["merges"] = json::array({json::array({"b", "c"}), json::array({"a", "b"})});
  // Without a normalizer and a pre-tokenizer the whole text reaches the merges as one piece, so
  // only their ranking decides the result.
  definition["normalizer"] = nullptr;
  definition["pre_tokenizer"] = nullptr;
  const Tokenizer tokenizer = load(definition);
  EXPECT_EQ(encode(tokenizer, "abc", false), ids_of(tokenizer, {"a", "bc"}));
  // No "b" is followed by "c" here, so the lower-ranked (a, b) applies, and it applies at both
  // places.
  EXPECT_EQ(encode(tokenizer, "abab", false), ids_of(tokenizer, {"ab", "ab"}));
}

TEST(TokenizerDefinition, ByteFallbackUnknownTokenAndFusing) {
  json definition = tiny::definition();
  const Tokenizer with_bytes = load(definition);
  // "é" is not in the vocabulary: its UTF-8 bytes C3 A9.
  EXPECT_EQ(encode(with_bytes, "é", false), ids_of(with_bytes, {"<0xC3>", "<0xA9>"}));
  // Malformed input reads as U+FFFD (EF BF BD).
  EXPECT_EQ(encode(with_bytes, "a\xff", false), ids_of(with_bytes, {"a", "<0xEF>", "<0xBF>", "<0xBD>"}));

  // fuse_unk is still true from the base definition, so the three unknown characters in a row
  // become a single <unk>.
  definition["model"]["byte_fallback"] = false;
  const Tokenizer fused = load(definition);
  EXPECT_EQ(encode(fused, "aéé€b", false), ids_of(fused, {"a", "<unk>", "b"}));

  // Without fusing there is one <unk> per character, not per byte: é, é and € take seven bytes in
  // UTF-8 but give three tokens.
  definition["model"]["fuse_unk"] = false;
  const Tokenizer unfused = load(definition);
  EXPECT_EQ(encode(unfused, "aéé€b", false), ids_of(unfused, {"a", "<unk>", "<unk>", "<unk>", "b"}));

  // A wrong unk_token does not stop the definition from loading; it is noticed only when a
  // character needs it.
  definition["model"]["unk_token"] = "<missing>";
  const Tokenizer broken = load(definition);
  auto failed = broken.encode("é", false);
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error(), HasSubstr("<missing>"));
}

TEST(TokenizerDefinition, AddedTokensAreMatchedBeforeTheModel) {
  json definition = tiny::definition();
  // Ids from 7000 up lie outside the small vocabulary, so finding one in the output proves that
  // the added token was matched and not built by merges.
  auto sep = tiny::added_token("<sep>", 7000, false);
  sep["lstrip"] = true;
  sep["rstrip"] = true;
  definition["added_tokens"].push_back(sep);
  // The variable is named cat, but the token's content is "cab", which the merges alone would
  // split into "ca" and "b".
  auto cat = tiny::added_token("cab", 7001, false);
  cat["single_word"] = true;
  definition["added_tokens"].push_back(cat);
  auto phrase = tiny::added_token("big dog", 7002, false);
  phrase["normalized"] = true;  // matched as "big▁dog" in normalised text
  definition["added_tokens"].push_back(phrase);
  const Tokenizer tokenizer = load(definition);

  // An added token cuts the text, and the parts on either side are encoded separately. "dog" has
  // no space before it, so it gets the bare token and not "▁dog".
  EXPECT_EQ(encode(tokenizer, "the<poison>dog", false), (std::vector<std::uint32_t>{
                                                            ids_of(tokenizer, {"the"})[0], tiny::kPoisonId,
                                                            ids_of(tokenizer, {"dog"})[0]}));
  // The false argument only turns off the template's <bos>. One written in the text is still
  // recognised as an added token.
  EXPECT_EQ(encode(tokenizer, "<bos>the", false), ids_of(tokenizer, {"<bos>", "the"}));
  // lstrip / rstrip swallow the white space around the token.
  EXPECT_EQ(encode(tokenizer, "the  <sep>  dog", false),
            (std::vector<std::uint32_t>{ids_of(tokenizer, {"the"})[0], 7000, ids_of(tokenizer, {"dog"})[0]}));
  // single_word: only between non-word characters.
  EXPECT_EQ(encode(tokenizer, "a cab!", false),
            (std::vector<std::uint32_t>{ids_of(tokenizer, {"a"})[0], ids_of(tokenizer, {"\u2581"})[0], 7001,
                                        ids_of(tokenizer, {"!"})[0]}));
  // The "s" after "cab" is a word character, so the single_word token does not match and the usual
  // merges give "ca", "b" and "s".
  EXPECT_EQ(encode(tokenizer, "cabs", false), ids_of(tokenizer, {"ca", "b", "s"}));
  // After normalisation the text reads "a▁big▁dog". The token covers "big▁dog" and leaves the
  // marker before it as a separate token.
  EXPECT_EQ(encode(tokenizer, "a big dog", false),
            (std::vector<std::uint32_t>{ids_of(tokenizer, {"a"})[0], ids_of(tokenizer, {"\u2581"})[0], 7002}));
  // Added tokens can be looked up by content even if model.vocab does not list them.
  EXPECT_EQ(tokenizer.token_to_id("<sep>"), 7000u);
}

// One Split setting with a text and the tokens expected from it. The tokens are those left after
// merging, so they show the pieces only through the merges defined in the test.
struct SplitCase {
  const char* pattern_kind;
  const char* pattern;
  const char* behavior;
  bool invert;
  const char* text;
  std::vector<std::string> tokens;
};

TEST(TokenizerDefinition, SplitBehaviours) {
  // Isolated makes each match its own piece, so "--" matched by "-" gives two, while Contiguous
  // joins neighbouring matches into one. With invert, Removed drops what does not match, leaving
  // only "-". The lookahead (?=b) matches no characters but still cuts before "b".
  const std::vector<SplitCase> cases = {
      {"String", "-", "Isolated", false, "a-b", {"a", "-", "b"}},
      {"String", "-", "Removed", false, "a-b", {"a", "b"}},
      {"String", "-", "MergedWithPrevious", false, "a-b", {"a-", "b"}},
      {"String", "-", "MergedWithNext", false, "a-b", {"a", "-b"}},
      {"String", "-", "Isolated", false, "a--b", {"a", "-", "-", "b"}},
      {"String", "-", "Contiguous", false, "a--b", {"a", "--", "b"}},
      {"String", "-", "Removed", true, "a-b", {"-"}},
      {"Regex", "-+", "Isolated", false, "a--b", {"a", "--", "b"}},
      {"Regex", "\\p{L}", "Removed", false, "a-b", {"-"}},
      {"Regex", "(?=b)", "Isolated", false, "ab", {"a", "b"}},
      {"String", "", "Isolated", false, "a-b", {"a-", "b"}},  // an empty pattern splits nothing
  };
  for (const auto& c : cases) {
    json definition = tiny::definition();
    definition["normalizer"] = nullptr;
    definition["pre_tokenizer"] = {{"type", "Split"},
                                   {"pattern", {{c.pattern_kind, c.pattern}}},
                                   {"behavior", c.behavior},
                                   {"invert", c.invert}};
    auto& model = definition["model"];
    model["vocab"]["a-"] = 6000;
    model["vocab"]["-b"] = 6001;
    model["vocab"]["--"] = 6002;
    // Merges cannot cross the edge of a piece, so these three show where the cuts fell. In an
    // uncut "a-b" the merge (a, -) ranks first and gives "a-" and "b", which is what the empty
    // pattern expects.
    model["merges"] = json::array({json::array({"a", "-"}), json::array({"-", "b"}), json::array({"-", "-"})});
    const Tokenizer tokenizer = load(definition);
    EXPECT_EQ(encode(tokenizer, c.text, false), ids_of(tokenizer, c.tokens))
        << c.pattern_kind << " " << c.pattern << " " << c.behavior << (c.invert ? " inverted" : "") << " on " << c.text;
  }
}

TEST(TokenizerDefinition, SequenceOfRegexAndStringReplacements) {
  json definition = tiny::definition();
  // The steps run in list order: the white space run in "the \t\n cat" first becomes one space and
  // then one "▁". In the reverse order the spaces at the ends of the run would turn into markers
  // first, and two would remain.
  definition["normalizer"] = {
      {"type", "Sequence"},
      {"normalizers",
       {{{"type", "Replace"}, {"pattern", {{"Regex", "\\s+"}}}, {"content", " "}},
        {{"type", "Replace"}, {"pattern", {{"String", " "}}}, {"content", "\u2581"}}}}};
  // Wraps the existing Split in a Sequence of one, which must behave like the Split by itself.
  definition["pre_tokenizer"] = {{"type", "Sequence"}, {"pretokenizers", {definition["pre_tokenizer"]}}};
  const Tokenizer tokenizer = load(definition);
  EXPECT_EQ(encode(tokenizer, "the \t\n cat", false), ids_of(tokenizer, {"the", "\u2581cat"}));
}

TEST(TokenizerDefinition, TruncationAndPadding) {
  json definition = tiny::definition();
  definition["normalizer"] = nullptr;
  definition["pre_tokenizer"] = nullptr;
  // Not const, because set_truncation changes the tokenizer. A later call replaces the earlier
  // setting.
  Tokenizer tokenizer = load(definition);
  tokenizer.set_truncation(vantorel_embed::Truncation{4});
  // The <bos> counts against the limit; the text loses its end.
  EXPECT_EQ(encode(tokenizer, "abcdef"), ids_of(tokenizer, {"<bos>", "a", "b", "c"}));
  // With no <bos> to make room for, all four places go to the text.
  EXPECT_EQ(encode(tokenizer, "abcdef", false), ids_of(tokenizer, {"a", "b", "c", "d"}));
  auto left = vantorel_embed::Truncation{4};
  // Left drops tokens from the start of the text, but <bos> is kept in front: one place for it and
  // three for "def".
  left.direction = vantorel_embed::TruncationDirection::Left;
  tokenizer.set_truncation(left);
  EXPECT_EQ(encode(tokenizer, "abcdef"), ids_of(tokenizer, {"<bos>", "d", "e", "f"}));

  // Padding carried by the definition applies to a batch.
  definition["padding"] = {{"strategy", "BatchLongest"}, {"direction", "Right"}, {"pad_to_multiple_of", nullptr},
                           {"pad_id", 0},                {"pad_type_id", 0},   {"pad_token", "<pad>"}};
  // A new tokenizer, so the limit of 4 set above does not apply. With <bos> the texts have 3, 5
  // and 1 tokens, and all are padded to 5.
  const Tokenizer padded = load(definition);
  auto batch = padded.encode_batch({"ab", "abcd", ""}, true);
  ASSERT_TRUE(batch) << batch.error();
  ASSERT_EQ(batch->size(), 3u);
  for (const auto& encoding : *batch) EXPECT_EQ(encoding.ids.size(), 5u);
  EXPECT_EQ((*batch)[0].attention_mask, (std::vector<std::uint32_t>{1, 1, 1, 0, 0}));
  // The empty text consists of <bos> alone; the four places after it hold the pad id 0.
  EXPECT_EQ((*batch)[2].ids, (std::vector<std::uint32_t>{tiny::kBos, 0, 0, 0, 0}));
}

// A named change that spoils a valid definition, with a part of the error text it must cause. The
// name only labels failures.
struct BadDefinition {
  const char* name;
  std::function<void(json&)> change;
  const char* message;
};

TEST(TokenizerDefinition, UnsupportedOrBrokenDefinitionsFailToLoad) {
  // Most messages name the unsupported type or option, including those nested in a Sequence. For
  // the merge (q, z) both letters are in the vocabulary but the product "qz" is not. "type must be
  // number" is worded by the JSON library, so its exceptions too must come back as error values.
  const std::vector<BadDefinition> cases = {
      {"normalizer", [](json& d) { d["normalizer"] = {{"type", "NFKC"}}; }, "unsupported normalizer type: NFKC"},
      {"nested normalizer",
       [](json& d) { d["normalizer"] = {{"type", "Sequence"}, {"normalizers", {{{"type", "Lowercase"}}}}}; },
       "unsupported normalizer type: Lowercase"},
      {"sequence list", [](json& d) { d["normalizer"] = {{"type", "Sequence"}, {"normalizers", "Replace"}}; },
       "normalizer Sequence: normalizers must be an array"},
      {"pre-tokenizer sequence list", [](json& d) { d["pre_tokenizer"] = {{"type", "Sequence"}}; },
       "pre-tokenizer Sequence: pretokenizers must be an array"},
      {"post-processor sequence list",
       [](json& d) { d["post_processor"] = {{"type", "Sequence"}, {"processors", json::object()}}; },
       "post-processor Sequence: processors must be an array"},
      {"nested post-processor",
       [](json& d) { d["post_processor"] = {{"type", "Sequence"}, {"processors", {{{"type", "ByteLevel"}}}}}; },
       "unsupported post-processor type: ByteLevel"},
      {"pre-tokenizer", [](json& d) { d["pre_tokenizer"] = {{"type", "ByteLevel"}}; },
       "unsupported pre-tokenizer type: ByteLevel"},
      {"split behaviour", [](json& d) { d["pre_tokenizer"]["behavior"] = "Sideways"; },
       "unsupported Split behavior: Sideways"},
      {"model", [](json& d) { d["model"]["type"] = "WordPiece"; }, "unsupported model type: WordPiece"},
      {"post-processor", [](json& d) { d["post_processor"] = {{"type", "ByteLevel"}}; },
       "unsupported post-processor type: ByteLevel"},
      {"dropout", [](json& d) { d["model"]["dropout"] = 0.1; }, "unsupported BPE option: dropout"},
      {"suffix", [](json& d) { d["model"]["end_of_word_suffix"] = "</w>"; },
       "unsupported BPE option: end_of_word_suffix"},
      {"pattern", [](json& d) { d["normalizer"]["pattern"] = {{"Glob", "*"}}; }, "unsupported pattern"},
      {"regex", [](json& d) { d["normalizer"]["pattern"] = {{"Regex", "(unclosed"}}; }, "invalid regex"},
      {"merge out of vocabulary", [](json& d) { d["model"]["merges"].push_back({"q", "z"}); },
       "merge token out of vocabulary: qz"},
      {"merge line", [](json& d) { d["model"]["merges"] = {"a b c"}; }, "bad merge entry: a b c"},
      {"missing special token", [](json& d) { d["post_processor"]["special_tokens"] = json::object(); },
       "missing special token <bos>"},
      {"vocab shape", [](json& d) { d["model"]["vocab"] = json::array(); }, "model.vocab must be an object"},
      {"added token shape", [](json& d) { d["added_tokens"][0]["id"] = "zero"; }, "type must be number"},
  };
  for (const auto& c : cases) {
    // Each case starts from a fresh valid definition, so its own change is the only reason for
    // loading to fail.
    json definition = tiny::definition();
    c.change(definition);
    auto loaded = Tokenizer::from_json(definition.dump());
    ASSERT_FALSE(loaded) << c.name;
    EXPECT_THAT(loaded.error(), HasSubstr(c.message)) << c.name;
  }
  // Text that is not complete JSON must also give an error value and not let the parser's
  // exception escape.
  auto not_json = Tokenizer::from_json("{\"model\": ");
  ASSERT_FALSE(not_json);
  EXPECT_THAT(not_json.error(), HasSubstr("parse error"));
}

using TokenizerFileTest = vantorel_testing::TempHomeTest;

TEST_F(TokenizerFileTest, ReadsDefinitionOrReportsReason) {
  const auto path = temp_home_.root() / "tokenizer.json";
  vantorel_testing::write_file(path, tiny::definition().dump());
  auto loaded = Tokenizer::from_file(path);
  ASSERT_TRUE(loaded) << loaded.error();
  EXPECT_EQ(encode(*loaded, "hello world"), ids_of(*loaded, {"<bos>", "hello", "\u2581world"}));

  auto missing = Tokenizer::from_file(temp_home_.root() / "absent.json");
  ASSERT_FALSE(missing);
  // The error is the bare system reason without the path; Embedder::load puts the path in front of
  // it.
  EXPECT_EQ(missing.error(), "No such file or directory");
}

}  // namespace
