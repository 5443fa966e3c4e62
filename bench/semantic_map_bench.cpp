// Semantic-map layout task over clustered 768-dimensional unit vectors: the whole
// task, and its steps one by one.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "clustered_vectors.hpp"
#include "kernels.hpp"
#include "vantorel_search/cluster.hpp"
#include "vantorel_search/umap.hpp"
#include "vantorel_search/vector_map.hpp"

namespace {

// The lambda runs during static initialization, so the active instruction set is already in the
// report's context when the benchmarks run. The bool exists only to give the lambda something to
// initialize.
[[maybe_unused]] const bool kContextAdded = [] {
  benchmark::AddCustomContext("vantorel_kernels",
                              std::string(vantorel_search::kernels::name(vantorel_search::kernels::active_instruction_set())));
  return true;
}();

// Note centroids of a vault: a few dozen topics, each note a noisy copy of one.
const std::vector<std::vector<float>>& centroids(std::size_t count) {
  // Benchmarks that ask for the same count share one set of vectors, so their times refer to the
  // same input. Adding a second count leaves references already handed out valid, because map
  // nodes do not move.
  static std::map<std::size_t, std::vector<std::vector<float>>> cache;
  auto it = cache.find(count);
  if (it != cache.end()) return it->second;
  return cache.emplace(count, clustered_vectors::clustered_unit_vectors(count, 40, 7)).first->second;
}

void BM_LayoutTask(benchmark::State& state) {
  // Fetched before the loop, so generating the vectors on the first request for a count is not
  // timed.
  const auto& vectors = centroids(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    auto map = vantorel_search::layout_vector_map(vectors);
    benchmark::DoNotOptimize(map.coordinates.data());
  }
}
// Each Arg gives a separate run, with 2,000 and then 10,000 vectors. The iteration count is fixed
// at 3 instead of being chosen by the library, and wall-clock time also covers work done on other
// threads.
BENCHMARK(BM_LayoutTask)->Arg(2'000)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SimilarityEdges(benchmark::State& state) {
  const auto& vectors = centroids(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vantorel_search::cluster::similarity_edges(vectors).size());
}
BENCHMARK(BM_SimilarityEdges)->Arg(2'000)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KnnGraph(benchmark::State& state) {
  const auto& vectors = centroids(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(vantorel_search::umap::knn_graph(vectors).has_value());
}
BENCHMARK(BM_KnnGraph)->Arg(2'000)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_GraphLayout(benchmark::State& state) {
  const auto& vectors = centroids(static_cast<std::size_t>(state.range(0)));
  // Built once outside the loop, so the time is that of layout_graph alone; BM_KnnGraph measures
  // the graph step.
  const auto graph = vantorel_search::umap::knn_graph(vectors);
  for (auto _ : state) benchmark::DoNotOptimize(vantorel_search::umap::layout_graph(*graph).has_value());
}
BENCHMARK(BM_GraphLayout)->Arg(2'000)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_KMeans(benchmark::State& state) {
  const auto& vectors = centroids(static_cast<std::size_t>(state.range(0)));
  // k follows from the number of vectors and is computed before timing starts, leaving only
  // kmeans_labels in the measured loop.
  const std::size_t k = vantorel_search::cluster::cluster_count(vectors.size());
  for (auto _ : state) benchmark::DoNotOptimize(vantorel_search::cluster::kmeans_labels(vectors, k).size());
}
BENCHMARK(BM_KMeans)->Arg(2'000)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Pca2d(benchmark::State& state) {
  const auto& vectors = centroids(static_cast<std::size_t>(state.range(0)));
  // Works on the vectors directly, so no neighbour graph is needed first, unlike BM_GraphLayout.
  for (auto _ : state) benchmark::DoNotOptimize(vantorel_search::umap::pca_2d(vectors).size());
}
BENCHMARK(BM_Pca2d)->Arg(2'000)->Arg(10'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
