// Tests of the MCP bearer token file: generation, reuse, replacement and permissions
#include "vantorel_core/mcp_token.hpp"

#include <gtest/gtest.h>

#include "vantorel_testing/temp_home.hpp"
#include "vault_files_support.hpp"

namespace fs = std::filesystem;
using vantorel_core::mcp_token::load_or_generate;
using vantorel_core::mcp_token::regenerate;
using vantorel_testing::read_file;
using vantorel_testing::write_file;
using vault_files_test::mode_of;

namespace {

// A workspace's token file is created on the first load, read back unchanged on later loads and
// replaced on request, with the returned token compared each time with the file's content and
// mode. Generated tokens are 64 lower-case hex digits, which is what the helper here tests; a
// token already stored is accepted in other forms too. Because the workspace folder does not exist
// at first, a load or a regeneration has to create it before it can write the file.
bool is_token(const std::string& token) {
  return token.size() == 64 && token.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

class McpTokenTest : public vantorel_testing::TempHomeTest {
 protected:
  fs::path workspace_ = temp_home_.root() / "data" / "Vantorel" / "vaults" / "ws";  // not created yet
  fs::path file_ = workspace_ / "mcp_http_token";
};

TEST_F(McpTokenTest, GeneratedOnceThenStable) {
  auto first = load_or_generate(workspace_);
  ASSERT_TRUE(first) << first.error().full_message();
  EXPECT_TRUE(is_token(*first)) << *first;
  EXPECT_EQ(read_file(file_), *first);
  EXPECT_EQ(mode_of(file_), 0600u);
  auto second = load_or_generate(workspace_);
  ASSERT_TRUE(second);
  EXPECT_EQ(*second, *first);
  // The token is written under this temporary name first, and the name must be gone once the write
  // has finished.
  EXPECT_FALSE(fs::exists(workspace_ / "mcp_http_token.tmp"));
}

TEST_F(McpTokenTest, StoredContentIsTrimmedAndKept) {
  struct Case {
    const char* content;
    const char* token;
  };
  // None of these has the generated form, yet each is kept: just the blanks around the text are
  // cut, so the inner space of "spaced token" stays.
  const Case cases[] = {{"abc123\n", "abc123"}, {"  spaced token \t", "spaced token"}, {"short!", "short!"}};
  for (const auto& c : cases) {
    write_file(file_, c.content);
    auto token = load_or_generate(workspace_);
    ASSERT_TRUE(token);
    EXPECT_EQ(*token, c.token);
    EXPECT_EQ(read_file(file_), c.content);  // accepted, not replaced
  }
}

TEST_F(McpTokenTest, BlankOrUnreadableContentIsReplaced) {
  // The last content is no valid UTF-8, since the bytes FF and FE never occur in it, so it cannot
  // be read as text and counts as no token.
  for (const std::string content : {"", " \n\t ", "\xFF\xFE"}) {
    write_file(file_, content);
    auto token = load_or_generate(workspace_);
    ASSERT_TRUE(token);
    EXPECT_TRUE(is_token(*token));
    // The file holds the bare token, with no line break after it.
    EXPECT_EQ(read_file(file_), *token);
  }
}

TEST_F(McpTokenTest, RegenerateReplacesAndNarrowsPermissions) {
  write_file(file_, "old-token");
  // Widened by hand, so that the 0600 checked below must come from the replacement and not from
  // the file's first creation.
  fs::permissions(file_, fs::perms(0644));
  auto fresh = regenerate(workspace_);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(is_token(*fresh));
  EXPECT_EQ(mode_of(file_), 0600u);
  // A failed load becomes the empty string here and fails the comparison instead of ending the
  // test.
  EXPECT_EQ(load_or_generate(workspace_).value_or(""), *fresh);
  auto again = regenerate(workspace_);
  ASSERT_TRUE(again);
  EXPECT_NE(*again, *fresh);
}

TEST_F(McpTokenTest, FailuresNameTheStep) {
  // A regular file in the place of a parent folder makes creating the workspace below it fail.
  write_file(temp_home_.root() / "blocker", "a file where a folder should be");
  const fs::path below_file = temp_home_.root() / "blocker" / "ws";
  auto no_dir = regenerate(below_file);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().message, "mkdir " + below_file.native());
  EXPECT_TRUE(no_dir.error().cause.has_value());

  // A folder holding the temporary's name blocks opening it for writing. The same call creates the
  // workspace, so the earlier mkdir step passes and the failure comes from the file step.
  fs::create_directories(workspace_ / "mcp_http_token.tmp");  // the file cannot be created
  auto no_file = regenerate(workspace_);
  ASSERT_FALSE(no_file);
  // The message names the final file, although it is the temporary that could not be opened.
  EXPECT_EQ(no_file.error().message, "create " + file_.native());
}
