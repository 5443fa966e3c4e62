// The note lists through the dispatcher, on a scanned vault folder and its database.
#include <gtest/gtest.h>

#include <set>

#include "search_fixture.hpp"
#include "vantorel_query/query.hpp"

namespace {

using json = nlohmann::ordered_json;
using Paths = std::vector<std::string>;

class NoteListsTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    write_note("a.md", "---\ntags: [beta, alpha]\n---\n# Apple\n\nSee [[b]] and ![[b]], then [[c]].\n");
    write_note("b.md", "---\ntags: [alpha]\n---\n# banana\n\nTwo words, then more words here.\n");
    write_note("sub/c.md", "# Cherry\n\nBack to [[b]] and [[b]].\n");
    write_note("gone.md", "---\ntags: [alpha, Gone]\n---\n# Gone\n\nTo [[b]].\n");
    scan();
    trash("gone.md");
    // a newest; b and sub/c updated at the same instant, so the path decides.
    run("UPDATE notes SET updated_at = 300, created_at = 10, word_count = 5 WHERE path = 'a.md'");
    run("UPDATE notes SET updated_at = 200, created_at = 30, word_count = 9, starred = 1 WHERE path = 'b.md'");
    run("UPDATE notes SET updated_at = 200, created_at = 20, word_count = 7 WHERE path = 'sub/c.md'");
  }

  // As the trash does it: the file moves into ".trash" under the note's id.
  void trash(const std::string& path) const {
    const std::string id = id_of(path);
    std::filesystem::create_directories(vault_ / ".trash");
    std::filesystem::rename(vault_ / path, vault_ / ".trash" / (id + ".md"));
    run("UPDATE notes SET deleted_at = 1 WHERE id = ?", id);
  }

  json list(const char* sort, int limit, int offset, bool expect_ok = true) {
    return call("notes_list", json{{"sort", sort}, {"limit", limit}, {"offset", offset}}.dump(), expect_ok);
  }
  json query(const std::string& text, bool expect_ok = true) {
    return call("query_notes", json{{"query", text}}.dump(), expect_ok);
  }
  static Paths paths(const json& summaries) {
    Paths out;
    for (const auto& s : summaries) out.push_back(s["path"]);
    return out;
  }
};

TEST_F(NoteListsTest, EveryListNeedsAnOpenVault) {
  for (const auto& [command, args] : std::vector<std::pair<const char*, json>>{
           {"notes_list", {{"sort", "UpdatedDesc"}, {"limit", 0}, {"offset", 0}}},
           {"query_notes", {{"query", "tag:alpha"}}},
           {"notes_paths", json::object()},
           {"vault_tags", json::object()},
           {"note_backlinks", {{"id", "x"}}},
           {"vault_folders", json::object()}}) {
    EXPECT_EQ(call(command, args.dump(), false),
              (json{{"kind", "NoVault"}, {"message", "no vault is currently open"}, {"retriable", false}}))
        << command;
  }
}

TEST_F(NoteListsTest, NotesListGivesEveryLiveNoteAsASummary) {
  open_session();
  const json all = list("UpdatedDesc", 0, 0);
  ASSERT_EQ(paths(all), (Paths{"a.md", "b.md", "sub/c.md"}));
  const json& b = all[1];
  std::vector<std::string> keys;
  for (const auto& [key, value] : b.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"id", "path", "title", "excerpt", "tags", "updated_at", "created_at",
                                            "word_count", "backlink_count", "cover_url", "starred"}));
  EXPECT_EQ(b["id"], id_of("b.md"));
  EXPECT_EQ(b["title"], scalar("SELECT title FROM notes WHERE path = 'b.md'"));
  EXPECT_EQ(b["excerpt"], scalar("SELECT excerpt FROM notes WHERE path = 'b.md'"));
  EXPECT_EQ(b["tags"], json({"alpha"}));
  EXPECT_EQ(b["updated_at"], 200);
  EXPECT_EQ(b["created_at"], 30);
  EXPECT_EQ(b["word_count"], 9);
  // Every link row that resolves to the note: a's link and embed, sub/c's repeated link
  // (one row), and the trashed note's link, whose row stays.
  EXPECT_EQ(b["backlink_count"], 4);
  EXPECT_EQ(b["cover_url"], nullptr);
  EXPECT_EQ(b["starred"], true);
  EXPECT_EQ(all[0]["tags"], json({"alpha", "beta"}));
  EXPECT_EQ(all[0]["starred"], false);

  // Negative numbers count as 0; the empty query lists the same notes in the same order.
  EXPECT_EQ(list("UpdatedDesc", -5, 0), all);
  EXPECT_EQ(list("UpdatedDesc", 0, -3), all);
  EXPECT_EQ(query(""), all);
  EXPECT_EQ(query("  \t "), all);
}

TEST_F(NoteListsTest, NotesListPagesInEachOrder) {
  open_session();
  // Titles equal but for letter case sort as one; the path decides.
  run("UPDATE notes SET title = 'zed' WHERE path = 'b.md'");
  run("UPDATE notes SET title = 'Zed' WHERE path = 'sub/c.md'");
  const struct {
    const char* sort;
    int limit;
    int offset;
    Paths expected;
  } cases[] = {
      {"UpdatedDesc", 1, 1, {"b.md"}},
      {"UpdatedDesc", 5, 2, {"sub/c.md"}},
      {"UpdatedDesc", 0, 3, {}},
      {"UpdatedDesc", 0, 1, {"b.md", "sub/c.md"}},
      {"CreatedDesc", 0, 0, {"b.md", "sub/c.md", "a.md"}},
      {"TitleAsc", 0, 0, {"a.md", "b.md", "sub/c.md"}},
      {"WordCountDesc", 2, 0, {"b.md", "sub/c.md"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths(list(c.sort, c.limit, c.offset)), c.expected) << c.sort << " " << c.limit << " " << c.offset;
  }
  const json unknown = call("notes_list", R"({"sort":"PathAsc","limit":0,"offset":0})", false);
  EXPECT_TRUE(unknown.is_string()) << unknown;  // refused by the argument decoding, before the body
}

TEST_F(NoteListsTest, QueryNotesFiltersSortsAndCutsInMemory) {
  // A query that does not parse is reported as such before the missing vault.
  const json syntax = query("sort:bogus", false);
  const auto parsed = vantorel_query::Query::parse("sort:bogus");
  ASSERT_FALSE(parsed);
  EXPECT_EQ(syntax, (json{{"kind", "QuerySyntax"}, {"message", parsed.error()}, {"retriable", false}}));

  open_session();
  EXPECT_EQ(query("sort:bogus", false)["kind"], "QuerySyntax");
  const struct {
    const char* text;
    Paths expected;
  } cases[] = {
      {"tag:alpha", {"a.md", "b.md"}},
      {"tag:alpha sort:title", {"a.md", "b.md"}},
      {"sort:-words", {"b.md", "sub/c.md", "a.md"}},
      {"sort:created limit:2", {"a.md", "sub/c.md"}},
      {"folder:sub", {"sub/c.md"}},
      {"links>2", {"b.md"}},
      {"limit:0", {}},
      {"tag:gone", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(paths(query(c.text)), c.expected) << c.text;
  // The records are the list's own.
  EXPECT_EQ(query("folder:sub")[0], list("UpdatedDesc", 0, 0)[2]);
}

TEST_F(NoteListsTest, PathsAndTagsCoverLiveNotesOnly) {
  write_note("d.md", "---\ntags: [Zeta, beta]\n---\n# D\n");
  write_note("e.md", "---\ntags: [zeta]\n---\n# E\n");
  scan();
  run("UPDATE notes SET title = NULL WHERE path = 'sub/c.md'");
  open_session();
  const json slugs = call("notes_paths");
  ASSERT_EQ(slugs.size(), 5u);
  EXPECT_EQ(slugs[0], (json{{"id", id_of("a.md")}, {"path", "a.md"}, {"title", scalar("SELECT title FROM notes WHERE path = 'a.md'")}}));
  EXPECT_EQ(paths(slugs), (Paths{"a.md", "b.md", "d.md", "e.md", "sub/c.md"}));
  EXPECT_EQ(slugs[4]["title"], "");

  // Most used first; equal counts alphabetical without regard to letter case; the
  // trashed note's tags count for nothing.
  json tags = call("vault_tags");
  ASSERT_EQ(tags.size(), 4u);
  EXPECT_EQ(json(std::vector<json>(tags.begin(), tags.begin() + 2)),
            json::parse(R"([{"tag":"alpha","count":2},{"tag":"beta","count":2}])"));
  // Tags that differ only in letter case are separate; between them the database decides.
  EXPECT_EQ(tags[2]["count"], 1);
  EXPECT_EQ(tags[3]["count"], 1);
  EXPECT_EQ(std::set<std::string>({tags[2]["tag"], tags[3]["tag"]}), (std::set<std::string>{"Zeta", "zeta"}));
}

TEST_F(NoteListsTest, BacklinksListEachLiveSourceOnce) {
  write_note("self.md", "# Self\n\nMe: [[self]]. And [[missing]].\n");
  scan();
  run("UPDATE notes SET updated_at = 400 WHERE path = 'self.md'");
  open_session();
  const json to_b = call("note_backlinks", json{{"id", id_of("b.md")}}.dump());
  // a links twice and c twice: each once; the trashed source is absent.
  EXPECT_EQ(paths(to_b), (Paths{"a.md", "sub/c.md"}));
  for (const auto& s : to_b) {
    EXPECT_EQ(s["backlink_count"], 0);
    EXPECT_EQ(s["starred"], false);
  }
  EXPECT_EQ(to_b[0]["tags"], json({"alpha", "beta"}));
  EXPECT_EQ(paths(call("note_backlinks", json{{"id", id_of("self.md")}}.dump())), Paths{"self.md"});
  EXPECT_EQ(call("note_backlinks", json{{"id", id_of("a.md")}}.dump()), json::array());
  EXPECT_EQ(call("note_backlinks", json{{"id", "no-such-note"}}.dump()), json::array());
}

TEST_F(NoteListsTest, AVaultWithoutNotesGivesEmptyLists) {
  run("UPDATE notes SET deleted_at = 1");
  open_session();
  EXPECT_EQ(list("UpdatedDesc", 0, 0), json::array());
  EXPECT_EQ(query(""), json::array());
  EXPECT_EQ(call("notes_paths"), json::array());
  EXPECT_EQ(call("vault_tags"), json::array());
}

}  // namespace
