#pragma once

#include <cstddef>

// Inner loops shared by the vector index, the map layout and the clustering.
// Each kernel fixes its own summation order, so one pair of inputs always gives
// the same bits whichever caller asks (ties in the edge step depend on that).
namespace vantorel_search::kernels {

// Σ a[j]·b[j] with every product rounded to single precision and the sum kept in
// double precision.
double dot_f32_sum_f64(const float* a, const float* b, std::size_t n);

// Σ (a[j] − b[j])² in single precision.
float squared_distance_f32(const float* a, const float* b, std::size_t n);

// out[c] = Σ row[j]·columns[c·stride + j] in single precision for c in [0, count):
// eight running lanes folded in a fixed order, then the leftover components. Every
// column goes through the same code, so equal inputs give equal bits whatever `c` is.
void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count,
                  std::size_t n, float* out);

}  // namespace vantorel_search::kernels
