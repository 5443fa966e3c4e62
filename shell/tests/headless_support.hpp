#pragma once

#include <filesystem>

#include <gtest/gtest.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace headless_support {

// Prepares a vault the way the desktop application's opening leaves it: workspace
// folder, manifest, migrated and scanned database.
inline std::filesystem::path prepare_vault(const vantorel_testing::TempHome& home) {
  const auto vault = home.make_dir("vault");
  vantorel_testing::write_file(vault / "Welcome.md", "# Welcome\nHello [[Other]] #intro\n");
  vantorel_testing::write_file(vault / "Other.md", "Some other note\n");
  auto workspace = vantorel_core::workspace::Workspace::resolve(std::filesystem::canonical(vault));
  EXPECT_TRUE(workspace);
  EXPECT_TRUE(workspace->create_folders());
  EXPECT_TRUE(workspace->write_manifest(1700000000000));
  auto pool = vantorel_core::db::open_pool(*workspace);
  EXPECT_TRUE(pool);
  EXPECT_TRUE(vantorel_core::db::migrate(*pool));
  EXPECT_TRUE(vantorel_core::indexer::full_scan(*pool, std::filesystem::canonical(vault)));
  return vault;
}

}  // namespace headless_support
