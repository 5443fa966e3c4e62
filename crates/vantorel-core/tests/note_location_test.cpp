// Tests of finding a note's file on disk from its stored path, and of refused paths
#include <gtest/gtest.h>

#include "vantorel_core/note_location.hpp"
#include "vantorel_testing/temp_home.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace vantorel_core {
namespace {

namespace fs = std::filesystem;
using note_location::Refusal;

// Paths asked for in one Unicode form are matched against files whose names on disk use another,
// and paths that must not be touched are refused with a reason. A relative path first has to pass
// a check of its text alone; locating it then walks the disk part by part, taking the exact
// spelling if there is one and otherwise a single equivalent one. These two constants spell the
// same word, composed (C3 A9) and as "e" with a combining accent (65 CC 81). The location tests
// need a file system that keeps both spellings apart.
const std::string kNfc = "Caf\xC3\xA9";
const std::string kNfd = "Cafe\xCC\x81";

TEST(NoteLocation, RefusesPathsThatMustNotBeTouched) {
  const std::vector<std::pair<std::string, Refusal>> cases = {
      {"", Refusal::Empty},           {".", Refusal::DotDot},          {"a/../b.md", Refusal::DotDot},
      {"./a.md", Refusal::DotDot},    {".trash/x.md", Refusal::Hidden},  {"a/.obsidian", Refusal::Hidden},
      {std::string("a\0b", 3), Refusal::Nul}, {"a\nb.md", Refusal::Control}, {"a\x7F.md", Refusal::Control},
      {"a\xC2\x85.md", Refusal::Control},  // NEL, a C1 control
  };
  for (const auto& [path, refusal] : cases) {
    EXPECT_EQ(note_location::check_relative(path), std::optional<Refusal>(refusal)) << path;
  }
  // Empty and "." parts are accepted inside a path, although a leading "./" is refused above. The
  // decomposed form is no reason for refusal either.
  for (const std::string& path : std::vector<std::string>{"a.md", "a//b/./c.md", "x/y.z.md", kNfd + ".md"}) {
    EXPECT_EQ(note_location::check_relative(path), std::nullopt) << path;
  }
}

class NoteLocationTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override {
    TempHomeTest::SetUp();
    // Links in the temporary folder's own path are resolved first, so that the paths expected
    // below are built on the real root.
    root_ = fs::canonical(temp_home_.make_dir("vault"));
  }
  // Each file's content is its own relative path.
  void write(const std::string& rel) const { vantorel_testing::write_file(root_ / rel, rel); }
  fs::path root_;
};

TEST_F(NoteLocationTest, FindsTheFileOnDiskByItsComposedPath) {
  // Both the folder and the file are stored decomposed, so each part of a composed request has to
  // be matched separately.
  write(kNfd + "/" + kNfd + ".md");
  write("plain.md");
  struct Case {
    std::string asked;
    std::string on_disk;
  };
  const std::vector<Case> cases = {
      {"plain.md", "plain.md"},
      {kNfc + "/" + kNfc + ".md", kNfd + "/" + kNfd + ".md"},
      {kNfd + "/" + kNfc + ".md", kNfd + "/" + kNfd + ".md"},
      {kNfc + "/missing/" + kNfc + ".md", kNfd + "/missing/" + kNfc + ".md"},  // missing parts stay as asked
  };
  for (const auto& [asked, on_disk] : cases) {
    auto found = note_location::locate(root_, asked);
    ASSERT_TRUE(found) << asked;
    EXPECT_EQ(found->disk_rel, on_disk) << asked;
    EXPECT_EQ(found->joined, root_ / on_disk) << asked;
    // This holds for the missing note as well: a path with no file yet can still own its row.
    EXPECT_TRUE(found->owns_row) << asked;
  }
  // The real path is given in composed form even though the disk holds the decomposed one, so it
  // differs from disk_rel for the same file.
  EXPECT_EQ(note_location::locate(root_, kNfc + "/" + kNfc + ".md")->real_rel, kNfc + "/" + kNfc + ".md");
}

TEST_F(NoteLocationTest, TheExactSpellingWinsAndSeveralOthersAreAmbiguous) {
  write(kNfc + ".md");
  write(kNfd + ".md");
  auto composed = note_location::locate(root_, kNfc + ".md");
  ASSERT_TRUE(composed);
  EXPECT_EQ(composed->disk_rel, kNfc + ".md");
  EXPECT_TRUE(composed->owns_row);
  auto decomposed = note_location::locate(root_, kNfd + ".md");
  ASSERT_TRUE(decomposed);
  // The decomposed request finds its own file by exact spelling, but its composed path equals that
  // of the other file. One row cannot stand for both, so this file does not own it.
  EXPECT_EQ(decomposed->disk_rel, kNfd + ".md");
  EXPECT_EQ(decomposed->real_rel, kNfc + ".md");
  EXPECT_FALSE(decomposed->owns_row) << "the composed path's row is the composed file's";

  // "été" spelled twice otherwise, never exactly: no guess.
  write("e\xCC\x81t\xC3\xA9.md");
  // Each of the two files has one accent composed and the other decomposed, while the request has
  // both composed. Both are equivalent and neither is exact, hence the refusal.
  write("\xC3\xA9te\xCC\x81.md");
  auto ambiguous = note_location::locate(root_, "\xC3\xA9t\xC3\xA9.md");
  ASSERT_FALSE(ambiguous);
  EXPECT_EQ(ambiguous.error().refusal, Refusal::Ambiguous);
}

TEST_F(NoteLocationTest, ALinkOutOfTheVaultIsRefusedAndOneInsideIsFollowed) {
  const fs::path outside = temp_home_.make_dir("outside");
  fs::create_directory_symlink(outside, root_ / "out");
  fs::create_directory(root_ / "real");
  // The target is relative and is resolved from the folder that holds the link, so it leads to the
  // "real" folder beside it.
  fs::create_directory_symlink("real", root_ / "in");
  // No "a.md" exists behind the link; the folder part alone is enough for the refusal.
  auto out = note_location::locate(root_, "out/a.md");
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().refusal, Refusal::Outside);
  auto in = note_location::locate(root_, "in/a.md");
  ASSERT_TRUE(in);
  // The real path goes through the link's target, while the joined path below keeps the link as it
  // was asked for.
  EXPECT_EQ(in->real_rel, "real/a.md");
  EXPECT_EQ(in->joined, root_ / "in/a.md");
}

}  // namespace
}  // namespace vantorel_core
