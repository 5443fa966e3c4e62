// Tests of keyword search: normal forms, snippets, ranking and which fields match
#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/keyword.hpp"

namespace vantorel_core {
namespace {

// This is one character of three bytes, not three dots, and it comes on top of the text window.
const std::string kEllipsis = "\u2026";

// The count is of pieces, not bytes: fifty times é makes 100 bytes, which matters for the byte
// positions in the excerpt cases.
std::string repeat(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out.append(piece);
  return out;
}

TEST(KeywordNormFormsTest, ComposedFirstThenDecomposedWhenDifferent) {
  EXPECT_EQ(keyword::norm_forms("plain"), (std::vector<std::string>{"plain"}));
  EXPECT_EQ(keyword::norm_forms(""), (std::vector<std::string>{""}));
  // Either spelling gives the same two forms, composed first, so the way a query was typed does
  // not change what it finds.
  const std::vector<std::string> cafe{"caf\u00e9", "cafe\u0301"};
  EXPECT_EQ(keyword::norm_forms("caf\u00e9"), cafe);
  EXPECT_EQ(keyword::norm_forms("cafe\u0301"), cafe);
  // No case folding or compatibility mapping.
  EXPECT_EQ(keyword::norm_forms("\uFB01X"), (std::vector<std::string>{"\uFB01X"}));
}

// The excerpt reaches 40 bytes to each side of the first hit. It is widened to whole characters
// and trimmed, and it gets an ellipsis on each side where text was cut off.
TEST(KeywordExcerptTest, WindowAroundTheFirstHit) {
  struct Case {
    const char* name;
    std::string text;
    std::string word;
    std::string expected;
  };
  const std::string x40 = repeat("x", 40);
  // With needle at byte 100 the window runs from 60 to 146. In the multi-byte case key starts at
  // 101, so the window would begin at 61, inside an é, and moves back to 60; its end moves from
  // 144 to 145 in the same way. Without a hit the text is cut as if the word stood at byte 0: five
  // bytes of word and 40 more make 45.
  const Case cases[] = {
      {"short text, hit at byte 10", "  0123456 key 0123456789  \n", "key", "0123456 key 0123456789"},
      {"hit at byte 100 of 1000", repeat("x", 100) + "needle" + repeat("y", 894), "needle",
       kEllipsis + x40 + "needle" + repeat("y", 40) + kEllipsis},
      {"hit at byte 40: no leading ellipsis", x40 + "key" + repeat("y", 50), "key", x40 + "key" + repeat("y", 40) + kEllipsis},
      {"hit at byte 41: leading ellipsis", repeat("x", 41) + "key" + repeat("y", 40), "key",
       kEllipsis + x40 + "key" + repeat("y", 40)},
      {"case-insensitive", repeat("a", 5) + "NeEdLe" + repeat("b", 5), "nEEDLE", "aaaaaNeEdLebbbbb"},
      {"edges inside multi-byte characters widen the window",
       repeat("\u00e9", 50) + "a" + "key" + "b" + repeat("\u00e9", 50), "key",
       kEllipsis + repeat("\u00e9", 20) + "akeyb" + repeat("\u00e9", 20) + kEllipsis},
      {"line feeds become spaces; trimmed before the ellipses", repeat("x", 5) + repeat(" ", 40) + "a\nkey" +
                                                                     repeat(" ", 40) + "zz",
       "key", kEllipsis + "a key" + kEllipsis},
      {"carriage returns and tabs stay", "a\r\tkey\tb", "key", "a\r\tkey\tb"},
      {"no hit: start of the text", repeat("abcdefghij", 10), "qqqqq", repeat("abcdefghij", 4) + "abcde" + kEllipsis},
      {"no hit in a short text", "tiny", "qqqqq", "tiny"},
      // Lower-casing U+0130 grows it from 2 to 3 bytes: the hit must map back to
      // byte 60 of the text, not 90.
      {"positions from a longer lower-cased copy", repeat("\u0130", 30) + "needle" + repeat("z", 100), "needle",
       kEllipsis + repeat("\u0130", 20) + "needle" + repeat("z", 40) + kEllipsis},
      {"lower-cased position beyond the text's end", repeat("\u0130", 30) + "q", "Q", kEllipsis + repeat("\u0130", 20) + "q"},
      {"hit inside an expanded character", "ab\u0130cd", "i", "ab\u0130cd"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(keyword::excerpt(c.text, c.word), c.expected) << c.name;
  }
}

// The rows are written straight into the tables without a scan, which lets each test choose ids,
// times and texts freely, even combinations such as a live note with a retired chunk.
class KeywordSearchTest : public testing::IndexRowsTest {
 protected:
  // A live note whose one chunk has the embedding text `text`.
  void note_with_text(const std::string& id, const std::string& path, std::int64_t updated_at, const std::string& text,
                      std::optional<std::string> title = "Title") const {
    add_note({.id = id, .path = path, .title = std::move(title), .updated_at = updated_at});
    // The hash ties the chunk to its embedding text. The preview is worded differently from that
    // text, so a test can tell which of the two a snippet was taken from.
    add_chunk("c-" + id, id, 0, "h-" + id, "preview of " + id);
    add_embedding("h-" + id, text, std::nullopt);
  }

  // Each hit is paired with the note's update time. A failed search is recorded as a test failure
  // and gives an empty list.
  std::vector<std::pair<keyword::KeywordHit, std::int64_t>> search(const std::string& query,
                                                                   std::size_t max = 50) const {
    auto hits = keyword::keyword_search(pool(), query, max);
    EXPECT_TRUE(hits) << hits.error().message();
    return hits ? *hits : std::vector<std::pair<keyword::KeywordHit, std::int64_t>>{};
  }

  static std::vector<std::string> ids(const std::vector<std::pair<keyword::KeywordHit, std::int64_t>>& hits) {
    std::vector<std::string> out;
    for (const auto& [hit, updated] : hits) out.push_back(hit.id);
    return out;
  }
};

TEST_F(KeywordSearchTest, NotesMatchingMoreWordsRankFirstThenNewest) {
  note_with_text("BOTH", "both.md", 1, "alpha and beta together");
  note_with_text("NEW", "new.md", 300, "only alpha here");
  note_with_text("MID", "mid.md", 200, "beta alone");
  note_with_text("NONE", "none.md", 999, "nothing relevant");
  // This note would match both words through its title; its deletion mark alone keeps it out.
  add_note({.id = "GONE", .path = "gone.md", .title = "alpha beta", .deleted_at = 5});

  // The words are separated by U+3000, the wide space of East Asian text, so splitting at ASCII
  // spaces only would leave a single word that matches nothing.
  auto hits = search("  ALPHA\u3000beta ");
  // BOTH is the oldest note but matches two words, and that outweighs age. NEW and MID match one
  // word each, so the newer of them, 300 against 200, comes first.
  EXPECT_EQ(ids(hits), (std::vector<std::string>{"BOTH", "NEW", "MID"}));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].first.matched_terms, 2u);
  EXPECT_EQ(hits[1].first.matched_terms, 1u);
  EXPECT_EQ(hits[1].second, 300);
  EXPECT_EQ(hits[0].first.snippet, "alpha and beta together");

  // The limit applies after ranking: cutting the list by time first would have lost BOTH.
  EXPECT_EQ(ids(search("alpha beta", 2)), (std::vector<std::string>{"BOTH", "NEW"}));
  // A query without words finds nothing rather than everything.
  EXPECT_TRUE(search(" \t ").empty());
  EXPECT_TRUE(search("zzz").empty());
}

TEST_F(KeywordSearchTest, MatchesTitlesPathsAndChunkTextsButNotTagsOrAliases) {
  note_with_text("T", "t.md", 1, "body", "Gardening");
  note_with_text("P", "Projects/roadmap.md", 2, "body");
  note_with_text("H", "h.md", 3, "Recipes > Soup\nbody");  // heading path leads the text
  note_with_text("G", "g.md", 4, "body");
  add_tag("G", "tagonly");
  run("INSERT INTO note_aliases (note_id, alias, alias_lc) VALUES ('G', 'AliasOnly', 'aliasonly')");
  add_note("R", "r.md");
  // The mark on the chunk retires it while its note stays live and its text stays in the table, so
  // the search has to check the chunk as well as the note.
  add_chunk("c-r", "R", 0, "h-r", std::nullopt, std::nullopt, 7);  // retired chunk
  add_embedding("h-r", "retiredword", std::nullopt);

  // A word also matches inside a longer one, here at the beginning of Gardening.
  EXPECT_EQ(ids(search("garden")), std::vector<std::string>{"T"});
  EXPECT_EQ(ids(search("roadmap")), std::vector<std::string>{"P"});
  EXPECT_EQ(ids(search("soup")), std::vector<std::string>{"H"});
  EXPECT_TRUE(search("tagonly").empty());
  EXPECT_TRUE(search("aliasonly").empty());
  EXPECT_TRUE(search("retiredword").empty());

  // Matched only through its path: the snippet is the first chunk's preview.
  EXPECT_EQ(search("roadmap").front().first.snippet, "preview of P");
}

TEST_F(KeywordSearchTest, TitleFallsBackToTheFileName) {
  note_with_text("E", "Projects/Plan.md", 3, "common", "");
  note_with_text("N", "Projects/Loud.MD", 2, "common", std::nullopt);
  note_with_text("M", "Notes.markdown", 1, "common", std::nullopt);
  auto hits = search("common");
  ASSERT_EQ(hits.size(), 3u);
  // An empty title falls back just as a missing one does. Only a final .md in small letters is
  // removed, so Notes.markdown stays whole here, unlike in the title that a scan derives from a
  // path.
  EXPECT_EQ(hits[0].first.title, "Plan");
  EXPECT_EQ(hits[1].first.title, "Loud.MD");
  EXPECT_EQ(hits[2].first.title, "Notes.markdown");
  EXPECT_EQ(hits[0].first.path, "Projects/Plan.md");
}

TEST_F(KeywordSearchTest, FindsEitherNormalisationFormAndEscapesLikeWildcards) {
  note_with_text("NFD", "nfd.md", 2, "un cafe\u0301 noir");
  note_with_text("PCT", "pct.md", 1, "a 100% result");
  note_with_text("OTHER", "other.md", 3, "a 1000 result and a_b");

  // The query is composed and the stored text decomposed; the snippet shows the text as it is
  // stored, not as it was typed.
  const auto cafe = search("caf\u00e9");
  EXPECT_EQ(ids(cafe), std::vector<std::string>{"NFD"});
  EXPECT_EQ(cafe.front().first.snippet, "un cafe\u0301 noir");
  // Left unescaped, the percent sign would match any run of characters, and the note with 1000
  // would be found too.
  EXPECT_EQ(ids(search("100%")), std::vector<std::string>{"PCT"});
  EXPECT_EQ(ids(search("a_b")), std::vector<std::string>{"OTHER"});
  EXPECT_TRUE(search("x_y").empty());
}

TEST_F(KeywordSearchTest, SnippetFollowsWordOrderAndFallsBackToPreview) {
  add_note("N", "n.md");
  add_chunk("c0", "N", 0, "h0", "first preview");
  add_chunk("c1", "N", 1, "h1", "second preview");
  add_embedding("h0", "the second word lives here", std::nullopt);
  add_embedding("h1", "the first word lives there", std::nullopt);

  // The words are tried in the order given, each over the note's chunks. Chunk 0 contains second,
  // but first is tried before it and is found in chunk 1, so that text wins.
  EXPECT_EQ(keyword::note_snippet(pool(), "N", std::vector<std::string>{"first", "second"}),
            "the first word lives there");
  // With no word found, the preview of the note's first chunk is used; a note without any chunk
  // gives an empty string.
  EXPECT_EQ(keyword::note_snippet(pool(), "N", std::vector<std::string>{"absent"}), "first preview");
  EXPECT_EQ(keyword::note_snippet(pool(), "missing", std::vector<std::string>{"first"}), "");
}

// A common word matches more notes than one statement may bind.
TEST_F(KeywordSearchTest, ManyCandidatesAreFetchedInSeveralStatements) {
  constexpr int kNotes = 1500;
  for (int i = 0; i < kNotes; ++i) {
    note_with_text("N" + std::to_string(i), "n" + std::to_string(i) + ".md", i, "the common word");
  }
  // All the notes match one word, so time alone ranks them, and the newest three must come out on
  // top whichever statement fetched them.
  auto hits = search("common", 3);
  EXPECT_EQ(ids(hits), (std::vector<std::string>{"N1499", "N1498", "N1497"}));
  // The exact total shows that no note is lost or listed twice where one statement ends and the
  // next begins.
  EXPECT_EQ(search("common", 5000).size(), static_cast<std::size_t>(kNotes));
}

// A one-word query walks the notes newest first and stops at its page; a query naming
// the same word twice takes the path that reads every candidate, and every note it
// finds counts two words, so both must list the same notes in the same order.
TEST_F(KeywordSearchTest, OneWordPagesMatchTheFullCandidateScan) {
  constexpr int kNotes = 700;  // several blocks of the newest-first walk
  for (int i = 0; i < kNotes; ++i) {
    const std::string id = "N" + std::to_string(i);
    const std::int64_t updated = (i * 37) % 50;  // many ties, out of table order
    // The branches are tried in order, so a number such as 77, divisible by both 7 and 11, gets
    // the text without a match. That makes exactly 100 of the 700 notes that must not be found.
    if (i % 7 == 0) {
      note_with_text(id, "n" + std::to_string(i) + ".md", updated, "nothing here");
    } else if (i % 11 == 0) {
      note_with_text(id, "the/" + id + ".md", updated, "matched by its path");
    } else if (i % 13 == 0) {
      // This kind of note has no update time and no chunk, so it tests where such notes are placed
      // and what their snippet is.
      add_note({.id = id, .path = id + ".md", .title = "THE title", .updated_at = std::nullopt});
    } else {
      note_with_text(id, id + ".md", updated, "words with the in them");
    }
  }
  // None of 1, 2 and 3 is divisible by 7, so all three would have matched, and the total at the
  // end falls by exactly three.
  exec("UPDATE notes SET deleted_at = 1 WHERE id IN ('N1', 'N2', 'N3')");
  // The limits run from a single hit to more than there are notes, so the walk is stopped early,
  // stopped in the middle and run to its end.
  for (const std::size_t limit : {1u, 20u, 256u, 300u, 5000u}) {
    SCOPED_TRACE(limit);
    const auto one = search("the", limit);
    const auto twice = search("the the", limit);
    // Many notes share an update time, so equal lists mean that both paths also settle ties in the
    // same way.
    EXPECT_EQ(ids(one), ids(twice));
    ASSERT_EQ(one.size(), twice.size());
    for (std::size_t k = 0; k < one.size(); ++k) {
      EXPECT_EQ(one[k].first.matched_terms, 1u);
      EXPECT_EQ(one[k].first.snippet, twice[k].first.snippet);
      EXPECT_EQ(one[k].first.title, twice[k].first.title);
      EXPECT_EQ(one[k].second, twice[k].second);
    }
  }
  // 700 notes less the 100 without the word and the three deleted ones leaves 597.
  EXPECT_EQ(search("the", 5000).size(), static_cast<std::size_t>(kNotes - kNotes / 7 - 3));
}

}  // namespace
}  // namespace vantorel_core
