#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "vantorel_embed/tokenizer.hpp"

// The two pure steps around a model run: the padded input matrices of a batch, and the
// scaling of each output row to unit length.
namespace vantorel_embed {

// Row-major [rows, columns] matrices of 64-bit ids and mask values.
struct ModelInputs {
  std::size_t rows = 0;
  std::size_t columns = 0;
  std::vector<std::int64_t> input_ids;
  std::vector<std::int64_t> attention_mask;
};

// columns = the longest encoding, at least 1. Row i holds encoding i's ids and mask from
// column 0 on (paired up to the shorter of the two lists); the rest of the row is 0, so
// padding sits at the end with id 0 and mask 0.
ModelInputs build_model_inputs(const std::vector<Encoding>& encodings);

// Divides the row by its Euclidean norm (single precision) unless that norm is at most
// 2^-23, in which case the row is left as it is.
void normalize_row(std::span<float> row);

}  // namespace vantorel_embed
