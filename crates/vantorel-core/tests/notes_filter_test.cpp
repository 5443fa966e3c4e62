// Tests of the filtered note ids: folder and prefix scopes read through the path index
// give what a LIKE over every live note gives.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/notes_filter.hpp"

namespace vantorel_core {
namespace {

// Filters by folder and path prefix are compared with a plain model of LIKE, which the test
// applies to each stored path. The stored paths and the two path members must be filled together:
// the query returns ids, and the map turns them back into paths. Results are asked for in path
// order and compared as whole lists, so a wrong order fails as well as a missing or extra note.
// Further tests combine scopes with other filters and check that planner statistics are gathered.
class NotesFilterTest : public testing::IndexRowsTest {
 protected:
  // What LIKE 'text%' keeps: ASCII letters in either case, every other byte exact.
  static bool like_prefix(std::string_view path, std::string_view prefix) {
    // Must come before the loop, which reads the path at each index of the prefix. An empty prefix
    // passes here, skips the loop and matches.
    if (path.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
      // Folds the 26 ASCII capitals by hand ("A" is 65, "a" is 97), independent of the locale. The
      // bytes of "é" stay as they are, as under LIKE.
      const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
      if (fold(path[i]) != fold(prefix[i])) return false;
    }
    return true;
  }

  std::vector<std::string> paths_of(const notes::NoteFilter& filter) const {
    auto ids = notes::filtered_ids(pool(), filter, notes::FilterOrder::Path);
    EXPECT_TRUE(ids) << ids.error().message();
    std::vector<std::string> paths;
    if (!ids) return paths;
    // An id that was never recorded makes at() throw, so a trashed note in the result cannot pass
    // unnoticed.
    for (const auto& id : *ids) paths.push_back(path_of_id.at(id));
    return paths;
  }

  std::map<std::string, std::string> path_of_id;
  std::vector<std::string> live_paths;
};

TEST_F(NotesFilterTest, FolderAndPrefixScopesEqualTheLikeOverEveryNote) {
  // The paths lie close to the edges of an index range: the same letters in different case, LIKE
  // wildcards beside ordinary letters, and code points around U+FFFF, where an upper bound that is
  // too low would lose notes.
  const std::vector<std::string> stored = {
      "a.md", "a/b.md", "A/c.md", "a/deep/d.md", "ab.md", "b.md", "Abc/e.md",
      "aB/f.md", "100%/g.md", "100x/h.md", "a_b/i.md", "axb/j.md",
      "caf\xC3\xA9/k.md",                        // NFC "café"
      "x\xEF\xBF\xBF/l.md",                      // U+FFFF
      "x\xEF\xBF\xBFz.md",                       // U+FFFF then more
      "x\xF0\x90\x80\x80/m.md",                  // U+10000, just above every U+FFFF path
      "x\xEF\xBF\xBE/n.md",                      // U+FFFE, just below
      "LongFolderName/o.md", "longfoldername/p.md", "LONGFOLDERNAMEX/q.md", "longfoldernamf/r.md",
  };
  int n = 0;
  for (const auto& path : stored) {
    const std::string id = "n" + std::to_string(n++);
    add_note(id, path);
    path_of_id[id] = path;
    live_paths.push_back(path);
  }
  // A note in the trash is never in scope.
  add_note({.id = "gone", .path = "a/trashed.md", .deleted_at = 5});

  // "a_b" must find "a_b/i.md" but not "axb/j.md". "longfoldernam" ends inside a folder name and
  // matches four paths as a prefix, but none as a folder.
  const std::vector<std::string> prefixes = {
      "",         "a",          "a/",          "A",       "ab",          "100%",          "a_b",
      "x\xEF\xBF\xBF", "x\xEF\xBF\xBE", "caf\xC3\xA9", "LongFolderName", "longfoldernam",
  };
  for (const auto& prefix : prefixes) {
    std::vector<std::string> expected;
    for (const auto& path : live_paths) {
      if (like_prefix(path, prefix)) expected.push_back(path);
    }
    // Strings compare here as unsigned bytes, so U+10000, which starts with F0, sorts after
    // U+FFFF, which starts with EF. The query's path order has to agree.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(paths_of({.path_prefix = prefix}), expected) << "prefix " << prefix;

    // The folder filter is given a name without a closing slash, so the empty prefix and "a/" are
    // tested as prefixes only.
    if (prefix.empty() || prefix.back() == '/') continue;
    std::vector<std::string> in_folder;
    for (const auto& path : live_paths) {
      // The added slash keeps a folder apart from names that merely begin alike: folder "a" takes
      // "a/b.md" and "A/c.md" but not "ab.md".
      if (like_prefix(path, prefix + "/")) in_folder.push_back(path);
    }
    std::sort(in_folder.begin(), in_folder.end());
    EXPECT_EQ(paths_of({.folder = prefix}), in_folder) << "folder " << prefix;
  }
}

TEST_F(NotesFilterTest, PathScopesCombineWithTagsAndOtherFilters) {
  add_note({.id = "1", .path = "a/one.md", .word_count = 5});
  add_note({.id = "2", .path = "a/two.md", .word_count = 50});
  add_note({.id = "3", .path = "b/three.md", .word_count = 50});
  add_tag("2", "x");
  add_tag("3", "x");
  path_of_id = {{"1", "a/one.md"}, {"2", "a/two.md"}, {"3", "b/three.md"}};
  // Note 1 is in the folder without the tag and note 3 has the tag outside the folder, so each
  // condition has to remove one.
  EXPECT_EQ(paths_of({.folder = "a", .tag = "x"}), std::vector<std::string>{"a/two.md"});
  EXPECT_EQ(paths_of({.path_prefix = "a/t", .min_words = 10}), std::vector<std::string>{"a/two.md"});
  // Folder and prefix must both hold. No path lies in "a" and starts with "b", so the result is
  // empty and not the union.
  EXPECT_EQ(paths_of({.folder = "a", .path_prefix = "b"}), std::vector<std::string>{});
  EXPECT_EQ(paths_of({.tag = "x"}), (std::vector<std::string>{"a/two.md", "b/three.md"}));
}

// A database opened without planner statistics gets them once.
TEST_F(NotesFilterTest, MissingStatisticsAreGatheredOnce) {
  for (int i = 0; i < 20; ++i) {
    add_note("n" + std::to_string(i), "f/" + std::to_string(i) + ".md");
    add_tag("n" + std::to_string(i), "t" + std::to_string(i % 4));
  }
  auto first = db::refresh_statistics_if_missing(pool());
  ASSERT_TRUE(first) << first.error().message();
  // The value tells whether statistics were gathered by this call: true on the first, false on the
  // second, which finds them present.
  EXPECT_TRUE(*first);
  // sqlite_stat1 is the table that ANALYZE fills, and a row naming the index shows that the index
  // was covered.
  EXPECT_NE(scalar("SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'idx_tags_tag'"), "0");
  EXPECT_NE(scalar("SELECT COUNT(*) FROM sqlite_stat1 WHERE idx = 'idx_notes_path'"), "0");
  auto second = db::refresh_statistics_if_missing(pool());
  ASSERT_TRUE(second);
  EXPECT_FALSE(*second);
}

}  // namespace
}  // namespace vantorel_core
