// The background embedding worker: one pass at a time, re-armed on a timer.
#include "vantorel_lib/embed_worker.hpp"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include "vantorel_core/embed_index_chunks.hpp"
#include "vantorel_core/index_lock.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_lib/json_writer.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_lib::embed_worker {

namespace {

namespace db = vantorel_core::db;
namespace embed_index = vantorel_core::embed_index;
using namespace std::chrono_literals;

// Bounds how long one pass holds the index lock.
constexpr std::int64_t kChunksPerPass = 8;
constexpr auto kIdleWait = 3s;
// Also the first step of the wait in model_backoff.
constexpr auto kFailureWait = 5s;
constexpr auto kMaxModelWait = 60s;

std::shared_ptr<spdlog::logger> log() { return logging::logger("vantorel_lib::embed_worker"); }

// A failed query counts as 0, the same as no rows, so run_pass then takes the idle path and asks
// again after kIdleWait.
std::int64_t count_status(const db::Pool& pool, const char* sql) {
  auto count = db::with_connection(pool, [&](db::Connection& conn) -> vantorel_core::Result<std::int64_t> {
    auto statement = conn.prepare(sql);
    if (!statement) return vantorel_core::fail(std::move(statement).error());
    auto row = statement->step();
    if (!row) return vantorel_core::fail(std::move(row).error());
    return *row ? statement->int64(0) : 0;
  });
  return count ? *count : 0;
}

constexpr const char* kPendingCount = "SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'pending'";
constexpr const char* kActiveCount = "SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'active'";

// Nobody but the queued handler owns the worker: each posted pass or timer wait holds a shared
// pointer to it. The next pass is armed only after the current one has returned, which keeps
// passes from overlapping. The app and state are held by reference and must outlive the handlers.
class Worker : public std::enable_shared_from_this<Worker> {
 public:
  Worker(AppHandle& app, state::AppState& state, std::shared_ptr<embed_engine::EmbedEngine> engine,
         const boost::asio::any_io_executor& executor)
      : app_(app), state_(state), engine_(std::move(engine)), executor_(executor), timer_(executor) {}

  // Needs an object already owned by a shared_ptr, because of shared_from_this. Without a model
  // folder nothing is posted, and the worker goes with its last handle.
  void start() {
    if (!engine_->model_dir()) {
      log()->warn("embed worker: model not found, embeddings disabled");
      return;
    }
    boost::asio::post(executor_, [self = shared_from_this()] { self->pass(); });
  }

 private:
  // Runs one pass and arms the next after the wait the pass asks for.
  void pass() {
    const auto wait = run_pass();
    if (wait == std::chrono::milliseconds::zero()) {
      // Posted and not called directly, so that other work on the executor gets its turn and the
      // stack does not grow with each pass.
      boost::asio::post(executor_, [self = shared_from_this()] { self->pass(); });
      return;
    }
    timer_.expires_after(wait);
    timer_.async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
      // A cancelled wait arrives with an error; not re-arming lets the last handle go and ends the
      // worker.
      if (!ec) self->pass();
    });
  }

  std::chrono::milliseconds run_pass() {
    std::optional<std::pair<db::Pool, std::filesystem::path>> vault;
    {
      // The pool and root are copied out under the shared lock, which is released before the slow
      // work, so commands that need the state are not held up by an embedding pass.
      std::shared_lock lock(state_.lock);
      if (state_.session) vault.emplace(state_.session->pool, state_.session->root);
    }
    if (!vault) return kIdleWait;
    const auto& [pool, root] = *vault;

    if (count_status(pool, kPendingCount) == 0) {
      report(app_, pool, last_);
      // Warmed only when nothing is pending, so the index is not rebuilt after every batch.
      engine_->warm_index(pool);
      return kIdleWait;
    }
    report(app_, pool, last_);
    embed_index::EmbedChunksOutcome outcome;
    {
      // Held from the reading of the pending rows until their results are stored, and released
      // before the report and the choice of the next wait.
      auto lock = vantorel_core::IndexLock::acquire(root);
      if (!lock) {
        log()->warn("embed worker: index lock failed error={:?}", lock.error().message());
        return kFailureWait;
      }
      auto chunks = embed_index::pending_chunks(pool, kChunksPerPass);
      if (!chunks) {
        log()->warn("embed worker: pending query failed error={:?}", chunks.error().message());
        return kFailureWait;
      }
      // The count above was made without the index lock, so the rows may have gone since; a wait
      // of zero simply counts again.
      if (chunks->empty()) return std::chrono::milliseconds::zero();
      outcome = embed_index::embed_chunks(
          pool, *chunks, [this](std::span<const embed_index::PendingChunk> batch) { return embed(batch); });
    }
    if (outcome.failed > 0) {
      log()->warn("embed worker: batch had poisoned chunks ok={} failed={}", outcome.ok, outcome.failed);
    }
    report(app_, pool, last_);
    // Checked before the reset below, so the wait keeps growing over consecutive passes without a
    // model.
    if (outcome.model_unavailable) return model_backoff();
    model_wait_.reset();
    // Nothing stored and nothing marked: the rows cannot move now, so do not spin.
    if (outcome.ok == 0 && outcome.failed == 0) return kFailureWait;
    // More may be pending. With 20 chunks that all succeed, passes take 8, 8 and 4, and a fourth
    // finds none and goes idle.
    return std::chrono::milliseconds::zero();
  }

  // Rows stay 'pending' while the model cannot be had: wait 5 s, doubling to 60 s, with
  // one warning per streak.
  std::chrono::milliseconds model_backoff() {
    if (!model_wait_) {
      log()->warn("embed worker: embedding model unavailable, pending chunks wait for it");
      model_wait_ = kFailureWait;
    } else {
      // The waits run 5, 10, 20 and 40 s; the next doubling gives 80 and is cut to 60. The
      // explicit type is needed because the limit is in seconds and the wait in milliseconds.
      model_wait_ = std::min<std::chrono::milliseconds>(*model_wait_ * 2, kMaxModelWait);
    }
    return *model_wait_;
  }

  // Called by embed_chunks with the index lock held. Texts keep the order of the batch, and the
  // model_unavailable flag is passed on so that run_pass can choose the backoff.
  embed_index::BatchVectors embed(std::span<const embed_index::PendingChunk> batch) {
    std::vector<std::string> texts;
    texts.reserve(batch.size());
    for (const auto& chunk : batch) texts.push_back(embed_index::chunk_embedding_text(chunk));
    auto vectors = engine_->embed_raw_blocking(texts);
    if (!vectors) {
      return vantorel_storage::unexpected(
          embed_index::BatchFailure{"embed: " + vectors.error().message, vectors.error().model_unavailable});
    }
    return std::vector<std::vector<float>>(std::make_move_iterator(vectors->begin()),
                                           std::make_move_iterator(vectors->end()));
  }

  AppHandle& app_;
  state::AppState& state_;
  std::shared_ptr<embed_engine::EmbedEngine> engine_;
  boost::asio::any_io_executor executor_;
  boost::asio::steady_timer timer_;
  // The counts last sent; empty until the first report, which is therefore sent whatever the
  // counts are.
  std::optional<ProgressPair> last_;
  // Empty outside a streak of passes without a model; that is also what limits the warning to one
  // per streak.
  std::optional<std::chrono::milliseconds> model_wait_;
};

}  // namespace

// Emits only when a count has changed since `last`, so idle passes send nothing. A pass that
// stores 8 of 20 chunks moves the pair from (20, 0) to (12, 8) and is sent.
void report(AppHandle& app, const db::Pool& pool, std::optional<ProgressPair>& last) {
  const ProgressPair now{count_status(pool, kPendingCount), count_status(pool, kActiveCount)};
  if (last == now) return;
  last = now;
  wire::JsonWriter out;
  out.begin_object();
  out.key("pending");
  out.int64(now.first);
  out.key("active");
  out.int64(now.second);
  out.end_object();
  app.emit("embed://progress", out.text());
}

void spawn(AppHandle& app, state::AppState& state, std::shared_ptr<embed_engine::EmbedEngine> engine,
           const boost::asio::any_io_executor& executor) {
  // The local handle ends with this statement; the pass posted by start keeps the worker alive.
  std::make_shared<Worker>(app, state, std::move(engine), executor)->start();
}

}  // namespace vantorel_lib::embed_worker
