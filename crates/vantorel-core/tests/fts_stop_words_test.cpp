// Tests of the full-text stop words: dropped in any ASCII case, near misses kept
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel_core/fts.hpp"

namespace vantorel_core {
namespace {

// The full list, written out independently of the table the code looks pieces up in.
const std::vector<std::string> kStopWords = {
    "a",       "about",   "above",      "after",   "again",   "against", "all",      "am",        "an",
    "and",     "any",     "are",        "aren",    "as",      "at",      "be",       "because",   "been",
    "before",  "being",   "below",      "between", "both",    "but",     "by",       "can",       "could",
    "did",     "do",      "does",       "doing",   "don",     "down",    "during",   "each",      "few",
    "for",     "from",    "further",    "had",     "has",     "have",    "having",   "he",        "her",
    "here",    "hers",    "herself",    "him",     "himself", "his",     "how",      "i",         "if",
    "in",      "into",    "is",         "it",      "its",     "itself",  "just",     "me",        "more",
    "most",    "my",      "myself",     "no",      "nor",     "not",     "now",      "of",        "off",
    "on",      "once",    "only",       "or",      "other",   "our",     "ours",     "ourselves", "out",
    "over",    "own",     "same",       "she",     "should",  "so",      "some",     "such",      "than",
    "that",    "the",     "their",      "theirs",  "them",    "themselves", "then",  "there",     "these",
    "they",    "this",    "those",      "through", "to",      "too",     "under",    "until",     "up",
    "very",    "was",     "we",         "were",    "what",    "when",    "where",    "which",     "while",
    "who",     "whom",    "why",        "will",    "with",    "would",   "you",      "your",      "yours",
    "yourself", "yourselves",
};

// This linear search over the hand-written list lets the near-miss test skip a shortened word that
// is itself a stop word, such as "them" cut to "the".
bool listed(const std::string& word) {
  return std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end();
}

// Shifts each byte by a fixed distance, so it is right only for the letters a to z ('t' gives
// 'T'). A digit or apostrophe would turn into another character, so the list must stay pure
// lower-case ASCII.
std::string upper(std::string word) {
  for (char& c : word) c = static_cast<char>(c - 'a' + 'A');
  return word;
}

TEST(FtsStopWordsTest, EveryListedWordIsDroppedInAnyAsciiCase) {
  // Guards the hand-written list itself: an entry lost or added while editing stops the test here,
  // before the loop can pass on an incomplete list.
  ASSERT_EQ(kStopWords.size(), 128u);
  for (const auto& word : kStopWords) {
    std::string capitalised = word;
    capitalised[0] = static_cast<char>(capitalised[0] - 'a' + 'A');
    // For the one-letter words "a" and "i" the last two forms are the same string.
    for (const auto& form : {word, upper(word), capitalised}) {
      // A dropped word still leaves the space that goes before each piece, so the result is " "
      // and not "". The match expression has no such separator and comes out empty.
      EXPECT_EQ(fts::preprocess(form), " ") << form;
      EXPECT_EQ(fts::build_match_expression(form), "") << form;
    }
  }
}

TEST(FtsStopWordsTest, NearMissesAreKept) {
  std::vector<std::string> near;
  for (const auto& word : kStopWords) {
    near.push_back(word + "x");
    near.push_back("x" + word);
    near.push_back(word + "1");
    // One-letter words are left out because cutting them gives "", and preprocess("") is "" rather
    // than the " " + piece expected below.
    if (word.size() > 1) near.push_back(word.substr(0, word.size() - 1));
    // The two UTF-8 bytes follow the word without a gap, so "the" becomes one longer piece that
    // must not be taken for the stop word.
    near.push_back(word + "\xC3\xA9");  // é
  }
  // "don't" and "aren't" start with the listed "don" and "aren" but are compared whole, because an
  // apostrophe does not end a piece. Neither does the hyphen in "A-B".
  for (const char* other : {"yourselvesx", "themselvess", "don't", "aren't", "b", "z", "xyzxyzxyzxyz", "A-B"}) {
    near.push_back(other);
  }
  for (const auto& piece : near) {
    // Shortening can give another listed word, such as "aren" cut to "are", which is rightly
    // dropped and would fail the check below.
    if (listed(piece)) continue;
    EXPECT_EQ(fts::preprocess(piece), " " + piece) << piece;
  }
}

}  // namespace
}  // namespace vantorel_core
