// Tests of the vault database: migrations and their checksums, connection settings, the pool
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/digest.hpp"
#include "migrations.hpp"

namespace vantorel_core {
namespace {

using testing::VaultDbTest;

// Exercises the SQLite layer from the outside: migrations, per-connection settings, schema rules,
// the connection pool, the statement cache, transactions and snapshots. Tests on this fixture
// start from a database that is already migrated, while the plain tests open their own so that
// they can choose the options or get in before the migrations. Connections are borrowed from a
// pool as leases and go back when the lease is destroyed, which is why many tests use inner blocks
// to fix the moment of return. Results are mostly compared as text.
class DbTest : public VaultDbTest {};

TEST_F(DbTest, FreshDatabaseRecordsFourteenMigrations) {
  const std::vector<std::string> expected = {"init",
                                             "links tags",
                                             "chunks",
                                             "note cover",
                                             "chunk embeddings",
                                             "note starred",
                                             "notes fts",
                                             "locks",
                                             "note aliases",
                                             "note blocks",
                                             "chunk embeddings title",
                                             "chunk embeddings failed status",
                                             "note history",
                                             "chunk embeddings active index"};
  // The rows arrive as text, so the measured time is reduced to a comparison that yields "1" or
  // "0".
  auto recorded = rows("SELECT version, description, success, hex(checksum), execution_time >= 0 FROM " +
                       std::string(db::kMigrationsTable) + " ORDER BY version");
  ASSERT_EQ(recorded.size(), 14u);
  for (std::size_t i = 0; i < recorded.size(); ++i) {
    // Versions start at 1 and have no gaps, so index 0 holds version 1.
    EXPECT_EQ(recorded[i][0], std::to_string(i + 1));
    EXPECT_EQ(recorded[i][1], expected[i]);
    EXPECT_EQ(recorded[i][2], "1");
    // The stored checksum is the SHA-384 of the migration's SQL text. Editing a migration that has
    // been applied therefore makes existing databases refuse to migrate.
    std::string hex = digest::to_hex(digest::sha384_bytes(db::migrations()[i].sql));
    // SQLite's hex() writes upper-case digits, so the digest is raised to match. The cast is
    // needed because toupper is undefined for negative values.
    for (auto& c : hex) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(recorded[i][3], hex);
    EXPECT_EQ(recorded[i][4], "1") << "execution time measured";
  }
  EXPECT_TRUE(std::filesystem::exists(workspace_dir_ / "meta.db"));
}

TEST_F(DbTest, EveryConnectionHasTheVaultSettings) {
  // Take several connections at once so that each is a separately opened one.
  std::vector<db::PooledConnection> held;
  for (int i = 0; i < 3; ++i) {
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    // Keeping the lease stops the pool from handing out the same connection again in the next
    // round.
    held.push_back(std::move(*lease));
  }
  for (auto& conn : held) {
    auto query = [&](const char* sql) {
      // EXPECT is used because ASSERT returns without a value, which does not compile in a lambda
      // that returns text.
      auto stmt = conn->prepare(sql);
      EXPECT_TRUE(stmt);
      EXPECT_TRUE(*stmt->step());
      return stmt->text(0);
    };
    // WAL mode is stored in the database file, but the other three settings belong to a
    // connection, so they have to be applied whenever one is opened.
    EXPECT_EQ(query("PRAGMA journal_mode"), "wal");
    EXPECT_EQ(query("PRAGMA synchronous"), "1");  // NORMAL
    EXPECT_EQ(query("PRAGMA foreign_keys"), "1");
    // The value is in milliseconds, so a blocked connection waits up to 15 seconds for a lock.
    EXPECT_EQ(query("PRAGMA busy_timeout"), "15000");
  }
}

TEST_F(DbTest, SecondRunAppliesNothing) {
  // The install time and the duration are compared as well, since they would show a migration that
  // was run and recorded again.
  const auto before = rows("SELECT version, installed_on, execution_time FROM _vantorel_migrations");
  // This row would be lost if the second run created its table anew.
  exec("INSERT INTO app_meta (key, value, updated_at) VALUES ('k', 'v', 1)");
  auto again = db::migrate(pool());
  ASSERT_TRUE(again) << again.error().message();
  EXPECT_EQ(rows("SELECT version, installed_on, execution_time FROM _vantorel_migrations"), before);
  EXPECT_EQ(scalar("SELECT value FROM app_meta WHERE key = 'k'"), "v");
}

TEST_F(DbTest, RefusesUnknownChangedAndHalfAppliedMigrations) {
  struct Case {
    const char* name;
    const char* tamper;
    const char* message;
  };
  // Version 15 is one past the fourteen known ones, and the single byte x'00' cannot equal a
  // 48-byte SHA-384 checksum.
  const Case cases[] = {
      {"later build", "INSERT INTO _vantorel_migrations (version, description, success, checksum, execution_time) "
                      "VALUES (15, 'future', 1, x'00', 1)",
       "sqlite migration error: migration 15 was previously applied but is missing in the resolved migrations"},
      {"changed text", "UPDATE _vantorel_migrations SET checksum = x'00' WHERE version = 7",
       "sqlite migration error: migration 7 was previously applied but has been modified"},
      {"half applied", "UPDATE _vantorel_migrations SET success = 0 WHERE version = 9",
       "sqlite migration error: migration 9 is partially applied; fix the database and remove its row from the "
       "_vantorel_migrations table"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(c.tamper);
    auto result = db::migrate(pool());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().kind(), CoreError::Kind::Migrate);
    EXPECT_EQ(result.error().message(), c.message);
    // Undo for the next case.
    exec("DELETE FROM _vantorel_migrations WHERE version = 15");
    exec("UPDATE _vantorel_migrations SET success = 1");
    // All checksums are written back, so the repair does not depend on which version a case
    // changed.
    for (const auto& m : db::migrations()) {
      auto lease = pool().acquire();
      ASSERT_TRUE((*lease)->execute("UPDATE _vantorel_migrations SET checksum = ? WHERE version = ?",
                                    db::Blob{digest::sha384_bytes(m.sql)}, m.version));
    }
    // A clean run proves the repair; otherwise the next case could fail because of this one's
    // damage.
    ASSERT_TRUE(db::migrate(pool()));
  }
}

TEST_F(DbTest, UnknownVersionIsReportedBeforeAnyChecksum) {
  // Version 1 comes first in the table, so a check that went row by row would report its checksum.
  // The unknown version must win.
  exec("UPDATE _vantorel_migrations SET checksum = x'00' WHERE version = 1");
  exec("INSERT INTO _vantorel_migrations (version, description, success, checksum, execution_time) "
       "VALUES (15, 'future', 1, x'00', 1)");
  auto result = db::migrate(pool());
  ASSERT_FALSE(result);
  EXPECT_NE(result.error().message().find("migration 15 was previously applied but is missing"), std::string::npos);
}

TEST(DbMigrateTest, FailingMigrationStopsTheRunAndKeepsEarlierOnes) {
  vantorel_testing::TempHome home;
  const auto dir = home.make_dir("ws");
  // Opening the pool does not apply the migrations, which leaves room to put a table in their way
  // first.
  auto pool = db::open_pool(dir);
  ASSERT_TRUE(pool) << pool.error().message();
  {
    // The block gives the lease back before the migration run asks the pool for a connection.
    auto lease = pool->acquire();
    // A table in the way of migration 2.
    ASSERT_TRUE((*lease)->execute_script("CREATE TABLE links (x)"));
  }
  auto result = db::migrate(*pool);
  ASSERT_FALSE(result);
  // The text after the prefix comes from the failing statement, so the start alone is compared and
  // the whole message is shown on failure.
  EXPECT_EQ(result.error().message().rfind("sqlite migration error: while executing migration 2: ", 0), 0u)
      << result.error().message();
  auto lease = pool->acquire();
  // All recorded versions are joined into one text. "1" means that the first migration was kept
  // and that the failed one left no row, not even one marked as unsuccessful.
  auto stmt = (*lease)->prepare("SELECT group_concat(version) FROM _vantorel_migrations");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->text(0), "1");
  // Migration 2 was rolled back as a whole: its column is not there.
  auto column = (*lease)->prepare("SELECT count(*) FROM pragma_table_info('notes') WHERE name = 'excerpt'");
  ASSERT_TRUE(*column->step());
  EXPECT_EQ(column->int64(0), 0);
}

TEST(DbOpenTest, FailsWhenTheDatabaseCannotBeOpened) {
  vantorel_testing::TempHome home;
  // SQLite creates a missing database file but not a missing folder.
  auto missing = db::open_pool(home.root() / "no-such-folder");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind(), CoreError::Kind::Sql);
  EXPECT_EQ(missing.error().message().rfind("sqlite error: ", 0), 0u);

  const auto dir = home.make_dir("ws");
  // SQLite does not read the file when it is opened, so the wrong header shows up at the first
  // real access. Opening the pool has to include such an access to report the error here.
  vantorel_testing::write_file(dir / "meta.db", std::string(4096, 'x'));
  auto garbage = db::open_pool(dir);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().kind(), CoreError::Kind::Sql);
  EXPECT_NE(garbage.error().message().find("not a database"), std::string::npos) << garbage.error().message();
}

TEST_F(DbTest, SchemaConstraints) {
  // One note gets a row in each of the dependent tables, so that a single delete below shows how
  // every one of them reacts.
  exec("INSERT INTO notes (id, path, content_hash) VALUES ('N1', 'a.md', 'h')");
  exec("INSERT INTO chunks (id, note_id, chunk_idx, chunk_type, content_hash, start_line, end_line, start_byte, "
       "end_byte) VALUES ('C1', 'N1', 0, 'Prose', 'h', 1, 1, 0, 1)");
  exec("INSERT INTO note_aliases (note_id, alias, alias_lc) VALUES ('N1', 'A', 'a')");
  exec("INSERT INTO note_blocks (note_id, block_id, byte_offset) VALUES ('N1', 'b', 0)");
  exec("INSERT INTO links (source_id, target_text, link_type) VALUES ('N1', 'x', 'wikilink')");
  exec("INSERT INTO tags (note_id, tag) VALUES ('N1', 't')");

  auto lease = pool().acquire();
  auto& conn = **lease;
  // A note with chunk rows cannot go (NO ACTION), with its chunks gone it can.
  auto blocked = conn.execute("DELETE FROM notes WHERE id = 'N1'");
  ASSERT_FALSE(blocked);
  EXPECT_NE(blocked.error().message().find("FOREIGN KEY"), std::string::npos);
  ASSERT_TRUE(conn.execute("DELETE FROM chunks WHERE note_id = 'N1'"));
  ASSERT_TRUE(conn.execute("DELETE FROM notes WHERE id = 'N1'"));
  // Aliases and blocks go with the note, but links and tags stay behind. Code that deletes a note
  // has to remove those rows itself if they are to go.
  EXPECT_EQ(scalar("SELECT count(*) FROM note_aliases"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM note_blocks"), "0");
  EXPECT_EQ(scalar("SELECT count(*) FROM links"), "1");
  EXPECT_EQ(scalar("SELECT count(*) FROM tags"), "1");

  // One live note per path, any number of dead ones.
  ASSERT_TRUE(conn.execute("INSERT INTO notes (id, path, content_hash, deleted_at) VALUES ('D1', 'p.md', 'h', 1)"));
  // The second deleted note shares its path with the first, and a live one may join them.
  // Uniqueness applies between rows without a deletion time, so just L2 is refused.
  ASSERT_TRUE(conn.execute("INSERT INTO notes (id, path, content_hash, deleted_at) VALUES ('D2', 'p.md', 'h', 2)"));
  ASSERT_TRUE(conn.execute("INSERT INTO notes (id, path, content_hash) VALUES ('L1', 'p.md', 'h')"));
  EXPECT_FALSE(conn.execute("INSERT INTO notes (id, path, content_hash) VALUES ('L2', 'p.md', 'h')"));

  for (const char* status : {"pending", "active", "failed"}) {
    // The status also serves as the content hash, which gives each row its own key.
    EXPECT_TRUE(conn.execute("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at) "
                             "VALUES (?, 't', 'm', ?, 0)",
                             status, status));
  }
  // The hash 'x' is new, so the refusal comes from the status value and not from a duplicate key.
  EXPECT_FALSE(conn.execute("INSERT INTO chunk_embeddings (content_hash, text, model_version, status, updated_at) "
                            "VALUES ('x', 't', 'm', 'done', 0)"));
  // The inserts above left the title out, so this reads the column's default.
  EXPECT_EQ(scalar("SELECT title FROM chunk_embeddings WHERE content_hash = 'pending'"), "none");
}

TEST_F(DbTest, FinalColumnOrder) {
  auto names = [&](const char* table) {
    std::string out;
    for (const auto& row : rows(std::string("SELECT name FROM pragma_table_info('") + table + "')")) {
      out += row[0] + ",";
    }
    return out;
  };
  // Columns added to an existing table are placed at the end, which is why excerpt from migration
  // 2 follows deleted_at. Statements that read columns by position rely on this order.
  EXPECT_EQ(names("notes"),
            "id,path,frontmatter_id,title,content_hash,word_count,created_at,updated_at,frontmatter_json,deleted_at,"
            "excerpt,cover_url,starred,locked,");
  EXPECT_EQ(names("chunk_embeddings"), "content_hash,text,model_version,status,dim,vec,updated_at,title,");
  // The active-row count is answered from the partial index alone.
  auto plan = rows("EXPLAIN QUERY PLAN SELECT count(*), max(updated_at) FROM chunk_embeddings WHERE status = 'active'");
  ASSERT_FALSE(plan.empty());
  // The readable description is the last column of a query plan row.
  EXPECT_NE(plan.back().back().find("idx_chunk_emb_active"), std::string::npos) << plan.back().back();
}

TEST_F(DbTest, AppMetaUpsertSetsValueAndTime) {
  auto lease = pool().acquire();
  // The time is passed in by the caller, so the test can tell the second write from the first by
  // 20 against 10.
  ASSERT_TRUE(db::app_meta::set(**lease, "k", "1", 10));
  ASSERT_TRUE(db::app_meta::set(**lease, "k", "2", 20));
  EXPECT_EQ(rows("SELECT value, updated_at FROM app_meta WHERE key = 'k'"),
            (std::vector<std::vector<std::string>>{{"2", "20"}}));
  // A missing key is a successful call with an empty value; an error is kept for a failing
  // database.
  auto missing = db::app_meta::get(**lease, "absent");
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

// A pool of at most `max_connections`, whose callers wait up to `timeout`.
Result<db::Pool> limited_pool(vantorel_testing::TempHome& home, std::size_t max_connections,
                              std::chrono::milliseconds timeout = std::chrono::seconds(30)) {
  db::PoolOptions options;
  options.max_connections = max_connections;
  options.acquire_timeout = timeout;
  return db::Pool::open(home.make_dir("ws") / "meta.db", options);
}

TEST(DbPoolTest, LimitsConnectionsAndTimesOut) {
  vantorel_testing::TempHome home;
  auto pool = limited_pool(home, 2, std::chrono::milliseconds(50));
  ASSERT_TRUE(pool);
  {
    auto a = pool->acquire();
    auto b = pool->acquire();
    ASSERT_TRUE(a && b);
    EXPECT_EQ(pool->size(), 2u);
    // Both connections are out and the limit is 2, so this call waits the full 50 ms and then
    // gives up.
    auto c = pool->acquire();
    ASSERT_FALSE(c);
    EXPECT_EQ(c.error().message(), "sqlite error: pool timed out while waiting for an open connection");
    EXPECT_FALSE(pool->try_acquire());
  }
  // Returned connections stay open for reuse: both are idle after the block and none was closed.
  EXPECT_EQ(pool->idle(), 2u);
  EXPECT_TRUE(pool->try_acquire());
}

TEST(DbPoolTest, WaitersAreServedInTurn) {
  vantorel_testing::TempHome home;
  // With a single connection every further caller has to queue.
  auto pool = limited_pool(home, 1);
  ASSERT_TRUE(pool);
  auto held = pool->acquire();
  ASSERT_TRUE(held);
  std::mutex mutex;
  std::vector<int> order;
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    // The index is copied into the thread because the loop changes it; everything else is shared
    // by reference and outlives the threads, which are joined below.
    waiters.emplace_back([&, i] {
      auto lease = pool->acquire();
      ASSERT_TRUE(lease);
      // The lease is still held here, and it is released after the lock because it was declared
      // first. With one connection the next waiter cannot get this far earlier, so the list shows
      // the order of service.
      std::lock_guard lock(mutex);
      order.push_back(i);
    });
    // Waiter i is queued before the next one starts.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The count of waiters is polled because starting a thread does not mean it has reached the
    // queue. The deadline keeps a broken pool from hanging the test.
    while (pool->waiting() < static_cast<std::size_t>(i + 1) && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(pool->waiting(), static_cast<std::size_t>(i + 1));
  }
  // Neither waits (the time-out is 30 s) nor goes before the callers in line.
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_FALSE(pool->try_acquire());
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(5));
  // The refused attempt has left no entry of its own in the queue.
  EXPECT_EQ(pool->waiting(), 3u);
  { auto released = std::move(*held); }
  // Returning the held lease starts a chain in which each waiter passes the connection on when its
  // lambda ends. Joining first also makes it valid to read the list without the mutex.
  for (auto& t : waiters) t.join();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

TEST(DbPoolTest, ConnectionLeftInATransactionIsRolledBack) {
  vantorel_testing::TempHome home;
  auto pool = db::open_pool(home.make_dir("ws"));
  ASSERT_TRUE(pool);
  {
    auto lease = pool->acquire();
    // The table is created before BEGIN and so survives. The insert belongs to a transaction that
    // is still open when the lease ends, and returning the connection has to undo it.
    ASSERT_TRUE((*lease)->execute_script("CREATE TABLE t (x); BEGIN; INSERT INTO t VALUES (1);"));
  }
  auto lease = pool->acquire();
  EXPECT_FALSE((*lease)->in_transaction());
  auto stmt = (*lease)->prepare("SELECT count(*) FROM t");
  ASSERT_TRUE(*stmt->step());
  EXPECT_EQ(stmt->int64(0), 0);
}

TEST(DbStatementTest, CacheKeepsAtMostItsCapacityAndNestedUseWorks) {
  vantorel_testing::TempHome home;
  db::ConnectOptions options;
  options.statement_cache_capacity = 3;
  auto conn = db::Connection::open(home.make_dir("ws") / "x.db", options);
  ASSERT_TRUE(conn);
  for (int i = 0; i < 10; ++i) {
    // Ten different texts compete for three places, and each statement is released at the end of
    // its round.
    auto stmt = conn->prepare("SELECT " + std::to_string(i));
    ASSERT_TRUE(stmt);
  }
  EXPECT_EQ(conn->cached_statements(), 3u);
  // The same text while its cached statement is still stepping: a separate statement.
  auto outer = conn->prepare("SELECT 1 UNION ALL SELECT 2");
  ASSERT_TRUE(*outer->step());
  auto inner = conn->prepare("SELECT 1 UNION ALL SELECT 2");
  ASSERT_TRUE(*inner->step());
  // The outer row is read after the inner statement has stepped, which would fail if both shared
  // one cursor.
  EXPECT_EQ(outer->int64(0), 1);
  EXPECT_EQ(inner->int64(0), 1);
  // Moving on to 2 shows that the inner use did not reset the outer statement.
  ASSERT_TRUE(*outer->step());
  EXPECT_EQ(outer->int64(0), 2);
}

TEST(DbTransactionTest, NestedTransactionRollsBackAlone) {
  vantorel_testing::TempHome home;
  auto conn = db::Connection::open(home.make_dir("ws") / "x.db", db::ConnectOptions{});
  ASSERT_TRUE(conn);
  ASSERT_TRUE(conn->execute_script("CREATE TABLE t (x)"));
  {
    auto outer = db::Transaction::begin(*conn);
    ASSERT_TRUE(outer);
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (1)"));
    {
      // SQLite refuses a second BEGIN on the same connection, so the inner level must be able to
      // end without ending the outer one.
      auto inner = db::Transaction::begin(*conn);
      ASSERT_TRUE(inner);
      ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (2)"));
    }  // dropped: rolled back
    // A read transaction inside the caller's adds nothing and ends nothing.
    { auto read = db::ReadTransaction::begin(*conn); ASSERT_TRUE(read); }
    // Neither the inner rollback nor the end of the read transaction may close the outer
    // transaction, or the commit below would have nothing to commit.
    EXPECT_TRUE(conn->in_transaction());
    ASSERT_TRUE(outer->commit());
  }
  {
    // Leaving the block without a commit discards row 3.
    auto dropped = db::Transaction::begin(*conn);
    ASSERT_TRUE(conn->execute("INSERT INTO t VALUES (3)"));
  }
  auto stmt = conn->prepare("SELECT group_concat(x) FROM t");
  ASSERT_TRUE(*stmt->step());
  // Row 2 went with the inner level and row 3 with the dropped transaction, so the committed row 1
  // remains.
  EXPECT_EQ(stmt->text(0), "1");
  EXPECT_FALSE(conn->in_transaction());
  // The depth has to return to 0 after commits and rollbacks alike, since the connection goes on
  // to be used.
  EXPECT_EQ(conn->transaction_depth, 0);
}

// A count read in the snapshot body, with a row committed by another connection in
// between: the body keeps seeing the database as it was at its first read.
TEST(DbSnapshotTest, OneSnapshotForTheWholeBodyOnOneLease) {
  vantorel_testing::TempHome home;
  auto pool = db::open_pool(home.make_dir("ws"));
  ASSERT_TRUE(pool);
  ASSERT_TRUE(db::with_connection(*pool, [](db::Connection& conn) { return conn.execute_script("CREATE TABLE t (x)"); }));
  const auto count = [](db::Connection& conn) {
    auto stmt = conn.prepare("SELECT COUNT(*) FROM t");
    EXPECT_TRUE(stmt && *stmt->step());
    return stmt->int64(0);
  };
  // The counter grows with each lease and does not fall when one is returned, so the difference
  // tells how many the body took.
  const std::uint64_t leases_before = pool->leases();
  // Starting at -1 keeps a body that was not run from passing for a count of 0.
  std::int64_t first = -1;
  std::int64_t second = -1;
  auto done = db::with_snapshot(*pool, [&](db::Connection& conn) -> Result<void> {
    // This read has to come before the insert: the snapshot is fixed by the first read and not by
    // the start of the transaction.
    first = count(conn);
    // The second connection is opened directly and not taken from the pool, so it does not disturb
    // the lease count. WAL mode lets it commit while the snapshot is still being read.
    auto other = db::Connection::open(pool->database_path(), db::ConnectOptions{});
    if (!other) return fail(std::move(other).error());
    // Errors travel out as the body's result because ASSERT cannot be used in a lambda that
    // returns a value.
    if (auto inserted = other->execute("INSERT INTO t VALUES (1)"); !inserted) return inserted;
    second = count(conn);
    return {};
  });
  ASSERT_TRUE(done) << done.error().message();
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 0);
  EXPECT_EQ(pool->leases(), leases_before + 1);
  // The snapshot ended with the body: the connection sees the row now.
  ASSERT_TRUE(db::with_snapshot(*pool, [&](db::Connection& conn) -> Result<void> {
    EXPECT_EQ(count(conn), 1);
    return {};
  }));
  // Every connection is idle again, so no lease was left open by the snapshots.
  EXPECT_EQ(pool->idle(), pool->size());
}

}  // namespace
}  // namespace vantorel_core
