// Tests of saving attachments (names, uniqueness, staying inside the vault) and the image-name map
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "vantorel_core/attachments.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_core {
namespace {

// Saves attachments into a fresh vault folder and checks the returned vault-relative path together
// with the files on disk. A save cleans the name, settles the extension, finds the folder from the
// note path and reserves a free name by creating the file. Saves within one test share the vault,
// so the numbers in the expected names depend on the order of the calls before them. The last
// tests cover the path helpers and the map from image names to paths.
class AttachmentsTest : public vantorel_testing::TempHomeTest {
 protected:
  void SetUp() override { vault_ = temp_home_.make_dir("vault"); }

  // A failed save is recorded but does not stop the test: the caller gets an empty string, which
  // then fails its own comparison as well.
  std::string save(std::optional<std::string_view> note, std::string_view name,
                   std::optional<std::string_view> hint = std::nullopt, std::string_view bytes = "data") {
    auto saved = attachments::save_bytes(vault_, note, name, hint, bytes);
    EXPECT_TRUE(saved) << (saved ? "" : saved.error().message());
    return saved ? *saved : std::string();
  }

  std::filesystem::path vault_;
};

TEST_F(AttachmentsTest, NamesAreCleanedAndMadeUnique) {
  // Outer blanks and leading dots are dropped and the extension is lowered, while the stem keeps
  // its case.
  EXPECT_EQ(save(std::nullopt, "  ..Report.PDF "), "Report.pdf");
  EXPECT_EQ(save(std::nullopt, "  ..Report.PDF "), "Report-1.pdf");
  EXPECT_EQ(save(std::nullopt, "Report.pdf"), "Report-2.pdf");
  EXPECT_EQ(save(std::nullopt, "archive.tar.gz"), "archive.tar.gz");
  // An ending of 11 characters is not accepted as an extension, so it stays in the stem and ".bin"
  // is added.
  EXPECT_EQ(save(std::nullopt, "data.verylongext"), "data.verylongext.bin");
  EXPECT_EQ(save(std::nullopt, "a/b\\c.png"), "a_b_c.png");
  EXPECT_EQ(save(std::nullopt, "README", "PNG"), "README.png");
  // A control character becomes an underscore, and lowering the extension works beyond ASCII.
  EXPECT_EQ(save(std::nullopt, "tab\tname.Ä"), "tab_name.ä");
  EXPECT_EQ(vantorel_testing::read_file(vault_ / "Report-1.pdf"), "data");

  for (const char* blank : {"", "  ..  ", "..."}) {
    const std::string name = save(std::nullopt, blank, "jpg");
    // Nothing is left of these names after cleaning, so a 26-character stem is generated; ".jpg"
    // adds the other 4.
    ASSERT_EQ(name.size(), 26u + 4u) << blank;
    EXPECT_TRUE(name.ends_with(".jpg"));
  }
  EXPECT_TRUE(save(std::nullopt, "").ends_with(".bin"));
}

TEST_F(AttachmentsTest, FilesLandBesideTheirNote) {
  EXPECT_EQ(save("Projects/Plan.md", "d.png"), "Projects/d.png");
  // The blank and the slash in front are dropped, which leads to the same folder as the line
  // before and so to the suffix.
  EXPECT_EQ(save(" /Projects/Plan.md", "d.png"), "Projects/d-1.png");
  EXPECT_EQ(save("Plan.md", "d.png"), "d.png");
  // A blank note path counts as no note. The file goes to the vault root, where the previous save
  // already took d.png.
  EXPECT_EQ(save("   ", "d.png"), "d-1.png");
  // The ".." is resolved within the path, so "a/../b" ends up in b.
  EXPECT_EQ(save("a/../b/n.md", "d.png"), "b/d.png");
  EXPECT_TRUE(std::filesystem::is_regular_file(vault_ / "Projects/d-1.png"));
}

TEST_F(AttachmentsTest, RefusesEverythingThatWouldLeaveTheVault) {
  auto climbing = attachments::save_bytes(vault_, "../outside/n.md", "x.png", std::nullopt, "x");
  ASSERT_FALSE(climbing);
  EXPECT_EQ(climbing.error().kind(), CoreError::Kind::InvalidVault);
  // Searching backwards from position 0 with a result of 0 means "starts with"; the rest of the
  // message is left open.
  EXPECT_EQ(climbing.error().message().rfind("vault path is invalid: attachment escaped vault: ", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(temp_home_.root() / "outside"));

  // A folder link inside the vault that points outside it.
  const auto outside = temp_home_.make_dir("elsewhere");
  std::filesystem::create_directory_symlink(outside, vault_ / "linked");
  // The second path names folders that do not exist yet, so the link must be noticed before
  // missing folders are created through it.
  for (const char* note : {"linked/n.md", "linked/new/deeper/n.md"}) {
    auto through_link = attachments::save_bytes(vault_, note, "x.png", std::nullopt, "x");
    ASSERT_FALSE(through_link) << note;
    EXPECT_NE(through_link.error().message().find("attachment escaped vault: "), std::string::npos);
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside));

  EXPECT_TRUE(std::filesystem::is_empty(vault_ / "linked"));
}

TEST_F(AttachmentsTest, AHintThatIsNoPlainExtensionCountsAsNone) {
  struct Case {
    const char* hint;
    const char* saved;
  };
  // The rows run in order in one vault, so each suffix counts the earlier rows with the same
  // ending: "a/b" is the second to fall back to ".bin" and gets "-1". An empty hint leaves the
  // name without an extension, unlike a refused one.
  const Case cases[] = {
      {"", "noext"},           {"", "noext-1"},          {"../x", "noext.bin"},   {"a/b", "noext-1.bin"},
      {"svg+xml", "noext-2.bin"}, {"toolongext", "noext-3.bin"}, {"p.g", "noext-4.bin"}, {"p g", "noext-5.bin"},
      {"WebP", "noext.webp"},
  };
  for (const auto& c : cases) EXPECT_EQ(save(std::nullopt, "noext", c.hint), c.saved) << c.hint;
  // One file per row shows that no save replaced an earlier one and that no hint created a folder.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(vault_), {}), std::size(cases));
}

TEST_F(AttachmentsTest, NeverOverwritesOrFollowsAnExistingEntry) {
  vantorel_testing::write_file(vault_ / "x.png", "original");
  const auto target = temp_home_.root() / "victim";
  vantorel_testing::write_file(target, "victim");
  std::filesystem::create_symlink(target, vault_ / "x-1.png");
  // A check that follows links would report this name as free, and writing to it would create the
  // file outside the vault.
  std::filesystem::create_symlink(temp_home_.root() / "dangling", vault_ / "x-2.png");
  EXPECT_EQ(save(std::nullopt, "x.png", std::nullopt, "new"), "x-3.png");
  EXPECT_EQ(vantorel_testing::read_file(vault_ / "x.png"), "original");
  EXPECT_EQ(vantorel_testing::read_file(target), "victim");
  EXPECT_FALSE(std::filesystem::exists(temp_home_.root() / "dangling"));

  // x-3.png was taken by the save above, so the search arrives at 4.
  auto picked = attachments::pick_unique(vault_, "x", "png");
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, vault_ / "x-4.png");
  EXPECT_TRUE(std::filesystem::exists(*picked)) << "the name is reserved by creating the file";
}

TEST_F(AttachmentsTest, GivesUpAfterTenThousandCandidates) {
  const auto folder = temp_home_.make_dir("full");
  // The bare name and the suffixes 1 to 9999 make up the 10,000 candidates.
  vantorel_testing::write_file(folder / "f", "");
  for (int n = 1; n <= 9999; ++n) {
    int fd = ::open((folder / ("f-" + std::to_string(n))).c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  auto none = attachments::pick_unique(folder, "f", "");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "vault path is invalid: could not find unique name for f.");
}

TEST_F(AttachmentsTest, HelpersNeverFail) {
  // The ".." is dropped and not resolved, so b stays: the result is a/b/c and not a/c.
  EXPECT_EQ(attachments::to_posix("a/./b/../c"), "a/b/c");
  EXPECT_EQ(attachments::to_posix("/abs//x.png"), "abs/x.png");
  // A part that is not valid UTF-8 is left out as a whole.
  EXPECT_EQ(attachments::to_posix(std::string("ok/bad\xFF/x.png")), "ok/x.png");
  EXPECT_EQ(attachments::to_posix("Cafe\xCC\x81"), "Cafe\xCC\x81") << "no normalisation";
  EXPECT_EQ(attachments::to_posix(""), "");
  EXPECT_FALSE(attachments::exists(vault_ / "nothing"));
  std::filesystem::create_symlink(vault_ / "nothing", vault_ / "dangling");
  // The link itself is there, but the check follows it to its missing target.
  EXPECT_FALSE(attachments::exists(vault_ / "dangling"));
  EXPECT_TRUE(attachments::exists(vault_));
}

TEST_F(AttachmentsTest, ScanImageBasenamesPrefersShallowImagesAndSkipsHiddenOnes) {
  vantorel_testing::write_file(vault_ / "a/cover.png", "");
  vantorel_testing::write_file(vault_ / "Cover.PNG", "");
  vantorel_testing::write_file(vault_ / "a/.x.png", "");
  vantorel_testing::write_file(vault_ / ".attachments/h.png", "");
  vantorel_testing::write_file(vault_ / "Cafe\xCC\x81/d.svg", "");
  vantorel_testing::write_file(vault_ / "README", "");
  std::filesystem::create_symlink(vault_ / "Cover.PNG", vault_ / "link.png");
  auto map = attachments::scan_image_basenames(vault_);
  // Keys are lowered names and values keep the spelling on disk. Cover.PNG at the root wins over
  // a/cover.png; the dot file, the dot folder, the link and the file without an image extension
  // are absent.
  EXPECT_EQ(map, (attachments::ImageNameMap{{"cover.png", "Cover.PNG"}, {"d.svg", "Cafe\xCC\x81/d.svg"}}));
}

}  // namespace
}  // namespace vantorel_core
