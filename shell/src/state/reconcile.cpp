// The reconcile that brings a vault's index in line with its files when it is opened.
#include <chrono>
#include <functional>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "vantorel_core/fts.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/vault_open.hpp"
#include "vantorel_lib/watcher_bridge.hpp"

namespace vantorel_lib::commands {

namespace {

std::shared_ptr<spdlog::logger> log() { return logging::logger("vantorel_lib::commands"); }

vantorel_core::Result<std::int64_t> remove_orphan_embeddings(const vantorel_core::db::Pool& pool) {
  return vantorel_core::db::with_connection(
      pool, [](vantorel_core::db::Connection& conn) -> vantorel_core::Result<std::int64_t> {
        auto done = conn.execute(
            "DELETE FROM chunk_embeddings WHERE NOT EXISTS (SELECT 1 FROM chunks c "
            "WHERE c.content_hash = chunk_embeddings.content_hash AND c.deleted_at IS NULL)");
        if (!done) return vantorel_core::fail(std::move(done).error());
        return conn.changes();
      });
}

// The background scan gives way to the opening's first reads (the page loads its views
// as soon as the vault is open), which would otherwise share the cores and the database
// with it: it starts once no connection of the pool has been lent out for a quiet
// spell, and at the latest a little over a second after the opening.
constexpr auto kQuietCheck = std::chrono::milliseconds(10);
constexpr auto kQuietSpell = std::chrono::milliseconds(100);
constexpr auto kLongestWait = std::chrono::milliseconds(1500);

class QuietWait : public std::enable_shared_from_this<QuietWait> {
 public:
  QuietWait(const boost::asio::any_io_executor& runtime, vantorel_core::db::Pool pool, std::function<void()> then)
      : timer_(runtime), pool_(std::move(pool)), then_(std::move(then)) {}

  void check() {
    const auto now = std::chrono::steady_clock::now();
    if (pool_.size() > pool_.idle()) quiet_since_ = now;
    if (pool_.is_closed() || now - quiet_since_ >= kQuietSpell || now - started_ >= kLongestWait) {
      then_();
      return;
    }
    timer_.expires_after(kQuietCheck);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code&) { self->check(); });
  }

 private:
  boost::asio::steady_timer timer_;
  vantorel_core::db::Pool pool_;
  std::function<void()> then_;
  const std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  std::chrono::steady_clock::time_point quiet_since_ = started_;
};

}  // namespace

void reconcile_vault(const vantorel_core::db::Pool& pool, const std::filesystem::path& vault_root) {
  if (auto scanned = vantorel_core::indexer::full_scan(pool, vault_root); !scanned) {
    log()->warn("full_scan failed error={:?}", scanned.error().message());
  }
  // Temporaries of note writes a crash interrupted: never notes, never indexed.
  if (const auto swept = vantorel_core::note_files::remove_stale_temporaries_below(vault_root); swept > 0) {
    log()->info("removed stale note temporaries count={}", swept);
  }
  if (auto removed = remove_orphan_embeddings(pool); !removed) {
    log()->warn("orphan embedding gc failed error={:?}", removed.error().message());
  } else if (*removed > 0) {
    log()->info("gc: removed orphan embeddings count={}", *removed);
  }
  if (auto filled = vantorel_core::fts::backfill_if_needed(pool); !filled) {
    log()->warn("fts backfill failed error={:?}", filled.error().message());
  } else if (*filled > 0) {
    log()->info("fts: backfilled notes count={}", *filled);
  }
}

void spawn_reconcile(AppHandle& app, const boost::asio::any_io_executor& runtime, vantorel_core::db::Pool pool,
                     std::filesystem::path vault_root) {
  auto wait = std::make_shared<QuietWait>(runtime, pool, [&app, pool, root = std::move(vault_root)] {
    reconcile_vault(pool, root);
    watcher_bridge::emit_vault_changed(app, {});
  });
  boost::asio::post(runtime, [wait] { wait->check(); });
}

}  // namespace vantorel_lib::commands
