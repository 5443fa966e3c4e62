// Vector index: build time over clustered 768-dimensional unit vectors, search
// latency percentiles at k = 50, and recall@10 against exact search; each side by side
// with stock hnswlib on the same data and the same thread pool.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

// hnswlib's header defines functions and variables without `inline`, and the search
// library holds its own copy of them: this copy goes under other names.
#define hnswlib stock_hnswlib
#define cpuid stock_hnswlib_cpuid
#define xgetbv stock_hnswlib_xgetbv
#define AVXCapable stock_hnswlib_avx_capable
#define AVX512Capable stock_hnswlib_avx512_capable
#include <hnswlib/hnswlib.h>
#undef hnswlib
#undef cpuid
#undef xgetbv
#undef AVXCapable
#undef AVX512Capable

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "clustered_vectors.hpp"
#include "kernels.hpp"
#include "vantorel_search/vector.hpp"

using vantorel_search::vector::VectorIndex;

namespace {

using clustered_vectors::kDim;
using clustered_vectors::normalise;

// The stock library as the vector index is configured: 16 connections, ef 200 at
// construction and at search (the index's ef for k = 50), inner product on unit vectors.
constexpr std::size_t kConnections = 16;
constexpr std::size_t kEfConstruction = 200;
constexpr std::size_t kStockSearchEf = 200;

// hnswlib picks its distance code when it is compiled, from the build's target flags.
#if defined(USE_AVX512)
constexpr const char* kStockDistance = "AVX-512";
#elif defined(USE_AVX)
constexpr const char* kStockDistance = "AVX";
#elif defined(USE_SSE)
constexpr const char* kStockDistance = "SSE";
#else
constexpr const char* kStockDistance = "scalar";
#endif

[[maybe_unused]] const bool kContextAdded = [] {
  benchmark::AddCustomContext("vantorel_kernels",
                              std::string(vantorel_search::kernels::name(vantorel_search::kernels::active_instruction_set())));
  benchmark::AddCustomContext("hnswlib_distance", kStockDistance);
  return true;
}();

// Random but clustered: one centre per 100 points, each point a noisy copy.
std::vector<VectorIndex::Entry> clustered_entries(std::size_t count, unsigned seed) {
  auto vectors = clustered_vectors::clustered_unit_vectors(count, std::max<std::size_t>(1, count / 100), seed);
  std::vector<VectorIndex::Entry> entries(count);
  for (std::size_t i = 0; i < count; ++i) entries[i] = {"chunk-" + std::to_string(i), std::move(vectors[i])};
  return entries;
}

const std::vector<VectorIndex::Entry>& dataset(std::size_t count) {
  static std::map<std::size_t, std::vector<VectorIndex::Entry>> cache;
  auto it = cache.find(count);
  if (it == cache.end()) it = cache.emplace(count, clustered_entries(count, 42)).first;
  return it->second;
}

struct StockIndex {
  explicit StockIndex(std::size_t capacity)
      : space(kDim), graph(&space, std::max<std::size_t>(capacity, 1), kConnections, kEfConstruction) {}
  stock_hnswlib::InnerProductSpace space;  // must outlive the graph
  stock_hnswlib::HierarchicalNSW<float> graph;
};

// The same insertion as VectorIndex::build: the first point alone, the rest in
// parallel on the TBB pool.
std::unique_ptr<StockIndex> build_stock(const std::vector<VectorIndex::Entry>& entries) {
  auto index = std::make_unique<StockIndex>(entries.size());
  index->graph.setEf(kStockSearchEf);
  index->graph.addPoint(entries[0].second.data(), 0);
  tbb::parallel_for(std::size_t{1}, entries.size(),
                    [&](std::size_t i) { index->graph.addPoint(entries[i].second.data(), i); });
  return index;
}

const VectorIndex& built_index(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<VectorIndex>> cache;
  auto& slot = cache[count];
  if (!slot) slot = std::make_unique<VectorIndex>(VectorIndex::build(dataset(count)));
  return *slot;
}

const StockIndex& built_stock(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<StockIndex>> cache;
  auto& slot = cache[count];
  if (!slot) slot = build_stock(dataset(count));
  return *slot;
}

std::vector<float> query_near(std::size_t count, std::size_t i) {
  std::mt19937 random(static_cast<unsigned>(i));
  std::normal_distribution<float> noise(0.0f, 0.03f);
  std::vector<float> q = dataset(count)[(i * 7919) % count].second;
  for (float& x : q) x += noise(random);
  normalise(q);
  return q;
}

double thread_cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
}

double process_cpu_s() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Wall time, and the processor time of all threads, which depends less on how many
// cores the rest of a busy machine leaves free.
struct Spent {
  double wall_s = 0;
  double cpu_s = 0;
};

template <class Work>
Spent time_of(Work work) {
  const auto start = std::chrono::steady_clock::now();
  const double cpu_start = process_cpu_s();
  work();
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          process_cpu_s() - cpu_start};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_Build(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& entries = dataset(count);
  for (auto _ : state) {
    VectorIndex index = VectorIndex::build(entries);
    benchmark::DoNotOptimize(index.size());
  }
}
BENCHMARK(BM_Build)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Both builds in each iteration: ratio = ours / stock at the median (below 1 means faster).
void BM_BuildVersusHnswlib(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& entries = dataset(count);
  std::vector<double> ours, stock, ours_cpu, stock_cpu;
  for (auto _ : state) {
    const auto build_ours = [&] {
      const Spent spent = time_of([&] { benchmark::DoNotOptimize(VectorIndex::build(entries).size()); });
      ours.push_back(spent.wall_s);
      ours_cpu.push_back(spent.cpu_s);
    };
    const auto build_theirs = [&] {
      const Spent spent = time_of([&] { benchmark::DoNotOptimize(build_stock(entries).get()); });
      stock.push_back(spent.wall_s);
      stock_cpu.push_back(spent.cpu_s);
    };
    // Each iteration builds both, taking turns going first.
    if (ours.size() % 2 == 0) {
      build_ours();
      build_theirs();
    } else {
      build_theirs();
      build_ours();
    }
  }
  state.counters["ours_s"] = median(ours);
  state.counters["hnswlib_s"] = median(stock);
  state.counters["ratio"] = median(ours) / median(stock);
  state.counters["ours_cpu_s"] = median(ours_cpu);
  state.counters["hnswlib_cpu_s"] = median(stock_cpu);
  state.counters["cpu_ratio"] = median(ours_cpu) / median(stock_cpu);
}
BENCHMARK(BM_BuildVersusHnswlib)->Arg(10'000)->Arg(100'000)->Iterations(3)->Unit(benchmark::kSecond)->UseRealTime();

void BM_Search(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto k = static_cast<std::size_t>(state.range(1));
  const VectorIndex& index = built_index(count);
  std::vector<std::vector<float>> queries;
  for (std::size_t i = 0; i < 1000; ++i) queries.push_back(query_near(count, i));

  // Wall time, and the thread's own processor time, which a busy machine inflates less.
  std::vector<double> wall, cpu;
  std::size_t q = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double cpu_start = thread_cpu_ms();
    auto hits = index.search(queries[q++ % queries.size()], k, -1.0f);
    cpu.push_back(thread_cpu_ms() - cpu_start);
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    benchmark::DoNotOptimize(hits.data());
  }
  std::sort(wall.begin(), wall.end());
  std::sort(cpu.begin(), cpu.end());
  state.counters["p50_ms"] = wall[wall.size() / 2];
  state.counters["p99_ms"] = wall[wall.size() * 99 / 100];
  state.counters["cpu_p50_ms"] = cpu[cpu.size() / 2];
}
BENCHMARK(BM_Search)->Args({10'000, 50})->Args({100'000, 50})->Args({100'000, 10})->Unit(benchmark::kMicrosecond);

// Each query on both indexes (processor time of the thread, less inflated by a busy
// machine than wall time): ratio = ours / stock at the median.
void BM_SearchVersusHnswlib(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto k = static_cast<std::size_t>(state.range(1));
  const VectorIndex& index = built_index(count);
  const StockIndex& stock = built_stock(count);
  std::vector<std::vector<float>> queries;
  for (std::size_t i = 0; i < 1000; ++i) queries.push_back(query_near(count, i));

  std::vector<double> ours_ms, stock_ms;
  std::size_t q = 0;
  for (auto _ : state) {
    const std::vector<float>& query = queries[q % queries.size()];
    // The second search of a query finds the first one's vectors in cache, so the two
    // take turns going first.
    const auto ours = [&] {
      const double start = thread_cpu_ms();
      auto hits = index.search(query, k, -1.0f);
      ours_ms.push_back(thread_cpu_ms() - start);
      benchmark::DoNotOptimize(hits.data());
    };
    const auto theirs = [&] {
      const double start = thread_cpu_ms();
      auto found = stock.graph.searchKnn(query.data(), k);
      stock_ms.push_back(thread_cpu_ms() - start);
      benchmark::DoNotOptimize(found.size());
    };
    if (q++ % 2 == 0) {
      ours();
      theirs();
    } else {
      theirs();
      ours();
    }
  }
  state.counters["ours_p50_ms"] = median(ours_ms);
  state.counters["hnswlib_p50_ms"] = median(stock_ms);
  state.counters["ratio"] = median(ours_ms) / median(stock_ms);
}
BENCHMARK(BM_SearchVersusHnswlib)->Args({10'000, 50})->Args({100'000, 50})->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Not a timing: the share of the exact 10 nearest neighbours that each index finds.
void BM_RecallAt10(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& entries = dataset(count);
  const VectorIndex& index = built_index(count);
  const StockIndex& stock = built_stock(count);
  constexpr std::size_t kQueries = 200;
  double recall = 0, stock_recall = 0;
  for (auto _ : state) {
    std::vector<std::size_t> found(kQueries, 0), stock_found(kQueries, 0);
    tbb::parallel_for(std::size_t{0}, kQueries, [&](std::size_t i) {
      const std::vector<float> query = query_near(count, i);
      std::vector<std::pair<double, std::size_t>> exact(count);
      for (std::size_t e = 0; e < count; ++e) {
        double dot = 0;
        for (std::size_t j = 0; j < kDim; ++j) dot += static_cast<double>(query[j]) * entries[e].second[j];
        exact[e] = {-dot, e};
      }
      std::partial_sort(exact.begin(), exact.begin() + 10, exact.end());
      std::set<std::size_t> truth;
      for (int r = 0; r < 10; ++r) truth.insert(exact[r].second);
      std::set<std::string> truth_keys;
      for (std::size_t e : truth) truth_keys.insert(entries[e].first);
      for (const auto& hit : index.search(query, 10, -1.0f)) found[i] += truth_keys.count(hit.first);
      auto top = stock.graph.searchKnn(query.data(), 10);
      for (; !top.empty(); top.pop()) stock_found[i] += truth.count(top.top().second);
    });
    std::size_t total = 0, stock_total = 0;
    for (std::size_t i = 0; i < kQueries; ++i) {
      total += found[i];
      stock_total += stock_found[i];
    }
    recall = static_cast<double>(total) / (10.0 * kQueries);
    stock_recall = static_cast<double>(stock_total) / (10.0 * kQueries);
  }
  state.counters["recall_at_10"] = recall;
  state.counters["hnswlib_recall_at_10"] = stock_recall;
}
BENCHMARK(BM_RecallAt10)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
