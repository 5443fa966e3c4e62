#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace vantorel_search::detail {

// The input vectors copied into one dense row-major block. The width is the length
// of the first vector (the work dimension); a shorter vector is padded with zeros and
// remembers its own length, a longer one is cut to the width. Steps that combine two
// vectors use their common leading components: min(length(a), length(b)).
class PackedRows {
 public:
  explicit PackedRows(std::span<const std::vector<float>> vectors);

  std::size_t size() const { return lengths_.size(); }
  std::size_t width() const { return width_; }
  const float* row(std::size_t i) const { return values_.data() + i * width_; }
  std::size_t length(std::size_t i) const { return lengths_[i]; }
  std::size_t common_length(std::size_t a, std::size_t b) const {
    return lengths_[a] < lengths_[b] ? lengths_[a] : lengths_[b];
  }

 private:
  std::size_t width_ = 0;
  std::vector<float> values_;
  std::vector<std::size_t> lengths_;
};

}  // namespace vantorel_search::detail
