// Tests of wikilink resolution: lookup order, shortest path, and links that stay resolved
#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/indexer.hpp"

namespace vantorel_core {
namespace {

using Rows = std::vector<std::vector<std::string>>;

class IndexerLinksTest : public testing::VaultDbTest {
 protected:
  void note(const std::string& id, const std::string& path, const std::optional<std::string>& title,
            const std::optional<std::string>& fmid = std::nullopt, bool deleted = false) {
    auto lease = pool().acquire();
    ASSERT_TRUE((*lease)->execute(
        "INSERT INTO notes (id, path, title, frontmatter_id, content_hash, deleted_at) VALUES (?, ?, ?, ?, 'h', ?)", id,
        path, title, fmid, deleted ? std::optional<std::int64_t>(1) : std::nullopt));
  }
  void link(const std::string& source, const std::string& text, const char* type = "wikilink") {
    auto lease = pool().acquire();
    ASSERT_TRUE((*lease)->execute("INSERT INTO links (source_id, target_text, link_type) VALUES (?, ?, ?)", source,
                                  text, type));
  }
  void alias(const std::string& id, const std::string& lc) {
    exec("INSERT INTO note_aliases (note_id, alias, alias_lc) VALUES ('" + id + "', '" + lc + "', '" + lc + "')");
  }
  std::string target(const std::string& text) {
    return scalar("SELECT ifnull(target_id, '-') FROM links WHERE target_text = '" + text + "'");
  }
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
  note("D", "Work/Projects/Plan.md", "Plan deep");
  resolve_all();
  // File names match exactly in the full pass ...
  EXPECT_EQ(target("plan"), "-");
  // ... and by LIKE (ASCII case ignored, suffix of a path) in the single lookup.
  EXPECT_EQ(one("plan"), "W");
  EXPECT_EQ(target("Projects/Plan"), "-");
  EXPECT_EQ(one("Projects/Plan"), "D");
  // Titles: Unicode lower-casing in the full pass, ASCII-only lower() in the lookup.
  EXPECT_EQ(target("étude"), "E");
  EXPECT_EQ(one("étude"), "-");
}

TEST_F(IndexerLinksTest, ShortestPathWinsAmongSameNamedNotes) {
  note("A", "A/Plan.md", "Plan");
  note("C", "B/C/Plan.md", "Plan");
  note("S", "s.md", "s");
  link("S", "Plan");
  resolve_all();
  EXPECT_EQ(target("Plan"), "A");
  EXPECT_EQ(one("Plan"), "A");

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
  exec("UPDATE notes SET path = 'Elsewhere.md', title = 'Elsewhere' WHERE id = 'A'");
  note("B", "Plan.md", "Plan");
  resolve_all();
  EXPECT_EQ(target("Plan"), "A");
}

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

TEST_F(IndexerLinksTest, InsertKeepsFirstOfDuplicateAliasesAndBlocks) {
  note("N", "n.md", "n");
  parser::ParsedNote parsed = parser::parse(
      "---\naliases: [Foo, foo, Bar]\n---\n[[x]] ![[x]] ![[diagram.png]] #t\nline one ^b1\nline two ^b1\n");
  ASSERT_TRUE(indexer::insert_links_and_tags(pool(), "N", parsed));
  EXPECT_EQ(rows("SELECT alias, alias_lc FROM note_aliases ORDER BY alias_lc"), (Rows{{"Bar", "bar"}, {"Foo", "foo"}}));
  EXPECT_EQ(rows("SELECT block_id, byte_offset FROM note_blocks"), (Rows{{"b1", std::to_string(parsed.blocks[0].byte_offset)}}));
  EXPECT_EQ(rows("SELECT target_text, link_type FROM links ORDER BY target_text, link_type"),
            (Rows{{"diagram.png", "embed"}, {"x", "embed"}, {"x", "wikilink"}}));
  resolve_all();
  EXPECT_EQ(scalar("SELECT count(*) FROM links WHERE target_id IS NOT NULL"), "0");

  // Aliases and anchors are replaced by the next write, links and tags only added to.
  ASSERT_TRUE(indexer::insert_links_and_tags(pool(), "N", parser::parse("---\naliases: [Baz]\n---\nplain")));
  EXPECT_EQ(rows("SELECT alias FROM note_aliases"), (Rows{{"Baz"}}));
  EXPECT_EQ(scalar("SELECT count(*) FROM note_blocks"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM links"), "3");
}

TEST_F(IndexerLinksTest, LikeWildcardsInNamesAreLiteral) {
  note("A", "a/100%_done.md", "x");
  note("B", "b/100xydone.md", "y");
  EXPECT_EQ(one("100%_done"), "A");
  EXPECT_EQ(one("100%"), "-");
}

}  // namespace
}  // namespace vantorel_core
