// Tests of serving vault files to the page only from inside the vault
#include <gtest/gtest.h>

#include <filesystem>

#include "vantorel_lib/vault_files.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_lib::vault_files::serve_from;

class VaultFilesTest : public vantorel_testing::TempHomeTest {};

TEST_F(VaultFilesTest, ServesOnlyFilesWhoseRealPathIsInsideTheVault) {
  const fs::path vault = temp_home_.make_dir("vault");
  const fs::path outside = temp_home_.make_dir("outside");
  vantorel_testing::write_file(vault / "img" / "a b.png", "\x89PNG\r\n\x1a\nrest");
  vantorel_testing::write_file(outside / "secret.txt", "secret");
  fs::create_symlink(outside / "secret.txt", vault / "link.txt");

  const auto image = serve_from(vault, "/" + (vault / "img" / "a%20b.png").string().substr(1));
  EXPECT_EQ(image.status, 200);
  EXPECT_EQ(image.content_type, "image/png");

  const struct {
    std::optional<fs::path> root;
    fs::path file;
    int status;
  } cases[] = {
      {std::nullopt, vault / "img" / "a b.png", 403},     // no vault open
      {vault, outside / "secret.txt", 403},               // another folder
      {vault, vault / ".." / "outside" / "secret.txt", 403},
      {vault, vault / "link.txt", 403},                   // a link leading out
      {vault, vault / "missing.png", 404},
  };
  for (const auto& c : cases) {
    const auto answer = serve_from(c.root, c.file.string());
    EXPECT_EQ(answer.status, c.status) << c.file;
    EXPECT_NE(answer.body, "secret");
  }
}

}  // namespace
