#pragma once

#include <cstddef>

#include "kernels.hpp"

// The per-instruction-set kernel tables and the pieces every form shares. Each form
// lives in its own source file; the SIMD ones mark their functions with the target
// they need, so no file is built for more than the baseline as a whole.
namespace vantorel_search::kernels::detail {

extern const KernelTable kScalarTable;
#if defined(__x86_64__)
extern const KernelTable kSse2Table;
extern const KernelTable kAvx2Table;
extern const KernelTable kAvx512Table;
#endif

// ((v0 + v1) + (v2 + v3)) + ((v4 + v5) + (v6 + v7)): how eight lanes become one sum.
template <class T>
inline T fold8(const T* v) {
  return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

// (v0 + v1) + (v2 + v3): the same for four lanes.
template <class T>
inline T fold4(const T* v) {
  return (v[0] + v[1]) + (v[2] + v[3]);
}

// The fold of eight or of four lanes.
template <std::size_t kLanes, class T>
  requires(kLanes == 4 || kLanes == 8)
inline T fold_lanes(const T* v) {
  if constexpr (kLanes == 8) {
    return fold8(v);
  } else {
    return fold4(v);
  }
}

// Runs a four-column body over `count` columns. A last group of fewer than four
// repeats its last column, so every column goes through the one body and no second
// code path exists whose rounding could differ.
template <class T, class Dot4>
inline void for_column_groups(const T* row, const T* columns, std::size_t stride, std::size_t count,
                              std::size_t n, T* out, Dot4 dot4) {
  std::size_t c = 0;
  for (; c + 4 <= count; c += 4) {
    const T* base = columns + c * stride;
    dot4(row, base, base + stride, base + 2 * stride, base + 3 * stride, n, out + c);
  }
  if (c < count) {
    const T* col[4];
    for (std::size_t k = 0; k < 4; ++k) col[k] = columns + (c + k < count ? c + k : count - 1) * stride;
    T rest[4];
    dot4(row, col[0], col[1], col[2], col[3], n, rest);
    for (std::size_t k = 0; c + k < count; ++k) out[c + k] = rest[k];
  }
}

// The rows one at a time through for_column_groups; row r's results go to out[r·count ..].
template <class T, class Dot4>
inline void for_rows(const T* rows, std::size_t row_stride, std::size_t row_count, const T* columns,
                     std::size_t stride, std::size_t count, std::size_t n, T* out, Dot4 dot4) {
  for (std::size_t r = 0; r < row_count; ++r) {
    for_column_groups(rows + r * row_stride, columns, stride, count, n, out + r * count, dot4);
  }
}

}  // namespace vantorel_search::kernels::detail
