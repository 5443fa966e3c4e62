// The AVX2 form of the kernels (and the 256-bit kernels of the AVX-512 form): the
// lanes of the portable form held in 256-bit registers. Products and sums stay
// separate instructions (no fused multiply-add), so every product is rounded on its
// own as in the other forms.
#if defined(__x86_64__)
#include <immintrin.h>

#include "kernel_forms.hpp"
#include "kernels_avx2.hpp"

#define VANTOREL_AVX2 __attribute__((target("avx2")))

namespace vantorel_search::kernels::detail {
namespace {

VANTOREL_AVX2 double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  // Lanes 0–3, 4–7, 8–11 and 12–15, each in its own register so that none is spilled.
  __m256d s0 = _mm256_setzero_pd(), s1 = _mm256_setzero_pd(), s2 = _mm256_setzero_pd(), s3 = _mm256_setzero_pd();
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m256 p0 = _mm256_mul_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j));
    const __m256 p1 = _mm256_mul_ps(_mm256_loadu_ps(a + j + 8), _mm256_loadu_ps(b + j + 8));
    s0 = _mm256_add_pd(s0, _mm256_cvtps_pd(_mm256_castps256_ps128(p0)));
    s1 = _mm256_add_pd(s1, _mm256_cvtps_pd(_mm256_extractf128_ps(p0, 1)));
    s2 = _mm256_add_pd(s2, _mm256_cvtps_pd(_mm256_castps256_ps128(p1)));
    s3 = _mm256_add_pd(s3, _mm256_cvtps_pd(_mm256_extractf128_ps(p1, 1)));
  }
  alignas(32) double pairs[8];
  _mm256_store_pd(pairs, _mm256_add_pd(s0, s2));
  _mm256_store_pd(pairs + 4, _mm256_add_pd(s1, s3));
  double sum = fold8(pairs);
  for (; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

// One 256-bit register of floats or of doubles.
template <class T>
struct Register;

template <>
struct Register<float> {
  using V = __m256;
  static constexpr std::size_t kWidth = 8;
  VANTOREL_AVX2 static V zero() { return _mm256_setzero_ps(); }
  VANTOREL_AVX2 static V load(const float* p) { return _mm256_loadu_ps(p); }
  VANTOREL_AVX2 static V add_product(V sum, V a, V b) { return _mm256_add_ps(sum, _mm256_mul_ps(a, b)); }
  VANTOREL_AVX2 static void store(float* p, V v) { _mm256_store_ps(p, v); }
};

template <>
struct Register<double> {
  using V = __m256d;
  static constexpr std::size_t kWidth = 4;
  VANTOREL_AVX2 static V zero() { return _mm256_setzero_pd(); }
  VANTOREL_AVX2 static V load(const double* p) { return _mm256_loadu_pd(p); }
  VANTOREL_AVX2 static V add_product(V sum, V a, V b) { return _mm256_add_pd(sum, _mm256_mul_pd(a, b)); }
  VANTOREL_AVX2 static void store(double* p, V v) { _mm256_store_pd(p, v); }
};

// One row against four columns, one register of lanes per column.
template <class T>
VANTOREL_AVX2 void dot4(const T* row, const T* c0, const T* c1, const T* c2, const T* c3, std::size_t n, T* out) {
  using R = Register<T>;
  typename R::V s0 = R::zero(), s1 = R::zero(), s2 = R::zero(), s3 = R::zero();
  std::size_t j = 0;
  for (; j + R::kWidth <= n; j += R::kWidth) {
    const typename R::V r = R::load(row + j);
    s0 = R::add_product(s0, r, R::load(c0 + j));
    s1 = R::add_product(s1, r, R::load(c1 + j));
    s2 = R::add_product(s2, r, R::load(c2 + j));
    s3 = R::add_product(s3, r, R::load(c3 + j));
  }
  const T* columns[4] = {c0, c1, c2, c3};
  const typename R::V sums[4] = {s0, s1, s2, s3};
  for (std::size_t c = 0; c < 4; ++c) {
    alignas(32) T lanes[R::kWidth];
    R::store(lanes, sums[c]);
    T sum = fold_lanes<R::kWidth>(lanes);
    for (std::size_t k = j; k < n; ++k) sum += row[k] * columns[c][k];
    out[c] = sum;
  }
}

// Eight rows against one column: the rows stay in the first-level cache while each
// column load serves all eight. Every entry has its own accumulator, so its bits are
// those of dot4<double>.
VANTOREL_AVX2 void dot8x1_f64(const double* rows, std::size_t row_stride, const double* column, std::size_t n,
                              double* out, std::size_t out_stride) {
  constexpr std::size_t kRows = 8;
  __m256d s[kRows];
  for (__m256d& v : s) v = _mm256_setzero_pd();
  std::size_t j = 0;
  for (; j + 4 <= n; j += 4) {
    const __m256d c = _mm256_loadu_pd(column + j);
    #pragma GCC unroll 8
    for (std::size_t r = 0; r < kRows; ++r) {
      s[r] = _mm256_add_pd(s[r], _mm256_mul_pd(_mm256_loadu_pd(rows + r * row_stride + j), c));
    }
  }
  for (std::size_t r = 0; r < kRows; ++r) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, s[r]);
    double sum = fold4(lanes);
    for (std::size_t k = j; k < n; ++k) sum += rows[r * row_stride + k] * column[k];
    out[r * out_stride] = sum;
  }
}

}  // namespace

VANTOREL_AVX2 float avx2_squared_distance_f32(const float* a, const float* b, std::size_t n) {
  __m256 s = _mm256_setzero_ps();
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m256 diff = _mm256_sub_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j));
    s = _mm256_add_ps(s, _mm256_mul_ps(diff, diff));
  }
  alignas(32) float lanes[8];
  _mm256_store_ps(lanes, s);
  float sum = fold8(lanes);
  for (; j < n; ++j) {
    const float diff = a[j] - b[j];
    sum += diff * diff;
  }
  return sum;
}

void avx2_dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                       float* out) {
  for_column_groups(row, columns, stride, count, n, out, dot4<float>);
}

void avx2_dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                       std::size_t stride, std::size_t count, std::size_t n, double* out) {
  std::size_t r = 0;
  for (; r + 8 <= row_count; r += 8) {
    for (std::size_t c = 0; c < count; ++c) {
      dot8x1_f64(rows + r * row_stride, row_stride, columns + c * stride, n, out + r * count + c, count);
    }
  }
  for_rows(rows + r * row_stride, row_stride, row_count - r, columns, stride, count, n, out + r * count, dot4<double>);
}

const KernelTable kAvx2Table = {dot_f32_sum_f64, avx2_squared_distance_f32, avx2_dot_f32_many, avx2_dot_f64_many};

}  // namespace vantorel_search::kernels::detail
#endif
