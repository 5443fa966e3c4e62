// The padded input matrices of a model batch and the unit-length scaling of its outputs
#include "vantorel_embed/model_io.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vantorel_embed {

// Builds row-major matrices as wide as the longest encoding. Lengths 3 and 5 give 2 x 5, with the
// second row at index 5; the first row's last two cells keep id 0 and mask 0.
ModelInputs build_model_inputs(const std::vector<Encoding>& encodings) {
  ModelInputs inputs;
  inputs.rows = encodings.size();
  // Starting at 1 keeps the width above zero when every encoding is empty.
  inputs.columns = 1;
  for (const auto& encoding : encodings) inputs.columns = std::max(inputs.columns, encoding.ids.size());
  inputs.input_ids.assign(inputs.rows * inputs.columns, 0);
  inputs.attention_mask.assign(inputs.rows * inputs.columns, 0);
  for (std::size_t row = 0; row < encodings.size(); ++row) {
    const auto& encoding = encodings[row];
    // The shorter length bounds both reads.
    const std::size_t count = std::min(encoding.ids.size(), encoding.attention_mask.size());
    for (std::size_t column = 0; column < count; ++column) {
      inputs.input_ids[row * inputs.columns + column] = encoding.ids[column];
      inputs.attention_mask[row * inputs.columns + column] = encoding.attention_mask[column];
    }
  }
  return inputs;
}

void normalize_row(std::span<float> row) {
  float sum = 0.0f;
  for (const float value : row) sum += value * value;
  const float norm = std::sqrt(sum);
  // An all-zero or nearly zero row stays as it is, avoiding division by zero. (3, 4) has norm 5
  // and becomes (0.6, 0.8).
  if (norm <= std::numeric_limits<float>::epsilon()) return;
  for (float& value : row) value /= norm;
}

}  // namespace vantorel_embed
