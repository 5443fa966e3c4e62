// list_notes, list_tags and list_folders on indexed vaults: filters, orders, paging,
// and what locks hide.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "read_tools_fixture.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {
namespace {

using testing::VaultToolsTest;

class ListNotesTest : public VaultToolsTest {
 protected:
  // Checks on each call that count is the length of the returned page, not a total. The paths keep
  // the order of the answer, so comparing them also checks the sorting.
  std::vector<std::string> listed(const Json& arguments) {
    const Json answer = call("list_notes", arguments);
    EXPECT_EQ(answer["count"], answer["notes"].size());
    return paths(answer["notes"]);
  }
};

// The 510 rows run from n000.md to n509.md with created_at = i and updated_at = 1000 - i. So
// n509.md is both the newest by creation (509) and the oldest by update (491), which lets the
// first path of a page reveal the order used.
TEST_F(ListNotesTest, PagesInPathOrderWithClampedLimits) {
  // Rows only: list_notes reads nothing but the index.
  exec(R"(WITH RECURSIVE seq(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM seq WHERE i < 509)
          INSERT INTO notes (id, path, content_hash, created_at, updated_at)
          SELECT printf('id%03d', i), printf('n%03d.md', i), 'h', i, 1000 - i FROM seq)");

  const Json answer = call("list_notes");
  std::vector<std::string> keys;
  for (const auto& item : answer.items()) keys.push_back(item.key());
  // Sorted keys would put count first, so this fixes the order in which the answer is built.
  EXPECT_EQ(keys, (std::vector<std::string>{"notes", "count"}));
  // With no limit given, a page holds 100 of the 510 rows.
  EXPECT_EQ(answer["count"], 100);
  EXPECT_EQ(answer["notes"][0]["path"], "n000.md");
  EXPECT_FALSE(answer["notes"][0].contains("snippet"));

  struct Case {
    Json arguments;
    std::size_t count;
    const char* first;
  };
  // Limits are pulled into 1 to 500 rather than refused: 0 gives 1 row and 1000 gives 500. Offset
  // 507 leaves rows 507, 508 and 509; offset 510 is past the end and gives an empty page, not an
  // error. Order names match in either case.
  const Case cases[] = {
      {{{"limit", 0}}, 1, "n000.md"},
      {{{"limit", 1000}}, 500, "n000.md"},
      {{{"limit", 5}, {"offset", 507}}, 3, "n507.md"},
      {{{"offset", 510}}, 0, nullptr},
      {{{"sort", "UPDATED_ASC"}, {"limit", 2}}, 2, "n509.md"},
      {{{"sort", "created_desc"}, {"limit", 2}}, 2, "n509.md"},
      {{{"sort", "title"}, {"limit", 2}}, 2, "n000.md"},  // not an order of this tool: by path
  };
  for (const auto& c : cases) {
    const auto page = listed(c.arguments);
    // Must stop the test on a wrong size, since front() on an empty page is undefined.
    ASSERT_EQ(page.size(), c.count) << c.arguments;
    if (c.first != nullptr) {
      EXPECT_EQ(page.front(), c.first) << c.arguments;
    }
  }
}

TEST_F(ListNotesTest, FoldersDatesAndLocks) {
  for (const char* path : {"Projects/a.md", "projects/b.md", "Projects/deep/c.md", "ProjectsX/d.md", "100%/e.md",
                           "100x/f.md", "top.md"}) {
    write(path, "text\n");
  }
  scan();
  const std::int64_t day = *parse_iso_to_ms("2026-05-26");
  // Every note is first put on the last millisecond before 2026-05-26, for both dates. The next
  // two statements then move top.md and Projects/a.md to 23:00 on that day, so a bound read as
  // midnight would miss them.
  exec("UPDATE notes SET updated_at = " + std::to_string(day - 1) + ", created_at = " + std::to_string(day - 1));
  exec("UPDATE notes SET updated_at = " + std::to_string(day + 23 * 3600 * 1000) + " WHERE path = 'top.md'");
  exec("UPDATE notes SET updated_at = " + std::to_string(day + 23 * 3600 * 1000) + " WHERE path = 'Projects/a.md'");

  // Folder names match without regard to case, but ProjectsX is left out because a whole path
  // segment must match. The order of paths is by bytes, so capital P comes before small p.
  const std::vector<std::string> projects = {"Projects/a.md", "Projects/deep/c.md", "projects/b.md"};
  struct Case {
    Json arguments;
    std::vector<std::string> expected;
  };
  // Slashes and blanks around a folder are dropped. The % in "100%" is taken literally; as an SQL
  // wildcard it would bring in 100x/f.md as well. With updated_desc, Projects/a.md is newest and
  // the other two share a time, so they fall back to path order.
  const Case cases[] = {
      {{{"folder", "/Projects/"}}, projects},
      {{{"folder", " Projects "}}, projects},
      {{{"folder", "projects"}}, projects},
      {{{"folder", "100%"}}, {"100%/e.md"}},
      {{{"updated_since", "yesterday"}, {"folder", "Projects/deep"}}, {"Projects/deep/c.md"}},
      // The whole local day of a plain upper bound is included.
      {{{"updated_since", "2026-05-26"}, {"updated_until", "2026-05-26"}}, {"Projects/a.md", "top.md"}},
      {{{"updated_until", "2026-05-25"}, {"folder", "Projects"}}, {"Projects/deep/c.md", "projects/b.md"}},
      {{{"created_until", "2026-05-25"}, {"folder", "100x"}}, {"100x/f.md"}},
      {{{"created_since", "2026-05-26"}}, {}},
      {{{"sort", "updated_desc"}, {"folder", "Projects"}}, {"Projects/a.md", "Projects/deep/c.md", "projects/b.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(listed(c.arguments), c.expected) << c.arguments;

  // The page is cut before locked notes are removed from it.
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("Projects/a.md"), true));
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "100%", true));
  // The first three paths are 100%/e.md, 100x/f.md and Projects/a.md. The first is hidden by its
  // folder's lock and the third by its own, which leaves one. A page shorter than its limit
  // therefore does not mean that the list has ended.
  EXPECT_EQ(listed({{"limit", 3}}), (std::vector<std::string>{"100x/f.md"}));
  EXPECT_EQ(listed(Json::object()),
            (std::vector<std::string>{"100x/f.md", "Projects/deep/c.md", "ProjectsX/d.md", "projects/b.md", "top.md"}));
}

TEST_F(VaultToolsTest, ListTagsCountsUnlockedLiveNotes) {
  EXPECT_EQ(to_wire(call("list_tags")), R"({"count":0,"tags":[]})");

  write("a1.md", "#a #c\n");
  write("a2.md", "#a #c\n");
  write("a3.md", "#a #c #Secret\n");
  write("b1.md", "#b #c\n");
  write("b2.md", "#b #c\n");
  write("b3.md", "#b\n");
  write("x.md", "#c #b\n");
  write("gone.md", "#a #b #c #gone\n");
  scan();
  // Marks the row as deleted while its file stays in place. It has to follow the scan, which
  // creates the row.
  exec("UPDATE notes SET deleted_at = 1 WHERE path = 'gone.md'");
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("x.md"), true));
  // With x.md locked and gone.md deleted, c is left on a1, a2, a3, b1 and b2, which makes 5. Tags
  // go by falling count and then by name, so a precedes b at 3 each. The outer count is the number
  // of tags, and the case of Secret is kept.
  EXPECT_EQ(to_wire(call("list_tags")),
            R"({"count":4,"tags":[{"tag":"c","count":5},{"tag":"a","count":3},{"tag":"b","count":3},)"
            R"({"tag":"Secret","count":1}]})");

  // A tag used only by locked notes is not shown.
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("a3.md"), true));
  // Without a3.md, c falls to 4 and a to 2, so b now comes before a.
  EXPECT_EQ(to_wire(call("list_tags")),
            R"({"count":3,"tags":[{"tag":"c","count":4},{"tag":"b","count":3},{"tag":"a","count":2}]})");
}

TEST_F(VaultToolsTest, ListFoldersCountsNotesBelowVisibleFolders) {
  write("a/one.md", "x\n");
  write("a/b/two.md", "x\n");
  write("a/b/c/three.md", "x\n");
  write("a b/four.md", "x\n");
  write("secret/five.md", "x\n");
  write("secret/inner/six.md", "x\n");
  write("top.md", "x\n");
  write(".obsidian/app.json", "{}");
  write(".trash/id.md", "x\n");
  // No note lies in these two folders, so they can be listed only from the directory tree, with a
  // count of 0.
  std::filesystem::create_directories(vault_ / "empty" / "nested");
  std::filesystem::create_directories(vault_ / "a" / ".hidden" / "deep");
  // A link to a folder is not followed or listed; otherwise the notes of a would show up twice.
  std::filesystem::create_directory_symlink(vault_ / "a", vault_ / "link");
  scan();
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "secret", true));
  // A note's own lock does not lower the counts: two.md is still counted in both a and a/b. A
  // locked folder, by contrast, disappears with everything below it.
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("a/b/two.md"), true));

  // Counts include subfolders: a holds one.md, two.md and three.md, a/b the last two. The space in
  // "a b" sorts before the slash in "a/b". The vault root has no entry, so top.md is counted
  // nowhere.
  EXPECT_EQ(to_wire(call("list_folders")),
            R"({"folders":[{"path":"a","note_count":3},{"path":"a b","note_count":1},)"
            R"({"path":"a/b","note_count":2},{"path":"a/b/c","note_count":1},)"
            R"({"path":"empty","note_count":0},{"path":"empty/nested","note_count":0}]})");
}

TEST_F(VaultToolsTest, ListingFailuresNameTheirStep) {
  write("a/one.md", "#t\n");
  scan();
  // Without this table the locks cannot be read. Each tool must then fail, because answering as if
  // nothing were locked would show hidden notes.
  exec("DROP TABLE folder_locks");
  struct Case {
    const char* tool;
    const char* prefix;
  };
  for (const Case c : {Case{"list_notes", "locked_note_ids: sqlite error: "},
                       Case{"list_tags", "locked_note_ids: sqlite error: "},
                       Case{"list_folders", "lock list: sqlite error: "}}) {
    const McpError error = call_error(c.tool);
    EXPECT_EQ(error.code, -32603) << c.tool;
    // Just the start is compared, as the rest is SQLite's own wording.
    EXPECT_TRUE(error.message.starts_with(c.prefix)) << error.message;
  }
}

}  // namespace
}  // namespace vantorel_mcp::server
