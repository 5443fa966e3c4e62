// Tests of whole-file replacement: old content kept on failure, no temporaries, modes, links
#include "vantorel_core/atomic_file.hpp"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "vantorel_testing/temp_home.hpp"
#include "vault_files_support.hpp"

namespace fs = std::filesystem;
using vantorel_core::atomic_file::Stage;
using vantorel_testing::read_file;
using vantorel_testing::write_file;
using vault_files_test::mode_of;

// Runs whole-file replacement against a real folder and checks what is on disk afterwards. The
// tests share one pattern: put an old target, a stale temporary or a link in place, call the
// write, then read back content, mode and leftovers. The temporary is the target's name plus
// ".tmp" in the same folder, so a test can block or prepare a write by creating that entry first.
// Failures are told apart by the stage at which they happened.
class AtomicFileTest : public vantorel_testing::TempHomeTest {
 protected:
  fs::path dir_ = temp_home_.make_dir("files");
};

TEST_F(AtomicFileTest, ReplacesWholeFileAndLeavesNoTemporary) {
  const fs::path target = dir_ / "data.json";
  write_file(target, "old content that is longer than the new one");
  ASSERT_TRUE(vantorel_core::atomic_file::write(target, "new"));
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(dir_ / "data.json.tmp"));

  // A temporary file left behind by an interrupted write is simply reused.
  write_file(dir_ / "data.json.tmp", "stale stale stale");
  ASSERT_TRUE(vantorel_core::atomic_file::write(target, "newer"));
  EXPECT_EQ(read_file(target), "newer");
  EXPECT_FALSE(fs::exists(dir_ / "data.json.tmp"));
}

TEST_F(AtomicFileTest, FailedWriteKeepsOldFile) {
  const fs::path target = dir_ / "state.json";
  write_file(target, "previous");
  const std::string big(64 * 1024, 'x');
  {
    // The 64 KiB body is larger than the 1024 limit, so the temporary can be created but not
    // filled, which gives stage Write and not Create.
    vault_files_test::FileSizeLimit limit(1024);
    auto written = vantorel_core::atomic_file::write(target, big);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().stage, Stage::Write);
    EXPECT_EQ(written.error().code, std::errc::file_too_large);
  }
  EXPECT_EQ(read_file(target), "previous");
  EXPECT_FALSE(fs::exists(dir_ / "state.json.tmp"));

  // The parent folder does not exist. This variant reports the failure as a core error instead of
  // a stage and code.
  auto as_core = vantorel_core::atomic_file::write_or_io(dir_ / "missing" / "file", "x");
  ASSERT_FALSE(as_core);
  EXPECT_EQ(as_core.error().variant_name(), "Io");
}

TEST_F(AtomicFileTest, CreateFailureTouchesNothing) {
  const fs::path target = dir_ / "manifest.toml";
  write_file(target, "kept");
  fs::create_directory(dir_ / "manifest.toml.tmp");  // cannot be opened as a file
  auto written = vantorel_core::atomic_file::write(target, "new");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().stage, Stage::Create);
  EXPECT_EQ(read_file(target), "kept");
}

TEST_F(AtomicFileTest, TemporaryLinkIsNotFollowed) {
  const fs::path target = dir_ / "token";
  const fs::path elsewhere = dir_ / "elsewhere";
  write_file(elsewhere, "untouched");
  // The link sits at the temporary's name, so opening it in the usual way would put the secret
  // into the other file. The write has to fail instead.
  fs::create_symlink(elsewhere, dir_ / "token.tmp");
  EXPECT_FALSE(vantorel_core::atomic_file::write(target, "secret", vantorel_core::atomic_file::Access::OwnerOnly));
  EXPECT_EQ(read_file(elsewhere), "untouched");
}

TEST_F(AtomicFileTest, PrivateModeHoldsFromTheStart) {
  const fs::path target = dir_ / "token";
  write_file(target, "old");
  fs::permissions(target, fs::perms(0644));
  // A stale temporary with wide permissions is narrowed before anything is written.
  write_file(dir_ / "token.tmp", "");
  fs::permissions(dir_ / "token.tmp", fs::perms(0666));
  ASSERT_TRUE(vantorel_core::atomic_file::write(target, "secret", vantorel_core::atomic_file::Access::OwnerOnly));
  // The old target had 0644, so the mode comes from the requested access and is not inherited from
  // the replaced file.
  EXPECT_EQ(mode_of(target), 0600u);
  EXPECT_EQ(read_file(target), "secret");

  // Under a umask that would leave the owner without write access the mode is still 0600.
  const mode_t previous = ::umask(0277);
  // The result is stored and checked after the umask is restored, because a failing ASSERT returns
  // at once and would leave the umask in force for later tests. A file created with 0600 under
  // 0277 would end up as 0400.
  const bool written = bool(vantorel_core::atomic_file::write(dir_ / "other", "secret",
                                                              vantorel_core::atomic_file::Access::OwnerOnly));
  ::umask(previous);
  ASSERT_TRUE(written);
  EXPECT_EQ(mode_of(dir_ / "other"), 0600u);
}
