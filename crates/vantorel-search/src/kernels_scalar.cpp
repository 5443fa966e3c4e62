// The portable form of the kernels: plain loops over arrays of lanes, in the summation
// order that every SIMD form reproduces.
#include "kernel_forms.hpp"

namespace vantorel_search::kernels::detail {
namespace {

double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  // Zeroed lanes make short input work: with n below 16 the fold gives 0 and the tail loop does
  // everything. With n = 35 the blocks start at 0 and 16, and the tail covers 32 to 34.
  double lanes[16] = {};
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    // The cast comes after the multiplication, so the product is already rounded to float.
    // Widening an operand first would keep extra bits and break agreement with the SIMD forms.
    for (std::size_t k = 0; k < 16; ++k) lanes[k] += static_cast<double>(a[j + k] * b[j + k]);
  }
  double pairs[8];
  for (std::size_t k = 0; k < 8; ++k) pairs[k] = lanes[k] + lanes[k + 8];
  double sum = fold8(pairs);
  // The tail joins the folded sum, not the lanes; moving it would change the rounding.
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

// One row against four columns with `kLanes` running lanes per column.
template <class T, std::size_t kLanes>
void dot4(const T* row, const T* c0, const T* c1, const T* c2, const T* c3, std::size_t n, T* out) {
  const T* columns[4] = {c0, c1, c2, c3};
  for (std::size_t c = 0; c < 4; ++c) {
    T lanes[kLanes] = {};
    std::size_t j = 0;
    for (; j + kLanes <= n; j += kLanes) {
      for (std::size_t k = 0; k < kLanes; ++k) lanes[k] += row[j + k] * columns[c][j + k];
    }
    // Picks fold8 for the float kernel and fold4 for the double one, following the lane counts
    // given below.
    T sum = fold_lanes<kLanes>(lanes);
    for (; j < n; ++j) sum += row[j] * columns[c][j];
    out[c] = sum;
  }
}

void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                  float* out) {
  // With count = 6, the second group passes columns 4, 5, 5, 5 and keeps only the first two
  // results.
  for_column_groups(row, columns, stride, count, n, out, dot4<float, 8>);
}

void dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                  std::size_t stride, std::size_t count, std::size_t n, double* out) {
  for_rows(rows, row_stride, row_count, columns, stride, count, n, out, dot4<double, 4>);
}

}  // namespace

// Entries are positional and must follow the field order of KernelTable. The extern declaration in
// kernel_forms.hpp gives this const object external linkage.
const KernelTable kScalarTable = {dot_f32_sum_f64, squared_distance_f32, dot_f32_many, dot_f64_many};

}  // namespace vantorel_search::kernels::detail
