// Vector index: build time over clustered 768-dimensional unit vectors, search
// latency percentiles at k = 50, and recall@10 against exact search.
#include <benchmark/benchmark.h>
#include <tbb/parallel_for.h>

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
#include "vantorel_search/vector.hpp"

using vantorel_search::vector::VectorIndex;

namespace {

using clustered_vectors::kDim;
using clustered_vectors::normalise;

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

const VectorIndex& built_index(std::size_t count) {
  static std::map<std::size_t, std::unique_ptr<VectorIndex>> cache;
  auto& slot = cache[count];
  if (!slot) slot = std::make_unique<VectorIndex>(VectorIndex::build(dataset(count)));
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

void BM_Build(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& entries = dataset(count);
  for (auto _ : state) {
    VectorIndex index = VectorIndex::build(entries);
    benchmark::DoNotOptimize(index.size());
  }
}
BENCHMARK(BM_Build)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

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

// Not a timing: the share of the exact 10 nearest neighbours that the index finds.
void BM_RecallAt10(benchmark::State& state) {
  const auto count = static_cast<std::size_t>(state.range(0));
  const auto& entries = dataset(count);
  const VectorIndex& index = built_index(count);
  constexpr std::size_t kQueries = 200;
  double recall = 0;
  for (auto _ : state) {
    std::vector<std::size_t> found(kQueries, 0);
    tbb::parallel_for(std::size_t{0}, kQueries, [&](std::size_t i) {
      const std::vector<float> query = query_near(count, i);
      std::vector<std::pair<double, std::size_t>> exact(count);
      for (std::size_t e = 0; e < count; ++e) {
        double dot = 0;
        for (std::size_t j = 0; j < kDim; ++j) dot += static_cast<double>(query[j]) * entries[e].second[j];
        exact[e] = {-dot, e};
      }
      std::partial_sort(exact.begin(), exact.begin() + 10, exact.end());
      std::set<std::string> truth;
      for (int r = 0; r < 10; ++r) truth.insert(entries[exact[r].second].first);
      for (const auto& hit : index.search(query, 10, -1.0f)) found[i] += truth.count(hit.first);
    });
    std::size_t total = 0;
    for (std::size_t f : found) total += f;
    recall = static_cast<double>(total) / (10.0 * kQueries);
  }
  state.counters["recall_at_10"] = recall;
}
BENCHMARK(BM_RecallAt10)->Arg(10'000)->Arg(100'000)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace
