// note_create, note_import and templates_list through the dispatcher on a real vault.
#include <future>
#include <set>
#include <thread>

#include <boost/asio/thread_pool.hpp>

#include "search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Creates, imports and lists notes through the dispatcher, then compares the answers with the
// files in the vault and the rows in the database. Every test starts with an open session, and
// create expects success unless told otherwise. Where expect_indexed is used, the answered path
// must lead to a row with the answered id, so a file alone is not enough. A name that is already
// taken gets a number, and the existing file keeps its bytes.
class NoteCreateTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    open_session();
  }

  nlohmann::ordered_json create(const nlohmann::json& args, bool expect_ok = true) {
    return call("note_create", args.dump(), expect_ok);
  }

  // The created note's row is live at the answered path under the answered id.
  void expect_indexed(const nlohmann::ordered_json& created) {
    ASSERT_TRUE(created.contains("id")) << created;
    EXPECT_FALSE(created["id"].get<std::string>().empty());
    EXPECT_EQ(id_of(created["path"].get<std::string>()), created["id"]);
  }
};

TEST_F(NoteCreateTest, CreateUsesThePathWhenGivenAndTheTitleOtherwise) {
  fs::create_directories(vault_ / "Projects");
  struct Case {
    nlohmann::json args;
    std::string path;
  };
  // The rows run in order on one vault: the first takes "From title.md", so the last two get the
  // numbers 2 and 3. A null, empty or blank path counts as no path.
  const std::vector<Case> cases = {
      {{{"title", "From title"}, {"relativePath", nullptr}}, "From title.md"},
      {{{"title", "Empty path"}, {"relativePath", ""}}, "Empty path.md"},
      {{{"title", "Blank path"}, {"relativePath", " \t "}}, "Blank path.md"},
      {{{"title", "Ignored"}, {"relativePath", "Projects/Given"}}, "Projects/Given.md"},
      {{{"title", "From title"}}, "From title 2.md"},
      {{{"title", "From title"}}, "From title 3.md"},
  };
  for (const auto& c : cases) {
    const auto created = create(c.args);
    EXPECT_EQ(created["path"], c.path) << c.args;
    expect_indexed(created);
    // The title goes into the file name only; the new file has no content.
    EXPECT_EQ(fs::file_size(vault_ / c.path), 0u) << c.path;
  }
}

TEST_F(NoteCreateTest, ConcurrentCreationsOfOneNameEachGetTheirOwnFile) {
  // More workers than the harness has, so that the creations really overlap.
  boost::asio::thread_pool workers(8);
  const vantorel_lib::InvokeServices services{&harness.app, &harness.state, &no_model, workers.get_executor(),
                                              workers.get_executor()};
  constexpr int kCount = 20;
  std::vector<std::future<vantorel_lib::InvokeAnswer>> answers;
  for (int i = 0; i < kCount; ++i) {
    // A promise cannot be copied, and the answer may arrive after this pass of the loop has ended,
    // so the callback shares ownership of it.
    auto promise = std::make_shared<std::promise<vantorel_lib::InvokeAnswer>>();
    answers.push_back(promise->get_future());
    ASSERT_TRUE(vantorel_lib::invoke_handler(services, "note_create", R"({"title":"Race"})",
                                             [promise](vantorel_lib::InvokeAnswer a) { promise->set_value(std::move(a)); }));
  }
  // Sets drop duplicates, so a size of kCount below means that no two answers shared a path or an
  // id.
  std::set<std::string> paths;
  std::set<std::string> ids;
  for (auto& answer : answers) {
    // The time limit turns a lost answer into a failure instead of a hang.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto got = answer.get();
    ASSERT_TRUE(got.ok) << got.json;
    const auto created = nlohmann::json::parse(got.json);
    paths.insert(created["path"].get<std::string>());
    ids.insert(created["id"].get<std::string>());
  }
  workers.join();
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kCount));
  EXPECT_EQ(ids.size(), static_cast<std::size_t>(kCount));
  EXPECT_TRUE(paths.contains("Race.md"));
  // Numbers start at 2, so twenty creations use "Race.md" and then "Race 2.md" up to "Race 20.md".
  EXPECT_TRUE(paths.contains("Race 20.md"));
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL"), std::to_string(kCount));
}

TEST_F(NoteCreateTest, ImportKeepsTheBytesAndNormalisesTheName) {
  fs::create_directories(vault_ / "Projects");
  const auto created = call("note_import",
                            R"({"filename":"Plan.markdown","content":"\ufeffA\r\n","folder":" /Projects/ "})");
  EXPECT_EQ(created["path"], "Projects/Plan.md");
  expect_indexed(created);
  EXPECT_EQ(read_file(vault_ / "Projects/Plan.md"), "\xEF\xBB\xBF" "A\r\n");

  // A taken name is never overwritten, also when it is spelled in another normalisation.
  write_file(vault_ / "Cafe\xCC\x81.md", "decomposed\n");
  const auto cafe = call("note_import", R"({"filename":"Caf\u00e9.md","content":"new","folder":null})");
  EXPECT_EQ(cafe["path"], "Caf\xC3\xA9 2.md");
  EXPECT_EQ(read_file(vault_ / "Cafe\xCC\x81.md"), "decomposed\n");
  const auto again = call("note_import", R"({"filename":"Plan.md","content":"second","folder":"Projects"})");
  EXPECT_EQ(again["path"], "Projects/Plan 2.md");
  EXPECT_EQ(read_file(vault_ / "Projects/Plan.md"), "\xEF\xBB\xBF" "A\r\n");
}

TEST_F(NoteCreateTest, TheLengthLimitAppliesBeforeTheNumber) {
  const std::string at_limit(197, 'n');  // with ".md": 200 characters
  write_file(vault_ / (at_limit + ".md"), "taken");
  const auto numbered = create({{"title", at_limit}});
  // The unnumbered name has 197 + 3 = 200 characters and passes. The " 2" then makes it 202, which
  // is still accepted.
  EXPECT_EQ(numbered["path"], at_limit + " 2.md");

  // One more character gives 198 + 3 = 201, just over the limit.
  const auto refused = create({{"title", at_limit + "n"}}, false);
  EXPECT_EQ(refused["kind"], "InvalidArg");
  EXPECT_NE(refused["message"].get<std::string>().find("path too long (201 chars, max 200)"), std::string::npos);
  EXPECT_FALSE(fs::exists(vault_ / (at_limit + "n.md")));
}

TEST_F(NoteCreateTest, NewNotesNeverLandOutsideTheVaultOrInHiddenFolders) {
  const fs::path outside = temp_home_.make_dir("outside");
  fs::create_symlink(outside, vault_ / "out");
  fs::create_directories(vault_ / ".trash");
  // A folder that is a link out of the vault is refused, not folded into a name at the top.
  const std::vector<nlohmann::ordered_json> refusals = {
      create({{"title", "x"}, {"relativePath", "out/Escape"}}, false),
      call("note_import", R"({"filename":"Escape.md","content":"x","folder":"out"})", false),
  };
  for (const auto& refusal : refusals) {
    EXPECT_EQ(refusal["kind"], "InvalidArg") << refusal;
    EXPECT_EQ(refusal["message"], "path leads outside the vault");
  }
  // These names would appear if the slash in "out/Escape" were dropped and the rest used at the
  // top of the vault.
  EXPECT_FALSE(fs::exists(vault_ / "outEscape.md"));
  EXPECT_FALSE(fs::exists(vault_ / "outEscape.md.md"));
  // A name that would stay hidden from the index is refused.
  EXPECT_EQ(create({{"title", "x"}, {"relativePath", ".trash/Hidden"}}, false)["kind"], "InvalidArg");
  EXPECT_TRUE(fs::is_empty(outside));
  EXPECT_TRUE(fs::is_empty(vault_ / ".trash"));
}

TEST_F(NoteCreateTest, TemplatesAreTheMdFilesOfTheFolderSortedByLowerCaseName) {
  const fs::path folder = vault_ / "templates";
  // Three files qualify: a.MD despite its upper-case extension, B.md with its byte order mark
  // removed, and bad.md, whose invalid UTF-8 gives empty content but keeps its entry. Comparing
  // raw bytes would put B before a.
  write_file(folder / "B.md", "\xEF\xBB\xBF" "bee");
  write_file(folder / "a.MD", "ay");
  write_file(folder / "c.markdown", "no");
  write_file(folder / ".md", "no");
  write_file(folder / "notes.txt", "no");
  write_file(folder / "bad.md", std::string("\xFF", 1));
  fs::create_directories(folder / "dir.md");
  write_file(vault_ / "top.md", "above the template folder");

  const nlohmann::ordered_json expected = nlohmann::ordered_json::parse(
      R"([{"name":"a","content":"ay"},{"name":"B","content":"bee"},{"name":"bad","content":""}])");
  // Once spaces and slashes are trimmed, the first two are empty and fall back to the "templates"
  // folder. They do not mean the vault's top, or top.md would be listed.
  for (const std::string folder_arg : {" / ", "", "templates", " /templates/ "}) {
    EXPECT_EQ(call("templates_list", nlohmann::json{{"folder", folder_arg}}.dump()), expected) << folder_arg;
  }

  const fs::path outside = temp_home_.make_dir("outside");
  write_file(outside / "t.md", "outside");
  fs::create_symlink(outside, vault_ / "linked");
  // None of these is an error: parent paths, a missing folder, a link out of the vault, a hidden
  // folder and a plain file all give an empty list.
  for (const std::string folder_arg : {"../..", "..", "missing", "linked", ".obsidian", "top.md"}) {
    EXPECT_EQ(call("templates_list", nlohmann::json{{"folder", folder_arg}}.dump()), nlohmann::ordered_json::array())
        << folder_arg;
  }
}

}  // namespace
