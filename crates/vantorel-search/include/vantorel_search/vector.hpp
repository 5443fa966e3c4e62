#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vantorel_search::detail {
class HnswGraph;
}

namespace vantorel_search::vector {

// In-memory approximate nearest-neighbour index over a vault's chunk embeddings,
// keyed by content hash. Built once, then only read: owners hold it behind a shared
// pointer and replace it as a whole when the stored vectors change.
class VectorIndex {
 public:
  // (content hash, vector) pairs as the embedding store lists them.
  using Entry = std::pair<std::string, std::vector<float>>;
  // (content hash, score); the score is the cosine similarity, at most 1.
  using Hit = std::pair<std::string, float>;

  VectorIndex();  // empty: every search finds nothing
  VectorIndex(VectorIndex&&) noexcept;
  VectorIndex& operator=(VectorIndex&&) noexcept;
  ~VectorIndex();

  // Copies every entry into a new index. The dimension is the length of the first
  // non-empty vector; vectors of another length are left out. Insertion spreads over
  // the data-parallel pool; the call returns when the index is complete.
  static VectorIndex build(std::span<const Entry> entries);

  // The at most min(k, size()) stored vectors closest to `query`, each with its
  // score, keeping those whose score is at least `min_score`, best first (equal
  // scores in the graph's order). A query of another dimension finds nothing.
  // Read only: safe to call from many threads at once.
  std::vector<Hit> search(std::span<const float> query, std::size_t k, float min_score) const;

  std::size_t size() const { return keys_.size(); }
  std::size_t dim() const { return dim_; }

 private:
  std::size_t dim_ = 0;
  std::vector<std::string> keys_;  // position = the identifier in the graph
  std::unique_ptr<detail::HnswGraph> graph_;
};

}  // namespace vantorel_search::vector
