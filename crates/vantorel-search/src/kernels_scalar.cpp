// The portable form of the kernels: plain loops over arrays of lanes, in the summation
// order that every SIMD form reproduces.
#include "kernel_forms.hpp"

namespace vantorel_search::kernels::detail {
namespace {

double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  double lanes[16] = {};
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    for (std::size_t k = 0; k < 16; ++k) lanes[k] += static_cast<double>(a[j + k] * b[j + k]);
  }
  double pairs[8];
  for (std::size_t k = 0; k < 8; ++k) pairs[k] = lanes[k] + lanes[k + 8];
  double sum = fold8(pairs);
  for (; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

float squared_distance_f32(const float* a, const float* b, std::size_t n) {
  float lanes[8] = {};
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    for (std::size_t k = 0; k < 8; ++k) {
      const float diff = a[j + k] - b[j + k];
      lanes[k] += diff * diff;
    }
  }
  float sum = fold8(lanes);
  for (; j < n; ++j) {
    const float diff = a[j] - b[j];
    sum += diff * diff;
  }
  return sum;
}

void dot4_f32(const float* row, const float* c0, const float* c1, const float* c2, const float* c3, std::size_t n,
              float* out) {
  const float* columns[4] = {c0, c1, c2, c3};
  for (std::size_t c = 0; c < 4; ++c) {
    float lanes[8] = {};
    std::size_t j = 0;
    for (; j + 8 <= n; j += 8) {
      for (std::size_t k = 0; k < 8; ++k) lanes[k] += row[j + k] * columns[c][j + k];
    }
    float sum = fold8(lanes);
    for (; j < n; ++j) sum += row[j] * columns[c][j];
    out[c] = sum;
  }
}

void dot4_f64(const double* row, const double* c0, const double* c1, const double* c2, const double* c3,
              std::size_t n, double* out) {
  const double* columns[4] = {c0, c1, c2, c3};
  for (std::size_t c = 0; c < 4; ++c) {
    double lanes[4] = {};
    std::size_t j = 0;
    for (; j + 4 <= n; j += 4) {
      for (std::size_t k = 0; k < 4; ++k) lanes[k] += row[j + k] * columns[c][j + k];
    }
    double sum = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (; j < n; ++j) sum += row[j] * columns[c][j];
    out[c] = sum;
  }
}

void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                  float* out) {
  for_column_groups(row, columns, stride, count, n, out, dot4_f32);
}

void dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                  std::size_t stride, std::size_t count, std::size_t n, double* out) {
  for (std::size_t r = 0; r < row_count; ++r) {
    for_column_groups(rows + r * row_stride, columns, stride, count, n, out + r * count, dot4_f64);
  }
}

}  // namespace

const KernelTable kScalarTable = {dot_f32_sum_f64, squared_distance_f32, dot_f32_many, dot_f64_many};

}  // namespace vantorel_search::kernels::detail
