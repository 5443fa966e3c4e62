// Tests of note files on disk: exclusive creation, temporaries and their sweep
#include <gtest/gtest.h>

#include "vantorel_core/note_files.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_core {
namespace {

namespace fs = std::filesystem;

// Files are created, recognised by name, swept and normalised in throwaway folders, and the result
// is read back from the disk. New files must appear whole and never replace an existing name, and
// the temporaries used on the way must not stay behind. The name check and the sweep belong
// together: a file is swept when its name has the temporary's form and it is old enough. Folder
// contents are sorted before they are compared, because directory iteration has no fixed order.
std::vector<std::string> entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(NoteFiles, CreatingNeverReplacesAndLeavesNoTemporary) {
  vantorel_testing::TempHome home;
  const fs::path folder = home.make_dir("f");
  vantorel_testing::write_file(folder / "taken.md", "old");
  // The link's target does not exist, so a check that follows links would call the name free.
  // Creation must still see it as taken.
  fs::create_symlink(folder / "nowhere", folder / "dangling.md");
  EXPECT_EQ(note_files::create_new_file(folder / "taken.md", "new"), std::make_error_code(std::errc::file_exists));
  EXPECT_EQ(note_files::create_new_file(folder / "dangling.md", "new"), std::make_error_code(std::errc::file_exists));
  // An error code converts to false when it holds no error, so this expects success.
  EXPECT_FALSE(note_files::create_new_file(folder / "fresh.md", "whole"));
  EXPECT_EQ(vantorel_testing::read_file(folder / "taken.md"), "old");
  EXPECT_EQ(vantorel_testing::read_file(folder / "fresh.md"), "whole");
  EXPECT_EQ(entries(folder), (std::vector<std::string>{"dangling.md", "fresh.md", "taken.md"}));
}

TEST(NoteFiles, RecognisesItsOwnTemporariesOnly) {
  // The part between prefix and suffix is 26 characters of upper-case letters and digits. The
  // third name has 25 of them, the fourth is in lower case, the fifth lacks the leading dot and
  // the sixth has another suffix.
  const std::vector<std::pair<std::string, bool>> cases = {
      {".vantorel-01ARZ3NDEKTSV4RRFFQ69G5FAV.tmp", true},
      {".01ARZ3NDEKTSV4RRFFQ69G5FAV.tmp", true},  // the short form of earlier writes
      {".vantorel-01ARZ3NDEKTSV4RRFFQ69G5FA.tmp", false},
      {".vantorel-01arz3ndektsv4rrffq69g5fav.tmp", false},
      {"01ARZ3NDEKTSV4RRFFQ69G5FAV.tmp", false},
      {".vantorel-01ARZ3NDEKTSV4RRFFQ69G5FAV.md", false},
      {"note.md.tmp", false},
  };
  for (const auto& [name, ours] : cases) EXPECT_EQ(note_files::is_write_temporary(name), ours) << name;
}

TEST(NoteFiles, TheReconcileSweepRemovesStaleTemporariesEverywhere) {
  vantorel_testing::TempHome home;
  const fs::path vault = home.make_dir("vault");
  // Two minutes must lie beyond the age at which the sweep takes a temporary for abandoned.
  const auto old = fs::file_time_type::clock::now() - std::chrono::minutes(2);
  const std::vector<fs::path> stale = {vault / ".01ARZ3NDEKTSV4RRFFQ69G5FAV.tmp",
                                       vault / "a/b/.vantorel-01ARZ3NDEKTSV4RRFFQ69G5FAV.tmp"};
  // The name has the temporary's form too, so its recent time alone keeps it: it may belong to a
  // write still going on.
  const fs::path fresh = vault / "a/.vantorel-01ARZ3NDEKTSV4RRFFQ69G5FAW.tmp";
  for (const auto& file : stale) {
    vantorel_testing::write_file(file, "partial");
    // Set after the write, because writing gives the file the current time.
    fs::last_write_time(file, old);
  }
  vantorel_testing::write_file(fresh, "in progress");
  vantorel_testing::write_file(vault / "a/note.md", "kept");
  // As old as the stale files, so the name alone decides that the note is kept.
  fs::last_write_time(vault / "a/note.md", old);
  // One stale file lies in the vault's root and one two folders down, so a count of 2 shows that
  // the sweep descends.
  EXPECT_EQ(note_files::remove_stale_temporaries_below(vault), 2u);
  for (const auto& file : stale) EXPECT_FALSE(fs::exists(file)) << file;
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_TRUE(fs::exists(vault / "a/note.md"));
}

TEST(NoteFiles, BodiesAreNormalisedInPlace) {
  // A leading byte order mark is dropped and each CR LF pair becomes one LF, while a lone CR
  // stays: "a\rb\r" comes back unchanged.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"\xEF\xBB\xBF" "a\r\nb\r\n", "a\nb\n"}, {"a\rb\r", "a\rb\r"}, {"\r\n\r\n", "\n\n"}, {"", ""}};
  for (const auto& [raw, expected] : cases) {
    // The call edits its argument, so it gets a copy and the raw text stays available for the
    // failure message.
    std::string text = raw;
    note_files::normalize_body_in_place(text);
    EXPECT_EQ(text, expected) << raw;
  }
}

}  // namespace
}  // namespace vantorel_core
