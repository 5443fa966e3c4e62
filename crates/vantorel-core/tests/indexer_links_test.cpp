// Tests of wikilink resolution: lookup order, shortest path, and links that stay resolved
#include <gtest/gtest.h>

#include <algorithm>

#include "db_fixture.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// Sets up notes, links and aliases as plain rows, then compares the ways to resolve them: the full
// pass and the pass around one note store target_id in the links, while the single lookup returns
// its answer. Rows must be in place before a pass runs, since it works on what the tables hold at
// that moment.
class IndexerLinksTest : public testing::VaultDbTest {
 protected:
  void note(const std::string& id, const std::string& path, const std::optional<std::string>& title,
            const std::optional<std::string>& fmid = std::nullopt, bool deleted = false) {
    auto lease = pool().acquire();
    ASSERT_TRUE((*lease)->execute(
        "INSERT INTO notes (id, path, title, frontmatter_id, content_hash, deleted_at) VALUES (?, ?, ?, ?, 'h', ?)", id,
        path, title, fmid, deleted ? std::optional<std::int64_t>(1) : std::nullopt));
  }
  // target_id is not set, so the link starts out unresolved and the next pass will consider it.
  void link(const std::string& source, const std::string& text, const char* type = "wikilink") {
    auto lease = pool().acquire();
    ASSERT_TRUE((*lease)->execute("INSERT INTO links (source_id, target_text, link_type) VALUES (?, ?, ?)", source,
                                  text, type));
  }
  // The same text goes into both columns, so it must already be lower-case to be found. It is
  // pasted into the SQL and must not contain a single quote.
  void alias(const std::string& id, const std::string& lc) {
    exec("INSERT INTO note_aliases (note_id, alias, alias_lc) VALUES ('" + id + "', '" + lc + "', '" + lc + "')");
  }
  std::string target(const std::string& text) {
    return scalar("SELECT ifnull(target_id, '-') FROM links WHERE target_text = '" + text + "'");
  }
  // The outer result tells whether the lookup ran, the inner one whether it found a note. "-"
  // stands for no match, as in target(), so the two can be compared directly.
  std::string one(const std::string& text) {
    auto found = indexer::resolve_one_target(pool(), text);
    EXPECT_TRUE(found);
    return found && *found ? **found : std::string("-");
  }
  void resolve_all() {
    auto done = indexer::resolve_link_targets(pool());
    ASSERT_TRUE(done) << done.error().message();
  }
};

// The name is what stands before the first # or ^, with surrounding spaces removed: " Plan #x"
// gives "Plan". "#Goals" leaves an empty name and matches nothing.
TEST_F(IndexerLinksTest, HeadingAndBlockReferencesNameTheNote) {
  note("P", "Plan.md", "Plan");
  note("S", "Source.md", "Source");
  for (const char* text : {"Plan", "Plan#Goals", "Plan^x1", " Plan #x", "#Goals"}) link("S", text);
  resolve_all();
  EXPECT_EQ(rows("SELECT target_text, ifnull(target_id, '-') FROM links ORDER BY target_text"),
            (Rows{{" Plan #x", "P"}, {"#Goals", "-"}, {"Plan", "P"}, {"Plan#Goals", "P"}, {"Plan^x1", "P"}}));
  EXPECT_EQ(one("#Goals"), "-");
  EXPECT_EQ(one("Plan^x1"), "P");
}

TEST_F(IndexerLinksTest, TheTwoResolutionPathsDifferWhereDocumented) {
  note("W", "Work/Plan.md", "Roadmap");
  note("E", "x/e.md", "Étude");
  note("S", "s.md", "s");
  link("S", "plan");
  link("S", "étude");
  link("S", "Projects/Plan");
  // Added before the pass runs, so "Plan" names two files here. The lookup of "plan" still gives
  // W, whose path is the shorter one.
  note("D", "Work/Projects/Plan.md", "Plan deep");
  resolve_all();
  // File names match exactly in the full pass ...
  EXPECT_EQ(target("plan"), "-");
  // ... and by LIKE (ASCII case ignored, suffix of a path) in the single lookup.
  EXPECT_EQ(one("plan"), "W");
  // The full pass knows a note by its whole path or by its bare file name, not by a part of the
  // path in between.
  EXPECT_EQ(target("Projects/Plan"), "-");
  EXPECT_EQ(one("Projects/Plan"), "D");
  // Titles: Unicode lower-casing in the full pass, ASCII-only lower() in the lookup.
  EXPECT_EQ(target("étude"), "E");
  // ASCII lower-casing leaves the capital É of the title as it is, so it differs from the é of the
  // link.
  EXPECT_EQ(one("étude"), "-");
}

TEST_F(IndexerLinksTest, ShortestPathWinsAmongSameNamedNotes) {
  // "A/Plan.md" has 9 characters and "B/C/Plan.md" has 11, so A wins.
  note("A", "A/Plan.md", "Plan");
  note("C", "B/C/Plan.md", "Plan");
  note("S", "s.md", "s");
  link("S", "Plan");
  resolve_all();
  EXPECT_EQ(target("Plan"), "A");
  EXPECT_EQ(one("Plan"), "A");

  // The old link already has a target and would not be looked at again, so a new one is needed to
  // test the tie.
  exec("DELETE FROM links");
  exec("DELETE FROM notes WHERE id = 'C'");
  note("B", "B/Plan.md", "Plan");
  link("S", "Plan");
  resolve_all();
  EXPECT_EQ(target("Plan"), "A") << "same length: the smaller path";
  EXPECT_EQ(one("Plan"), "A");
}

TEST_F(IndexerLinksTest, LookupOrderTitlesAliasesAndFrontMatterIds) {
  note("R", "r.md", "release notes");
  note("F", "f.md", "f", std::string("fm-42"));
  note("T", "t.md", "t", std::nullopt, /*deleted=*/true);
  alias("T", "old name");
  note("S", "s.md", "s");
  for (const char* text : {"Release Notes", "fm-42", "Old Name", "r", "nothing", "cafe\xCC\x81"}) link("S", text);
  // Path and title use the composed é, while the link text has an e followed by a combining
  // accent; the bytes differ.
  note("C", "caf\xC3\xA9.md", "caf\xC3\xA9");
  resolve_all();
  EXPECT_EQ(target("Release Notes"), "R");
  EXPECT_EQ(target("fm-42"), "F");
  EXPECT_EQ(target("Old Name"), "T") << "an alias of a trashed note still resolves";
  EXPECT_EQ(target("r"), "R");
  EXPECT_EQ(target("nothing"), "-");
  EXPECT_EQ(target("cafe\xCC\x81"), "-") << "no normalisation of link texts";
  for (const char* text : {"Release Notes", "fm-42", "Old Name", "r"}) EXPECT_EQ(one(text), target(text)) << text;
}

TEST_F(IndexerLinksTest, ResolutionNeverRepointsAResolvedLink) {
  note("A", "Plan.md", "Plan");
  note("S", "s.md", "s");
  link("S", "Plan");
  resolve_all();
  // A gives up its path and title and B takes both, so a fresh lookup would now choose B. The link
  // stays on A because a pass fills in only links without a target.
  exec("UPDATE notes SET path = 'Elsewhere.md', title = 'Elsewhere' WHERE id = 'A'");
  note("B", "Plan.md", "Plan");
  resolve_all();
  EXPECT_EQ(target("Plan"), "A");
}

// After a note appears, links elsewhere that name its file, title or alias are resolved, and so
// are the note's own links. "Renamed-x" and "nickname" merely begin with one of its names: a match
// needs the name to end there or be followed by # or ^.
TEST_F(IndexerLinksTest, AroundOneNote) {
  note("S", "s.md", "s");
  note("O", "o.md", "o");
  link("S", "Renamed");
  link("S", "renamed#part");
  link("S", "nick^b");
  link("S", "RENAMED");
  link("S", "Renamed-x");
  link("O", "Elsewhere");
  link("O", "nickname");
  note("N", "dir/Renamed.md", "Renamed");
  alias("N", "nick");
  link("N", "s");
  auto done = indexer::resolve_link_targets_for_note(pool(), "N", "dir/Renamed.md");
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(rows("SELECT source_id, target_text, ifnull(target_id, '-') FROM links ORDER BY source_id, target_text"),
            (Rows{{"N", "s", "S"},
                  {"O", "Elsewhere", "-"},
                  {"O", "nickname", "-"},
                  {"S", "RENAMED", "N"},
                  {"S", "Renamed", "N"},
                  {"S", "Renamed-x", "-"},
                  {"S", "nick^b", "N"},
                  {"S", "renamed#part", "N"}}));  // LIKE ignores ASCII case on both steps
}

// The pass around one note looks a few names up through the indexes and reads the whole
// notes table only for many names; either way every link must land where the full pass
// puts it, ties included.
TEST_F(IndexerLinksTest, AroundOneNoteResolvesAsTheFullPass) {
  // The order of these inserts matters: several expected targets depend on which of two rows with
  // the same key comes later.
  note("A", "Plan.md", "a");
  note("B", "Plan.markdown", "b");  // same stem, later row
  note("Z", "z/Idea.md", "z");
  note("X", "x/Idea.md", "x");  // same length as z/Idea.md, smaller path
  note("L", "a/b/Idea.md", "l");
  note("F1", "f1.md", "f1", std::string("fm-1"));
  note("F2", "f2.md", "f2", std::string("fm-1"));  // same front-matter id, later row
  note("T1", "t1.md", "Dup Title");
  note("T2", "t2.md", "dup title");  // same lower-case title, later row
  note("U", "u.md", "\xC3\x89tude");
  note("W", "Work/Projects/Road.md", "w");
  note("G", "Gone.md", "Gone", std::nullopt, /*deleted=*/true);
  note("K", "k.md", "k");
  note("J", "j.md", "j");
  alias("K", "shared");
  alias("J", "shared");
  alias("G", "ghost");
  note("P", "dup title.md", "p");  // a path match wins over another note's title
  note("S", "s.md", "s");
  const std::vector<std::string> texts{"Plan", "Plan#Goals", "Idea^b1", "idea", "IDEA.md", "fm-1", "Dup Title",
                                       "DUP TITLE", "\xC3\xA9tude", "Projects/Road", "Work/Projects/Road.md",
                                       "Work/Projects/Road", "Road", "Gone", "ghost", "SHARED", "dup title",
                                       "#Only", "nothing", " Plan ", "Plan.markdown"};
  const std::string listed = "SELECT target_text, ifnull(target_id, '-') FROM links ORDER BY target_text";
  // Resolves the given links with the pass around S, which owns them, then again with the full
  // pass, and demands equal results. The notes stay the same between calls; only the links are
  // replaced.
  const auto around_then_full = [&](const std::vector<std::string>& own) {
    exec("DELETE FROM links");
    for (const auto& text : own) link("S", text);
    auto done = indexer::resolve_link_targets_for_note(pool(), "S", "s.md");
    EXPECT_TRUE(done) << done.error().message();
    const Rows around = rows(listed);
    // Without this reset the full pass would skip the links resolved just before, and the
    // comparison would prove nothing.
    exec("UPDATE links SET target_id = NULL");
    resolve_all();
    EXPECT_EQ(around, rows(listed));
    return around;
  };

  const Rows few = around_then_full(texts);
  // Paths and file names match with exact case, so "idea" and "IDEA.md" find nothing. "dup title"
  // is the exact stem of P's path, while "Dup Title" is not and falls through to the titles, where
  // the first row, T1, wins. "SHARED" gives J although K's alias was inserted first, so insertion
  // order does not settle that tie. "Gone" fails because trashed notes are not found by path or
  // title, yet "ghost" still reaches G through its alias.
  const Rows expected{{" Plan ", "B"},
                      {"#Only", "-"},
                      {"DUP TITLE", "T1"},
                      {"Dup Title", "T1"},
                      {"Gone", "-"},
                      {"IDEA.md", "-"},
                      {"Idea^b1", "X"},
                      {"Plan", "B"},
                      {"Plan#Goals", "B"},
                      {"Plan.markdown", "B"},
                      {"Projects/Road", "-"},
                      {"Road", "W"},
                      {"SHARED", "J"},
                      {"Work/Projects/Road", "W"},
                      {"Work/Projects/Road.md", "W"},
                      {"dup title", "P"},
                      {"fm-1", "F2"},
                      {"ghost", "G"},
                      {"idea", "-"},
                      {"nothing", "-"},
                      {"\xC3\xA9tude", "U"}};
  EXPECT_EQ(few, expected);

  // Past the look-ups' limit the pass reads the tables; the answers stay the same.
  std::vector<std::string> many = texts;
  // Together with the 21 texts above this makes 101 different names to look up.
  for (int i = 0; i < 80; ++i) many.push_back("missing " + std::to_string(i));
  const Rows all = around_then_full(many);
  // The "missing" rows sort in among the others, so each expected pair of text and target is
  // searched for on its own.
  for (const auto& row : expected) EXPECT_NE(std::find(all.begin(), all.end(), row), all.end()) << row[0];
}

// "Foo" and "foo" share one lower-case key, and both lines carry the anchor b1; in each case the
// first one is stored. A wikilink and an embed of the same name are two separate links.
TEST_F(IndexerLinksTest, InsertKeepsFirstOfDuplicateAliasesAndBlocks) {
  note("N", "n.md", "n");
  parser::ParsedNote parsed = parser::parse(
      "---\naliases: [Foo, foo, Bar]\n---\n[[x]] ![[x]] ![[diagram.png]] #t\nline one ^b1\nline two ^b1\n");
  ASSERT_TRUE(indexer::insert_links_and_tags(pool(), "N", parsed));
  EXPECT_EQ(rows("SELECT alias, alias_lc FROM note_aliases ORDER BY alias_lc"), (Rows{{"Bar", "bar"}, {"Foo", "foo"}}));
  EXPECT_EQ(rows("SELECT block_id, byte_offset FROM note_blocks"), (Rows{{"b1", std::to_string(parsed.blocks[0].byte_offset)}}));
  EXPECT_EQ(rows("SELECT target_text, link_type FROM links ORDER BY target_text, link_type"),
            (Rows{{"diagram.png", "embed"}, {"x", "embed"}, {"x", "wikilink"}}));
  // No note is called x or diagram.png, so every link stays open.
  resolve_all();
  EXPECT_EQ(scalar("SELECT count(*) FROM links WHERE target_id IS NOT NULL"), "0");

  // Aliases and anchors are replaced by the next write, links and tags only added to.
  ASSERT_TRUE(indexer::insert_links_and_tags(pool(), "N", parser::parse("---\naliases: [Baz]\n---\nplain")));
  EXPECT_EQ(rows("SELECT alias FROM note_aliases"), (Rows{{"Baz"}}));
  EXPECT_EQ(scalar("SELECT count(*) FROM note_blocks"), "0");
  // The second text has no links, yet the three old ones remain. A caller that rewrites a note has
  // to remove its old links and tags itself.
  EXPECT_EQ(scalar("SELECT count(*) FROM links"), "3");
}

TEST_F(IndexerLinksTest, LikeWildcardsInNamesAreLiteral) {
  note("A", "a/100%_done.md", "x");
  note("B", "b/100xydone.md", "y");
  EXPECT_EQ(one("100%_done"), "A");
  // Read as a LIKE pattern, "100%" would fit both paths. Taken literally it needs a file named
  // "100%.md", and there is none.
  EXPECT_EQ(one("100%"), "-");
}

}  // namespace
}  // namespace vantorel_core
