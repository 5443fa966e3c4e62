#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include <boost/asio/any_io_executor.hpp>

#include "vantorel_core/db.hpp"
#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"

namespace vantorel_lib::embed_engine {
class EmbedEngine;
}

// The desktop process's background embedding worker: drains the open vault's queue of
// pending chunk embeddings and reports the progress to the page.
namespace vantorel_lib::embed_worker {

// The last (pending, active) pair sent as "embed://progress".
using ProgressPair = std::pair<std::int64_t, std::int64_t>;

// Starts the worker on `executor`; returns at once. Called once by the desktop set-up.
// It reads the open vault from `state` at every pass.
void spawn(AppHandle& app, state::AppState& state, std::shared_ptr<embed_engine::EmbedEngine> engine,
           const boost::asio::any_io_executor& executor);

// Counts the queue and sends "embed://progress" when the pair differs from the last sent.
void report(AppHandle& app, const vantorel_core::db::Pool& pool, std::optional<ProgressPair>& last);

}  // namespace vantorel_lib::embed_worker
