// Tests of serving vault files to the page: only regular files from inside the vault,
// whole or by byte range
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "vantorel_lib/vault_files.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_lib::vault_files::FileAnswer;
using vantorel_lib::vault_files::open_from;

// Checks how open_from answers a request for a file under a vault root: the status, the content
// type, the range header and the bytes. Each test builds real files in a temporary home, asks for
// them by path and compares the answers. The bytes can arrive in two ways, as a string inside the
// answer or as an open descriptor with a length, and body_of brings both to one string so that the
// tables can compare content without caring which way was used.
class VaultFilesTest : public vantorel_testing::TempHomeTest {
 protected:
  // Everything the answer carries, read from its open file where it streams.
  static std::string body_of(const FileAnswer& answer) {
    if (!answer.file.valid()) return answer.body;
    std::string out(answer.length, '\0');
    // Reading starts at the descriptor's current offset, so a streamed range must arrive already
    // positioned at its first byte. A second call on the same streamed answer would carry on where
    // the first one stopped.
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so the loop goes on until the whole length is
    // in. End of file or an error ends it early, and the resize then cuts the unread zero bytes,
    // so a short answer shows as a mismatch.
    while (got < out.size()) {
      const ssize_t n = ::read(answer.file.get(), out.data() + got, out.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    out.resize(got);
    return out;
  }
};

TEST_F(VaultFilesTest, ServesOnlyRegularFilesWhoseRealPathIsInsideTheVault) {
  const fs::path vault = temp_home_.make_dir("vault");
  const fs::path outside = temp_home_.make_dir("outside");
  vantorel_testing::write_file(vault / "img" / "a b.png", "\x89PNG\r\n\x1a\nrest");
  vantorel_testing::write_file(outside / "secret.txt", "secret");
  fs::create_symlink(outside / "secret.txt", vault / "link.txt");
  ASSERT_EQ(::mkfifo((vault / "pipe.png").c_str(), 0600), 0);  // opening it would wait for a writer
  fs::create_symlink("/dev/zero", vault / "zero.png");
  fs::create_directory(vault / "folder.png");

  // The request path is percent-encoded: a%20b.png has to be decoded to reach the file "a b.png".
  const auto image = open_from(vault, "/" + (vault / "img" / "a%20b.png").string().substr(1));
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.content_type, "image/png");
  EXPECT_EQ(body_of(image), "\x89PNG\r\n\x1a\nrest");

  const struct {
    std::optional<fs::path> root;
    fs::path file;
    int status;
  } cases[] = {
      {std::nullopt, vault / "img" / "a b.png", 403},  // no vault open
      {vault, outside / "secret.txt", 403},            // another folder
      {vault, vault / ".." / "outside" / "secret.txt", 403},
      {vault, vault / "link.txt", 403},                // a link leading out
      {vault, vault / "missing.png", 404},
      {vault, vault / "pipe.png", 403},
      {vault, vault / "folder.png", 403},
  };
  for (const auto& c : cases) {
    const auto answer = open_from(c.root, c.file.string());
    EXPECT_EQ(answer.status, c.status) << c.file;
    // A refusal must not hand out an open descriptor either, since the caller could stream from it
    // whatever the status says.
    EXPECT_FALSE(answer.file.valid()) << c.file;
    EXPECT_NE(answer.body, "secret");
  }
  // A device reached through a link inside the vault lies outside it; served from a
  // vault at "/" it is still no regular file.
  EXPECT_EQ(open_from(vault, (vault / "zero.png").string()).status, 403);
  EXPECT_EQ(open_from(fs::path("/"), "/dev/zero").status, 403);
}

TEST_F(VaultFilesTest, AnswersOneByteRange) {
  const fs::path vault = temp_home_.make_dir("vault");
  vantorel_testing::write_file(vault / "d.bin", "0123456789");
  const std::string file = (vault / "d.bin").string();

  // The file has 10 bytes at offsets 0 to 9. A suffix of 3 starts at 10 - 3 = 7, a suffix of 30 is
  // cut to the whole file, and an end of 99 is cut to 9. A start at 10 or a suffix of 0 selects no
  // byte and gives 416, while a backwards range or another unit is ignored and gives 200.
  const struct {
    const char* range;
    int status;
    std::string body;
    std::optional<std::string> content_range;
  } cases[] = {
      {"", 200, "0123456789", std::nullopt},
      {"bytes=2-4", 206, "234", "bytes 2-4/10"},
      {"bytes=7-", 206, "789", "bytes 7-9/10"},
      {"bytes=-3", 206, "789", "bytes 7-9/10"},
      {"bytes=-30", 206, "0123456789", "bytes 0-9/10"},
      {"bytes=8-99", 206, "89", "bytes 8-9/10"},
      {"bytes=10-", 416, "", "bytes */10"},
      {"bytes=-0", 416, "", "bytes */10"},
      {"bytes=0-1,4-5", 200, "0123456789", std::nullopt},  // several ranges: the whole file
      {"bytes=5-2", 200, "0123456789", std::nullopt},
      {"items=0-1", 200, "0123456789", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto answer = open_from(vault, file, c.range);
    EXPECT_EQ(answer.status, c.status) << c.range;
    EXPECT_EQ(body_of(answer), c.body) << c.range;
    EXPECT_EQ(answer.content_range, c.content_range) << c.range;
  }
}

TEST_F(VaultFilesTest, ALongBoundedRangeIsCutAndSaysWhereItEnds) {
  const fs::path vault = temp_home_.make_dir("vault");
  const std::uint64_t cap = vantorel_lib::vault_files::kMaxHeldRange;
  vantorel_testing::write_file(vault / "big.bin", std::string(cap + 100, 'x'));
  // This asks for offsets 10 to cap + 50, which is cap + 41 bytes, and the file holds them all, so
  // only the cap can shorten the answer. The last byte sent is then at 10 + cap - 1 = cap + 9,
  // while the total after the slash stays the full file size.
  const auto answer = open_from(vault, (vault / "big.bin").string(), "bytes=10-" + std::to_string(cap + 50));
  EXPECT_EQ(answer.status, 206);
  // The size is read from body itself and not through body_of, so this also pins that a cut range
  // is held in the answer and not streamed.
  EXPECT_EQ(answer.body.size(), cap);
  EXPECT_EQ(answer.content_range, "bytes 10-" + std::to_string(cap + 9) + "/" + std::to_string(cap + 100));
}

}  // namespace
