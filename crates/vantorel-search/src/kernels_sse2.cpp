// The SSE2 form of the kernels (every x86-64 processor has it): the lanes of the
// portable form held in 128-bit registers. The loops over registers are unrolled so
// that the running sums stay in registers rather than in an array on the stack.
#if defined(__x86_64__)
#include <emmintrin.h>

#include "kernel_forms.hpp"

namespace vantorel_search::kernels::detail {
namespace {

double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  // s[q] holds lanes 2q and 2q + 1.
  __m128d s[8];
  for (__m128d& v : s) v = _mm_setzero_pd();
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    #pragma GCC unroll 8
    for (std::size_t q = 0; q < 4; ++q) {
      const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + j + 4 * q), _mm_loadu_ps(b + j + 4 * q));
      s[2 * q] = _mm_add_pd(s[2 * q], _mm_cvtps_pd(p));
      s[2 * q + 1] = _mm_add_pd(s[2 * q + 1], _mm_cvtps_pd(_mm_movehl_ps(p, p)));
    }
  }
  alignas(16) double pairs[8];
  for (std::size_t q = 0; q < 4; ++q) _mm_store_pd(pairs + 2 * q, _mm_add_pd(s[q], s[q + 4]));
  double sum = fold8(pairs);
  for (; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

float squared_distance_f32(const float* a, const float* b, std::size_t n) {
  __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128 d0 = _mm_sub_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j));
    const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(a + j + 4), _mm_loadu_ps(b + j + 4));
    lo = _mm_add_ps(lo, _mm_mul_ps(d0, d0));
    hi = _mm_add_ps(hi, _mm_mul_ps(d1, d1));
  }
  alignas(16) float lanes[8];
  _mm_store_ps(lanes, lo);
  _mm_store_ps(lanes + 4, hi);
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
  __m128 lo[4], hi[4];
  for (std::size_t c = 0; c < 4; ++c) lo[c] = hi[c] = _mm_setzero_ps();
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128 r0 = _mm_loadu_ps(row + j);
    const __m128 r1 = _mm_loadu_ps(row + j + 4);
    #pragma GCC unroll 8
    for (std::size_t c = 0; c < 4; ++c) {
      lo[c] = _mm_add_ps(lo[c], _mm_mul_ps(r0, _mm_loadu_ps(columns[c] + j)));
      hi[c] = _mm_add_ps(hi[c], _mm_mul_ps(r1, _mm_loadu_ps(columns[c] + j + 4)));
    }
  }
  for (std::size_t c = 0; c < 4; ++c) {
    alignas(16) float lanes[8];
    _mm_store_ps(lanes, lo[c]);
    _mm_store_ps(lanes + 4, hi[c]);
    float sum = fold8(lanes);
    for (std::size_t k = j; k < n; ++k) sum += row[k] * columns[c][k];
    out[c] = sum;
  }
}

void dot4_f64(const double* row, const double* c0, const double* c1, const double* c2, const double* c3,
              std::size_t n, double* out) {
  const double* columns[4] = {c0, c1, c2, c3};
  __m128d lo[4], hi[4];
  for (std::size_t c = 0; c < 4; ++c) lo[c] = hi[c] = _mm_setzero_pd();
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m128d r0 = _mm_loadu_pd(row + j);
    const __m128d r1 = _mm_loadu_pd(row + j + 2);
    #pragma GCC unroll 8
    for (std::size_t c = 0; c < 4; ++c) {
      lo[c] = _mm_add_pd(lo[c], _mm_mul_pd(r0, _mm_loadu_pd(columns[c] + j)));
      hi[c] = _mm_add_pd(hi[c], _mm_mul_pd(r1, _mm_loadu_pd(columns[c] + j + 2)));
    }
  }
  for (std::size_t c = 0; c < 4; ++c) {
    alignas(16) double lanes[4];
    _mm_store_pd(lanes, lo[c]);
    _mm_store_pd(lanes + 2, hi[c]);
    double sum = fold4(lanes);
    for (std::size_t k = j; k < n; ++k) sum += row[k] * columns[c][k];
    out[c] = sum;
  }
}

void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                  float* out) {
  for_column_groups(row, columns, stride, count, n, out, dot4_f32);
}

void dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                  std::size_t stride, std::size_t count, std::size_t n, double* out) {
  for_rows(rows, row_stride, row_count, columns, stride, count, n, out, dot4_f64);
}

}  // namespace

const KernelTable kSse2Table = {dot_f32_sum_f64, squared_distance_f32, dot_f32_many, dot_f64_many};

}  // namespace vantorel_search::kernels::detail
#endif
