// The page's command path: task dispatch from call to answer, and the wire writer
// against a general JSON tree for a large list answer.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <vector>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "vantorel_lib/invoke.hpp"
#include "vantorel_lib/ipc_records.hpp"
#include "vantorel_lib/wire.hpp"

namespace {

using namespace vantorel_lib;
using Clock = std::chrono::steady_clock;

// One invocation at a time through the dispatcher onto a task pool, timed from the
// call to the answer. Reports the median and the 99th percentile.
void BM_TaskDispatchCallToAnswer(benchmark::State& state) {
  // Only a default state and an executor are supplied here: no vault is opened on it and the other
  // two pointers are null. The answer's outcome is not checked, so the figures cover the time to
  // an answer of either kind.
  state::AppState app_state;
  boost::asio::thread_pool pool(4);
  InvokeServices services{nullptr, &app_state, nullptr, pool.get_executor(), pool.get_executor()};
  std::vector<double> micros;
  // Room for every sample is taken up front, so that push_back does not reallocate and copy
  // between invocations.
  micros.reserve(static_cast<std::size_t>(state.max_iterations));
  for (auto _ : state) {
    std::atomic<bool> done{false};
    const auto start = Clock::now();
    invoke_handler(services, "note_read", R"({"id":"0f3c2a"})", [&](InvokeAnswer answer) {
      benchmark::DoNotOptimize(answer);
      done.store(true, std::memory_order_release);
      done.notify_one();
    });
    // Returns only once the flag is no longer false, so an answer that arrives before this line
    // ends the wait at once. The acquire load pairs with the callback's release store.
    done.wait(false, std::memory_order_acquire);
    micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  pool.join();
  std::sort(micros.begin(), micros.end());
  // The percentiles are read by position in the sorted samples: with 100,000 of them, index 50,000
  // and index 99,000. At least one sample is required.
  state.counters["p50_us"] = micros[micros.size() / 2];
  state.counters["p99_us"] = micros[micros.size() * 99 / 100];
}
// The fixed iteration count sets the sample size for the percentiles. Real time is used because
// the calling thread mostly sleeps while the pool works, so its CPU time would say little.
BENCHMARK(BM_TaskDispatchCallToAnswer)->Iterations(100000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Every field is computed from the index alone, so both writers below serialize identical input.
std::vector<ipc::NoteSummary> summaries(std::size_t count) {
  std::vector<ipc::NoteSummary> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    auto& n = out[i];
    n.id = "01HZX" + std::to_string(100000 + i);
    n.path = "projects/area " + std::to_string(i % 37) + "/Note number " + std::to_string(i) + ".md";
    n.title = "Note number " + std::to_string(i) + " — 会議メモ";
    // The quotes and the line break force both writers through their escaping path, and the title
    // above adds multi-byte characters.
    n.excerpt = "A short excerpt of the body text with \"quotes\" and a line\nbreak, about a hundred and twenty "
                "characters long in the usual case here.";
    n.tags = {"project", "meeting", "tag" + std::to_string(i % 11)};
    n.updated_at = 1.7e12 + static_cast<double>(i) * 1000.0;
    n.created_at = 1.6e12 + static_cast<double>(i) * 977.0;
    n.word_count = static_cast<std::int32_t>(i % 4000);
    n.backlink_count = static_cast<std::int32_t>(i % 13);
    // The other four in five notes keep an empty optional, which the JSON tree below writes as
    // null.
    if (i % 5 == 0) n.cover_url = "attachments/cover" + std::to_string(i) + ".png";
    n.starred = i % 7 == 0;
  }
  return out;
}

void BM_NoteSummariesWireWriter(benchmark::State& state) {
  const auto notes = summaries(10000);
  for (auto _ : state) {
    std::string text = wire::to_json(notes);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NoteSummariesWireWriter)->Unit(benchmark::kMillisecond);

// The same answer through an ordered JSON tree, for comparison.
void BM_NoteSummariesOrderedJsonTree(benchmark::State& state) {
  const auto notes = summaries(10000);
  for (auto _ : state) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& n : notes) {
      nlohmann::ordered_json o;
      o["id"] = n.id;
      o["path"] = n.path;
      o["title"] = n.title;
      o["excerpt"] = n.excerpt;
      o["tags"] = n.tags;
      o["updated_at"] = n.updated_at;
      o["created_at"] = n.created_at;
      o["word_count"] = n.word_count;
      o["backlink_count"] = n.backlink_count;
      o["cover_url"] = n.cover_url ? nlohmann::ordered_json(*n.cover_url) : nlohmann::ordered_json(nullptr);
      o["starred"] = n.starred;
      list.push_back(std::move(o));
    }
    // Compact output with non-ASCII text kept as UTF-8. The replace handler substitutes invalid
    // UTF-8, where the default handler would throw.
    std::string text = list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_NoteSummariesOrderedJsonTree)->Unit(benchmark::kMillisecond);

}  // namespace
