// resolve_note, note_links and related_notes on indexed vaults.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "read_tools_fixture.hpp"
#include "vantorel_core/lock.hpp"

namespace vantorel_mcp::server {
namespace {

using testing::VaultToolsTest;

// Builds a small vault in which one name can hit several notes by different rules: path, file
// name, title, id and alias. Files are written and scanned first, and titles are then overwritten
// in the database to force the collisions. Every test starts from this state and may add locks on
// top.
class ResolveNoteTest : public VaultToolsTest {
 protected:
  void SetUp() override {
    VaultToolsTest::SetUp();
    // The two names that differ only in case, NOTES.md and Notes.md, sit in different folders, so
    // the vault can also be created on a file system that ignores case.
    for (const char* path : {"Projects/Plan.md", "Plan.md", "P.md", "zz/Project.md", "a/NOTES.md", "Notes.md",
                             "Other.md", "a/b/Note.md", "a/10x.md", "long.markdown"}) {
      write(path, "text\n");
    }
    write("fm.md", "---\nid: fm-1\naliases: [Nick Name]\n---\ntext\n");
    scan();
    // These updates find their rows by path, so they must follow the scan; before it they would
    // match nothing and still succeed. Retitling Notes.md also keeps the lower-case query "notes"
    // from finding it by title.
    exec("UPDATE notes SET title = 'Project' WHERE path = 'P.md';"
         "UPDATE notes SET title = 'Other' WHERE path = 'Notes.md';"
         "UPDATE notes SET title = NULL WHERE path IN ('a/b/Note.md', 'long.markdown');"
         "UPDATE notes SET title = '' WHERE path = 'a/10x.md';");
  }

  // Returns the candidate paths in answer order, after checking that "path" repeats the first
  // candidate and that "ambiguous" is set exactly when there are several. Use it only for names
  // that resolve, because it reads candidate 0.
  std::vector<std::string> resolved(const std::string& name) {
    const Json answer = call("resolve_note", {{"name", name}});
    EXPECT_EQ(answer["path"], answer["candidates"][0]["path"]);
    EXPECT_EQ(answer["ambiguous"], answer["candidates"].size() > 1);
    return paths(answer["candidates"]);
  }
};

TEST_F(ResolveNoteTest, NamesResolveByEveryRuleShortestPathFirst) {
  struct Case {
    const char* name;
    std::vector<std::string> expected;
  };
  // For example, "[[Projects/Plan#Goals|the plan]]" loses its brackets, the text from "|" and the
  // heading, which leaves "Projects/Plan". "Other" matches two paths of eight characters, so the
  // tie is settled by path and Notes.md comes first.
  const Case cases[] = {
      {"[[Projects/Plan#Goals|the plan]]", {"Projects/Plan.md"}},
      {"[[[[Projects/Plan^block]]]]", {"Projects/Plan.md"}},
      {"  /Plan.md ", {"Plan.md"}},
      {"Plan", {"Plan.md", "Projects/Plan.md"}},
      {"Project", {"P.md", "zz/Project.md"}},  // a title and a file name
      {"Other", {"Notes.md", "Other.md"}},     // by path length, then path, whatever the rule
      {"notes", {"a/NOTES.md"}},               // the file-name rule ignores ASCII case, the path rules do not
      {"Notes", {"Notes.md", "a/NOTES.md"}},
      {"b/Note", {"a/b/Note.md"}},
      {"fm-1", {"fm.md"}},
      {"NICK NAME", {"fm.md"}},
      {"long", {"long.markdown"}},
      {"10x", {"a/10x.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(resolved(c.name), c.expected) << c.name;

  // Comparing the whole text also pins the order of the keys and rules out extra fields.
  EXPECT_EQ(to_wire(call("resolve_note", {{"name", "Project"}})),
            R"({"path":"P.md","ambiguous":true,"candidates":[{"path":"P.md","title":"Project"},)"
            R"({"path":"zz/Project.md","title":"Project"}]})");
  // A NULL title shows the file name (".md" cut, ".markdown" kept); an empty one stays empty.
  EXPECT_EQ(to_wire(call("resolve_note", {{"name", "b/Note"}})),
            R"({"path":"a/b/Note.md","ambiguous":false,"candidates":[{"path":"a/b/Note.md","title":"Note"}]})");
  EXPECT_EQ(call("resolve_note", {{"name", "long"}})["candidates"][0]["title"], "long.markdown");
  EXPECT_EQ(call("resolve_note", {{"name", "10x"}})["candidates"][0]["title"], "");
}

TEST_F(ResolveNoteTest, EmptyUnmatchedAndLockedNamesFail) {
  // Nothing is left of these names once brackets, blanks, slashes and the part from "#", "^" or
  // "|" are removed, so the error is about an empty name and not about a missing note.
  for (const char* name : {"[[]]", "#x", "|x", "  ", "^b", "/"}) {
    const McpError error = call_error("resolve_note", {{"name", name}});
    EXPECT_EQ(error.code, -32602);
    EXPECT_EQ(error.message, "name must not be empty") << name;
  }
  // LIKE wildcards in the name are literal.
  for (const char* name : {"10_", "1%", "nothing"}) {
    // As wildcards, "10_" and "1%" would both match the "10x" of a/10x.md.
    const McpError error = call_error("resolve_note", {{"name", name}});
    EXPECT_EQ(error.code, -32602);
    EXPECT_EQ(error.message, std::string("no note matches \"") + name +
                                 "\" \xE2\x80\x94 use search_notes to find it by content");
  }
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("P.md"), true));
  // The helper also checks "ambiguous" here: with P.md locked, one candidate remains and the name
  // no longer counts as ambiguous.
  EXPECT_EQ(resolved("Project"), std::vector<std::string>{"zz/Project.md"});
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "zz", true));
  // With both matches locked, the message is the same as for an unknown name, so it does not
  // reveal that locked notes exist.
  EXPECT_EQ(call_error("resolve_note", {{"name", "Project"}}).message,
            "no note matches \"Project\" \xE2\x80\x94 use search_notes to find it by content");
}

TEST_F(VaultToolsTest, ResolveNoteCapsCandidatesBeforeLeavingLockedOnesOut) {
  for (int i = 0; i < 25; ++i) write("d/" + std::to_string(10 + i) + ".md", "text\n");
  scan();
  exec("UPDATE notes SET title = 'Daily'");
  EXPECT_EQ(call("resolve_note", {{"name", "daily"}})["candidates"].size(), 20u);
  // All paths have equal length, so the 20 candidates kept are d/10.md to d/29.md. The three
  // locked ones lie inside that range, d/29.md at its very end, and d/30.md to d/34.md do not move
  // up: 20 - 3 = 17.
  for (const char* path : {"d/10.md", "d/15.md", "d/29.md"}) {
    ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of(path), true));
  }
  EXPECT_EQ(call("resolve_note", {{"name", "Daily"}})["candidates"].size(), 17u);
}

TEST_F(VaultToolsTest, NoteLinksListsUnlockedBacklinksAndEveryOutgoingLink) {
  // The three references to B come back as two entries, so the seven links written here give an
  // outgoing count of 6.
  write("A.md", "[[missing]] [[trashed]] [[locked]] [[B]] ![[B]] [[B]] [[C|see c]]\n");
  write("B.md", "b\n");
  // C.md refers to A twice but counts as one backlink.
  write("C.md", "[[A]] ![[A]]\n");
  write("L.md", "[[A]]\n");
  write("trashed.md", "[[A]]\n");
  write("locked.md", "x\n");
  scan();
  exec("UPDATE notes SET deleted_at = 1 WHERE path = 'trashed.md'");
  exec("UPDATE notes SET title = NULL WHERE path = 'C.md'");
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("L.md"), true));
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("locked.md"), true));

  // The path is echoed with its leading space although the note is found without it. Outgoing
  // links come sorted by text, not in the order written, and locked or trashed targets look just
  // like a missing one: no path, no title.
  EXPECT_EQ(to_wire(call("note_links", {{"path", " A.md"}})),
            R"({"path":" A.md","backlink_count":1,"backlinks":[{"path":"C.md","title":"C"}],"outgoing_count":6,)"
            R"("outgoing":[{"text":"B","path":"B.md","title":"B","resolved":true},)"
            R"({"text":"B","path":"B.md","title":"B","resolved":true},)"
            R"({"text":"C","path":"C.md","title":"C","resolved":true},)"
            R"({"text":"locked","resolved":false},{"text":"missing","resolved":false},)"
            R"({"text":"trashed","resolved":false}]})");

  McpError error = call_error("note_links", {{"path", "L.md"}});
  EXPECT_EQ(error.code, -32602);
  EXPECT_EQ(error.message, "locked: 'L.md' is locked (this note is not accessible from MCP)");
  error = call_error("note_links", {{"path", "nope.md"}});
  EXPECT_EQ(error.code, -32602);
  EXPECT_TRUE(error.message.starts_with("not found: nope.md \xE2\x80\x94 use search_notes")) << error.message;
}

// Related notes from injected 4-dimensional vectors, one chunk per note: each note's
// centroid is its chunk's vector.
class RelatedNotesToolTest : public VaultToolsTest {
 protected:
  void SetUp() override {
    VaultToolsTest::SetUp();
    write("target.md", "target text\n");
    write("twin.md", "twin text\n");
    // Numbering from 100 keeps name order equal to order of similarity.
    for (int i = 0; i < 25; ++i) write("near/n" + std::to_string(100 + i) + ".md", "near " + std::to_string(i) + "\n");
    write("mid.md", "mid\n");
    write("far.md", "far away\n");
    write("bare.md", "no vector\n");
    scan();
    set_note_vector("target.md", {1, 0, 0, 0});
    set_note_vector("twin.md", {1, 0, 0, 0});
    for (int i = 0; i < 25; ++i) {
      // The cosine with the target is 1/sqrt(1 + y²): about 0.995 for n100 and, at y = 2.5, about
      // 0.371 for n124. All 25 therefore stay above the default threshold of 0.35.
      set_note_vector("near/n" + std::to_string(100 + i) + ".md", {1, 0.1f * static_cast<float>(i + 1), 0, 0});
    }
    set_note_vector("mid.md", {0.3f, 0, 0.9539392f, 0});  // cosine 0.3 with the target
    set_note_vector("far.md", {0, 0, 0, 1});              // cosine 0
  }

  // Checks that the path is echoed exactly as passed and that "count" equals the list's length;
  // the arguments must contain "path".
  std::vector<std::string> related(const Json& arguments) {
    const Json answer = call("related_notes", arguments);
    EXPECT_EQ(answer["path"], arguments["path"]);
    EXPECT_EQ(answer["count"], answer["related"].size());
    return paths(answer["related"]);
  }
};

TEST_F(RelatedNotesToolTest, ClosestNotesFirstWithoutTheNoteItself) {
  const Json answer = call("related_notes", {{"path", "target.md"}});
  ASSERT_EQ(answer["count"], 5);
  // The twin has the very same centroid; the note itself is never listed.
  EXPECT_EQ(paths(answer["related"]),
            (std::vector<std::string>{"twin.md", "near/n100.md", "near/n101.md", "near/n102.md", "near/n103.md"}));
  EXPECT_EQ(answer["related"][0]["similarity"], 1.0);
  // The rounded value is a float widened to double, so comparing with the double literal 0.995
  // would fail.
  EXPECT_EQ(answer["related"][1]["similarity"], static_cast<double>(0.995f));  // 0.99504 to three decimals

  // The limit is clamped to 1..20; 26 notes pass the threshold here, so the upper bound really
  // cuts.
  EXPECT_EQ(related({{"path", "target.md"}, {"limit", 0}}).size(), 1u);
  EXPECT_EQ(related({{"path", "target.md"}, {"limit", 100}}).size(), 20u);
  // Locked notes are left out before the limit applies.
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("twin.md"), true));
  // Still five results: n104 fills the place of the locked twin, unlike in resolve_note, where
  // locked candidates leave a gap.
  EXPECT_EQ(related({{"path", "/target.md"}}),
            (std::vector<std::string>{"near/n100.md", "near/n101.md", "near/n102.md", "near/n103.md", "near/n104.md"}));

  // No embeddings, no note, or a failing computation: an empty list, not an error.
  EXPECT_EQ(to_wire(call("related_notes", {{"path", "bare.md"}})), R"({"path":"bare.md","count":0,"related":[]})");
  EXPECT_EQ(related({{"path", "nothing/here.md"}}).size(), 0u);
  const McpError error = call_error("related_notes", {{"path", "twin.md"}});
  EXPECT_EQ(error.message, "locked: 'twin.md' is locked (this note is not accessible from MCP)");
}

TEST_F(RelatedNotesToolTest, TheVaultThresholdDecidesWhatIsRelated) {
  // These locks leave only mid.md (0.3) and far.md (0) as possible results.
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "near", true));
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("twin.md"), true));
  struct Case {
    const char* threshold;  // nullptr: not set
    std::vector<std::string> expected;
  };
  // far.md at threshold "0" shows that the bound is inclusive. "abc" finds nothing, so unreadable
  // text is not taken as 0, which would list both notes.
  const Case cases[] = {
      {nullptr, {}},             // 0.35
      {"0.2", {"mid.md"}},
      {"1.5", {}},               // outside 0..1: 0.35
      {"abc", {}},
      {"0", {"mid.md", "far.md"}},
  };
  for (const auto& c : cases) {
    // Removes the previous case's row, so that the unset case really has none and each insert adds
    // the only one.
    exec("DELETE FROM app_meta WHERE key = 'semantic_threshold'");
    if (c.threshold != nullptr) {
      exec(std::string("INSERT INTO app_meta (key, value, updated_at) VALUES ('semantic_threshold', '") + c.threshold +
           "', 0)");
    }
    EXPECT_EQ(related({{"path", "target.md"}, {"limit", 20}}), c.expected) << (c.threshold ? c.threshold : "unset");
  }
}

}  // namespace
}  // namespace vantorel_mcp::server
