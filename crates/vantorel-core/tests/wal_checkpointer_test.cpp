// Tests of the log checkpoints handed to a thread of their own
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "vantorel_core/db.hpp"
#include "vantorel_testing/temp_home.hpp"
#include "wal_checkpointer.hpp"

namespace vantorel_core {
namespace {

// Commits about 8 MB (some 2,000 pages, past SQLite's checkpoint size) in one transaction.
void write_large_commit(db::Connection& conn, int round) {
  auto tx = db::Transaction::begin(conn);
  ASSERT_TRUE(tx);
  for (int i = 0; i < 2000; ++i) {
    ASSERT_TRUE(conn.execute("INSERT INTO t (round, body) VALUES (?, ?)", round, std::string(4000, 'a' + i % 26)));
  }
  ASSERT_TRUE(tx->commit());
}

std::uintmax_t database_bytes(const db::Pool& pool) { return std::filesystem::file_size(pool.database_path()); }

// In WAL mode the database file itself grows only when a checkpoint copies the log
// into it, so its size shows whether the commits were checkpointed.
TEST(WalCheckpointerTest, CommitsAreCheckpointedBySomeoneBeforeAndAfterTheHandOver) {
  vantorel_testing::TempHome home;
  auto pool = db::open_pool(home.make_dir("ws"));
  ASSERT_TRUE(pool);
  auto writer = pool->acquire();
  ASSERT_TRUE(writer);
  ASSERT_TRUE((*writer)->execute_script("CREATE TABLE t (round INTEGER, body TEXT)"));
  const auto empty = database_bytes(*pool);

  {
    auto second = pool->try_acquire();
    ASSERT_TRUE(second);
    db::WalCheckpointer checkpoints(**writer, std::move(*second));
    write_large_commit(**writer, 1);
  }
  const auto after_first = database_bytes(*pool);
  EXPECT_GT(after_first, empty + 7'000'000);

  // The writer's own automatic checkpoint is back.
  write_large_commit(**writer, 2);
  EXPECT_GT(database_bytes(*pool), after_first + 7'000'000);

  auto check = (*writer)->prepare("SELECT count(*), count(DISTINCT round) FROM t");
  ASSERT_TRUE(check && *check->step());
  EXPECT_EQ(check->int64(0), 4000);
  EXPECT_EQ(check->int64(1), 2);
}

}  // namespace
}  // namespace vantorel_core
