// Tests of the helpers shared by the desktop commands: reachable vault, paths, unique names
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace {

namespace fs = std::filesystem;
using namespace vantorel_lib;
using vantorel_testing::write_file;

// Checks the helpers that desktop commands share: reaching the open vault, limiting path lengths
// and finding a free name. open_session() places a session over the fixture's vault and database
// pool into state; until then there is none, which the first test relies on. The path helpers take
// a folder or a plain string and need no session.
class CommandHelpersTest : public vantorel_testing::VaultDbTest {
 protected:
  state::AppState state;
  void open_session() {
    state.session = std::make_shared<state::VaultSession>(vault_, workspace_dir_, pool());
  }
};

TEST_F(CommandHelpersTest, WithoutAVaultNothingIsReachable) {
  const auto handles = commands::session_handles(state);
  ASSERT_FALSE(handles);
  EXPECT_EQ(ipc_error::to_invoke_error(handles.error()).json,
            R"({"kind":"NoVault","message":"no vault is currently open","retriable":false})");
  commands::mark_path_written(state, "a.md");  // records nothing, fails nothing
  EXPECT_TRUE(commands::session_image_basenames(state).empty());
}

TEST_F(CommandHelpersTest, HandlesWritesAndImageNamesOfTheOpenVault) {
  open_session();
  const auto handles = commands::session_handles(state);
  ASSERT_TRUE(handles);
  EXPECT_EQ(handles->root, vault_);
  EXPECT_EQ(handles->pool.database_path(), pool().database_path());

  auto& writes = *state.session->recent_writes;
  commands::mark_path_written(state, "notes/a.md");
  const auto first = writes.paths.at("notes/a.md");
  commands::mark_path_written(state, "notes/a.md");
  EXPECT_EQ(writes.paths.size(), 1u);
  // The second write keeps the single entry and may only move its time forward. Equal is allowed,
  // since both calls can fall within one clock tick.
  EXPECT_GE(writes.paths.at("notes/a.md"), first);

  // Entered by hand, with no such file made in the vault, so the answer comes from the session's
  // map and not from a scan.
  state.session->image_names->names = {{"cat.png", "img/Cat.png"}};
  EXPECT_EQ(commands::session_image_basenames(state), (std::map<std::string, std::string>{{"cat.png", "img/Cat.png"}}));
}

TEST(PathLengthTest, CountsCharactersNotBytes) {
  // 200 characters is the longest path accepted; 201 is refused further down.
  EXPECT_TRUE(commands::validate_path_length(std::string(200, 'a')));
  std::string japanese;
  for (int i = 0; i < 150; ++i) japanese += "あ";
  EXPECT_EQ(japanese.size(), 450u);
  // The character takes 3 bytes in UTF-8, so 150 of them make 450. The cut at 255 falls after 85
  // whole characters and leaves names of 255 and 195 bytes. With the slash the path has 151
  // characters, so both limits are kept.
  EXPECT_TRUE(commands::validate_path_length(japanese.substr(0, 255) + "/" + japanese.substr(255)));
  // 150 characters pass the count but make a name no file system takes.
  const auto too_many_bytes = commands::validate_path_length(japanese);
  ASSERT_FALSE(too_many_bytes);
  EXPECT_EQ(too_many_bytes.error().kind, "InvalidArg");
  EXPECT_FALSE(too_many_bytes.error().retriable);
  EXPECT_EQ(too_many_bytes.error().message,
            "name too long (450 bytes, max 255 bytes per file or folder name): " + japanese);
  const auto too_long = commands::validate_path_length(std::string(201, 'a'));
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().kind, "InvalidArg");
  EXPECT_FALSE(too_long.error().retriable);
  EXPECT_TRUE(too_long.error().message.starts_with("path too long (201 chars, max 200). "));
  EXPECT_TRUE(too_long.error().message.ends_with("浅いフォルダ階層を使ってください。"));
}

TEST_F(CommandHelpersTest, UniquePathsNumberTheLastSegment) {
  const auto unique = [&](const std::string& rel) {
    auto result = commands::ensure_unique_path(vault_, rel);
    EXPECT_TRUE(result) << rel;
    return result ? *result : std::string();
  };
  // A free name comes back unchanged. Once it is taken, numbering starts at 2, with a space,
  // before the extension.
  EXPECT_EQ(unique("Note.md"), "Note.md");
  write_file(vault_ / "Note.md", "x");
  EXPECT_EQ(unique("Note.md"), "Note 2.md");
  write_file(vault_ / "Note 2.md", "x");
  EXPECT_EQ(unique("Note.md"), "Note 3.md");

  fs::create_directories(vault_ / "Plan.md");  // a folder is taken too
  EXPECT_EQ(unique("Plan.md"), "Plan 2.md");
  // Without an extension the number goes to the end.
  write_file(vault_ / "README", "x");
  EXPECT_EQ(unique("README"), "README 2");
  write_file(vault_ / "v1.2" / "README", "x");
  // The dot belongs to the folder, so the extension may be sought in the last segment only; a
  // split at the last dot of the whole path would give "v1 2.2/README".
  EXPECT_EQ(unique("v1.2/README"), "v1.2/README 2");
  fs::create_symlink(vault_ / "missing-target", vault_ / "Link.md");  // dangling: an exclusive create would fail
  EXPECT_EQ(unique("Link.md"), "Link 2.md");
}

TEST_F(CommandHelpersTest, UniquePathWithEveryCandidateTakenIsAConflict) {
  write_file(vault_ / "Full.md", "x");
  // Takes every candidate: the plain name and the 998 numbers from 2 to 999. The search then gives
  // up with a Conflict and does not go on to 1000.
  for (int n = 2; n <= 999; ++n) write_file(vault_ / ("Full " + std::to_string(n) + ".md"), "");
  const auto result = commands::ensure_unique_path(vault_, "Full.md");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, "Conflict");
  EXPECT_FALSE(result.error().retriable);
}

}  // namespace
