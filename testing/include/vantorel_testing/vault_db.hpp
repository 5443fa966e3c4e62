#pragma once

// For test programs that link vantorel_core: header-only, so that the helper library
// itself stays free of it.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_testing {

using Rows = std::vector<std::vector<std::string>>;

// Every row of a query as texts ("NULL" for NULL); a failing step fails the test.
inline Rows rows_of(const vantorel_core::db::Pool& pool, const std::string& sql) {
  Rows out;
  auto lease = pool.acquire();
  EXPECT_TRUE(lease) << sql;
  if (!lease) return out;
  auto stmt = (*lease)->prepare(sql);
  EXPECT_TRUE(stmt) << sql << ": " << (stmt ? "" : stmt.error().message());
  if (!stmt) return out;
  for (;;) {
    auto row = stmt->step();
    EXPECT_TRUE(row) << sql << ": " << (row ? "" : row.error().message());
    if (!row || !*row) break;
    std::vector<std::string> values;
    for (int i = 0; i < stmt->column_count(); ++i) {
      values.push_back(stmt->is_null(i) ? std::string("NULL") : stmt->text(i));
    }
    out.push_back(std::move(values));
  }
  return out;
}

// A temporary home with one vault folder, its workspace folder and a migrated database.
class VaultDbTest : public TempHomeTest {
 protected:
  void SetUp() override {
    vault_ = temp_home_.make_dir("vault");
    auto ws = vantorel_core::workspace::Workspace::resolve(vault_);
    ASSERT_TRUE(ws) << ws.error().message();
    workspace_dir_ = ws->dir;
    std::filesystem::create_directories(workspace_dir_);
    auto pool = vantorel_core::db::open_pool(*ws);
    ASSERT_TRUE(pool) << pool.error().message();
    pool_.emplace(std::move(*pool));
    auto migrated = vantorel_core::db::migrate(*pool_);
    ASSERT_TRUE(migrated) << migrated.error().message();
  }

  const vantorel_core::db::Pool& pool() const { return *pool_; }

  void write_note(const std::string& rel, std::string_view text) const { write_file(vault_ / rel, text); }

  Rows rows(const std::string& sql) const { return rows_of(*pool_, sql); }

  // The first column of the first row ("" when there is none).
  std::string scalar(const std::string& sql) const {
    auto all = rows(sql);
    return all.empty() ? std::string() : all.front().front();
  }

  void exec(const std::string& sql) const {
    auto lease = pool_->acquire();
    ASSERT_TRUE(lease);
    auto done = (*lease)->execute_script(sql);
    ASSERT_TRUE(done) << done.error().message();
  }

  std::filesystem::path vault_;
  std::filesystem::path workspace_dir_;
  std::optional<vantorel_core::db::Pool> pool_;
};

}  // namespace vantorel_testing
