// The input vectors of the semantic map copied into one dense row-major block
#include "packed_rows.hpp"

#include <algorithm>

namespace vantorel_search::detail {

PackedRows::PackedRows(std::span<const std::vector<float>> vectors)
    : width_(vectors.empty() ? 0 : vectors.front().size()),
      values_(vectors.size() * width_, 0.0f),
      lengths_(vectors.size()) {
  for (std::size_t i = 0; i < vectors.size(); ++i) {
    const std::size_t length = std::min(vectors[i].size(), width_);
    std::copy_n(vectors[i].begin(), length, values_.begin() + static_cast<std::ptrdiff_t>(i * width_));
    lengths_[i] = length;
  }
}

}  // namespace vantorel_search::detail
