// The in-memory nearest-neighbour index over chunk embeddings, keyed by content hash
#include "vantorel_search/vector.hpp"

#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "vantorel_core/platform.hpp"
#include "vector/hnsw_graph.hpp"

namespace vantorel_search::vector {
namespace {

constexpr std::size_t kConnections = 16;
constexpr std::size_t kEfConstruction = 200;
constexpr std::size_t kMinSearchEf = 50;

std::uint64_t entropy_seed() {
  std::uint64_t seed = 0;
  vantorel_core::platform::random_bytes(std::as_writable_bytes(std::span(&seed, 1)));
  return seed;
}

}  // namespace

VectorIndex::VectorIndex() = default;
VectorIndex::VectorIndex(VectorIndex&&) noexcept = default;
VectorIndex& VectorIndex::operator=(VectorIndex&&) noexcept = default;
VectorIndex::~VectorIndex() = default;

VectorIndex VectorIndex::build(std::span<const Entry> entries) {
  VectorIndex index;
  const auto first = std::find_if(entries.begin(), entries.end(), [](const Entry& e) { return !e.second.empty(); });
  if (first == entries.end()) return index;
  index.dim_ = first->second.size();

  // A vector of another length cannot share the graph's distance; the store never
  // produces one for a single model, so it is simply left out.
  std::vector<const Entry*> kept;
  kept.reserve(entries.size());
  for (const Entry& entry : entries) {
    if (entry.second.size() == index.dim_) kept.push_back(&entry);
  }
  index.keys_.reserve(kept.size());
  for (const Entry* entry : kept) index.keys_.push_back(entry->first);

  detail::GraphSettings settings;
  settings.connections = kConnections;
  settings.ef_construction = kEfConstruction;
  settings.capacity = std::max<std::size_t>(kept.size(), 1);
  settings.seed = entropy_seed();
  index.graph_ = std::make_unique<detail::HnswGraph>(detail::Distance::Cosine, index.dim_, settings);

  // The first point becomes the entry point on its own; after that hnswlib's
  // insertion takes its own per-node locks.
  auto& graph = *index.graph_;
  graph.insert(kept[0]->second, 0);
  tbb::parallel_for(std::size_t{1}, kept.size(), [&](std::size_t i) {
    graph.insert(kept[i]->second, static_cast<std::uint32_t>(i));
  });
  return index;
}

std::vector<VectorIndex::Hit> VectorIndex::search(std::span<const float> query, std::size_t k,
                                                  float min_score) const {
  if (k == 0 || keys_.empty() || query.size() != dim_) return {};
  const std::size_t wanted = std::min(k, keys_.size());
  const std::size_t ef = std::max(4 * wanted, kMinSearchEf);

  std::vector<Hit> hits;
  hits.reserve(wanted);
  for (const detail::Neighbour& neighbour : graph_->search(query, wanted, ef)) {
    if (neighbour.id >= keys_.size()) continue;
    const float score = 1.0f - neighbour.distance;
    if (score >= min_score) hits.emplace_back(keys_[neighbour.id], score);
  }
  std::stable_sort(hits.begin(), hits.end(), [](const Hit& a, const Hit& b) { return a.second > b.second; });
  return hits;
}

}  // namespace vantorel_search::vector
