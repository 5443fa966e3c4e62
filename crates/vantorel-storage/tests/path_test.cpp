// Tests of canonical path text and of file-name sanitising
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "vantorel_storage/path.hpp"

namespace path = vantorel_storage::path;

namespace {

// Checks the functions that turn paths into canonical text and that clean file names. Canonical
// text uses single slashes, has no leading slash and no dot components, and is composed to NFC, so
// both spellings of an accented letter give one key. Sanitising replaces characters instead, first
// per segment and then over a whole relative path.
const std::string kDecomposedE = "e\xCC\x81";  // e + U+0301
const std::string kComposedE = "\xC3\xA9";     // U+00E9

}  // namespace

// A ".." is dropped without removing the component before it, so "a/../b" becomes "a/b" and not
// "b".
TEST(PathRelToPosix, NormalisesComponents) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/a//b/./c", "a/b/c"},
      {"a/../b", "a/b"},
      {"../../x.md", "x.md"},
      {"./notes/x.md", "notes/x.md"},
      {"dir/", "dir"},
      {"", ""},
      {"/", ""},
      {"caf" + kDecomposedE + "/n.md", "caf" + kComposedE + "/n.md"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(path::rel_to_posix(input), expected) << "input: " << input;
    EXPECT_EQ(path::rel_to_posix_checked(input), expected) << "input: " << input;
  }
}

TEST(PathRelToPosix, InvalidUtf8ComponentIsDroppedButCheckedFormRefusesIt) {
  // "a/\xFF/n.md" would collapse onto the unrelated note "a/n.md".
  const std::filesystem::path invalid_folder = std::string("a/\xFF/n.md");
  EXPECT_EQ(path::rel_to_posix(invalid_folder), "a/n.md");
  EXPECT_EQ(path::rel_to_posix_checked(invalid_folder), std::nullopt);

  // \xC3 opens a two-byte sequence that "(" cannot finish, so the whole last component is invalid
  // and the lenient form keeps only "a".
  const std::filesystem::path invalid_name = std::string("a/n\xC3(.md");
  EXPECT_EQ(path::rel_to_posix(invalid_name), "a");
  EXPECT_EQ(path::rel_to_posix_checked(invalid_name), std::nullopt);

  // A literal U+FFFD is a valid character, not a decoding failure.
  EXPECT_EQ(path::rel_to_posix_checked(std::string("\xEF\xBF\xBD.md")), "\xEF\xBF\xBD.md");
}

TEST(PathToNfc, ComposesAndCopies) {
  EXPECT_EQ(path::to_nfc(kDecomposedE), kComposedE);
  // Hangul jamo L + V compose into one syllable.
  EXPECT_EQ(path::to_nfc("\xE1\x84\x80\xE1\x85\xA1"), "\xEA\xB0\x80");
  EXPECT_EQ(path::to_nfc("plain/ascii.md"), "plain/ascii.md");
}

TEST(PathStripUtf8Bom, RemovesAtMostOneMarkWithoutCopying) {
  // The literal is split because a hex escape takes every hex digit that follows, and "A" is one.
  const std::string two_marks = "\xEF\xBB\xBF\xEF\xBB\xBF" "A";
  const std::string_view once = path::strip_utf8_bom(two_marks);
  EXPECT_EQ(once, "\xEF\xBB\xBF" "A");
  // The result is a view three bytes into the input, so it is valid only as long as that string
  // lives.
  EXPECT_EQ(once.data(), two_marks.data() + 3);

  const std::string partial = "\xEF\xBB";
  EXPECT_EQ(path::strip_utf8_bom(partial), partial);
  EXPECT_EQ(path::strip_utf8_bom("\xEF\xBB\xBF"), "");
  EXPECT_EQ(path::strip_utf8_bom("text"), "text");
}

TEST(PathSanitizeSegment, Table) {
  // Trailing dots and spaces go before the device-name check, so "PRN. " becomes "PRN_". The name
  // is compared without case up to the first dot: "com1.tar.gz" becomes "com1_.tar.gz", while
  // ".nul" has nothing before its dot and stays. A segment left empty becomes "_".
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a:b?c", "a_b_c"},
      {"*<>|\"\\", "______"},
      {"tab\there\x01", "tab_here_"},
      {std::string("nul\0byte", 8), "nul_byte"},
      {"keep\x7F/slash", "keep\x7F/slash"},
      {"notes. . ", "notes"},
      {"  lead", "  lead"},
      {"...", "_"},
      {"", "_"},
      {"con", "con_"},
      {"Aux.txt", "Aux_.txt"},
      {"com1.tar.gz", "com1_.tar.gz"},
      {"lpt9", "lpt9_"},
      {"PRN. ", "PRN_"},
      {"COM0", "COM0"},
      {"CONSOLE", "CONSOLE"},
      {".nul", ".nul"},
      {"a/b", "a/b"},
      {"caf\xC3\xA9?", "caf\xC3\xA9_"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(path::sanitize_segment(input), expected) << "input: " << input;
  }
}

TEST(PathSanitizeRelative, Table) {
  // Empty pieces are skipped, so "/" gives "" and not "_". A ".." is trimmed to nothing and then
  // becomes "_", so it cannot climb to a parent folder.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"//a///b/", "a/b"},
      {"a/../b", "a/_/b"},
      {"./a", "_/a"},
      {"a\\b", "a_b"},
      {"/", ""},
      {"", ""},
      {"Daily/con.md", "Daily/con_.md"},
      {"x/notes. /y", "x/notes/y"},
  };
  for (const auto& [input, expected] : cases) {
    EXPECT_EQ(path::sanitize_relative(input), expected) << "input: " << input;
  }
}
