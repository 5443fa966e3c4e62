#pragma once

#include <cstddef>

// The AVX2 kernels that the AVX-512 form reuses: their lanes are 256 bits wide, so a
// wider register would only change the summation order.
namespace vantorel_search::kernels::detail {

float avx2_squared_distance_f32(const float* a, const float* b, std::size_t n);
void avx2_dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                       float* out);
void avx2_dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                       std::size_t stride, std::size_t count, std::size_t n, double* out);

}  // namespace vantorel_search::kernels::detail
