// The SSE2 form of the kernels (every x86-64 processor has it): the lanes of the
// portable form held in 128-bit registers. The loops over registers are unrolled so
// that the running sums stay in registers rather than in an array on the stack.
#if defined(__x86_64__)
#include <emmintrin.h>

#include "kernel_forms.hpp"

namespace vantorel_search::kernels::detail {
namespace {

// Each block of 16 gives four registers of float products, and each of those widens into two
// registers of doubles, hence eight accumulators.
double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  // s[q] holds lanes 2q and 2q + 1.
  __m128d s[8];
  for (__m128d& v : s) v = _mm_setzero_pd();
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    #pragma GCC unroll 8
    // For q = 1 the products of components j + 4 to j + 7 go to s[2] (lanes 4 and 5) and s[3]
    // (lanes 6 and 7).
    for (std::size_t q = 0; q < 4; ++q) {
      const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + j + 4 * q), _mm_loadu_ps(b + j + 4 * q));
      s[2 * q] = _mm_add_pd(s[2 * q], _mm_cvtps_pd(p));
      // The conversion reads only the two low floats, so movehl first brings the upper pair down.
      s[2 * q + 1] = _mm_add_pd(s[2 * q + 1], _mm_cvtps_pd(_mm_movehl_ps(p, p)));
    }
  }
  alignas(16) double pairs[8];
  // Register q + 4 holds the lanes eight above those of register q. For q = 1, lanes 2 and 3 meet
  // lanes 10 and 11 and land in pairs[2] and pairs[3].
  for (std::size_t q = 0; q < 4; ++q) _mm_store_pd(pairs + 2 * q, _mm_add_pd(s[q], s[q + 4]));
  double sum = fold8(pairs);
  for (; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

float squared_distance_f32(const float* a, const float* b, std::size_t n) {
  // lo carries lanes 0–3 and hi lanes 4–7. A single register would mean four lanes, and so a
  // different summation order from the other forms.
  __m128 lo = _mm_setzero_ps(), hi = _mm_setzero_ps();
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const __m128 d0 = _mm_sub_ps(_mm_loadu_ps(a + j), _mm_loadu_ps(b + j));
    const __m128 d1 = _mm_sub_ps(_mm_loadu_ps(a + j + 4), _mm_loadu_ps(b + j + 4));
    lo = _mm_add_ps(lo, _mm_mul_ps(d0, d0));
    hi = _mm_add_ps(hi, _mm_mul_ps(d1, d1));
  }
  // The aligned stores below fault on an address that is not a multiple of 16.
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

// One 128-bit register of floats or of doubles.
template <class T>
struct Register;

// Loads accept any address, because rows and columns start wherever the stride puts them; `store`
// needs a 16-byte aligned target, which `dot4` provides.
template <>
struct Register<float> {
  using V = __m128;
  static constexpr std::size_t kWidth = 4;
  static V zero() { return _mm_setzero_ps(); }
  static V load(const float* p) { return _mm_loadu_ps(p); }
  static V add_product(V sum, V a, V b) { return _mm_add_ps(sum, _mm_mul_ps(a, b)); }
  static void store(float* p, V v) { _mm_store_ps(p, v); }
};

// The same operations at half the width, which lets one `dot4` body serve both types.
template <>
struct Register<double> {
  using V = __m128d;
  static constexpr std::size_t kWidth = 2;
  static V zero() { return _mm_setzero_pd(); }
  static V load(const double* p) { return _mm_loadu_pd(p); }
  static V add_product(V sum, V a, V b) { return _mm_add_pd(sum, _mm_mul_pd(a, b)); }
  static void store(double* p, V v) { _mm_store_pd(p, v); }
};

// One row against four columns; each column's lanes fill two registers.
template <class T>
void dot4(const T* row, const T* c0, const T* c1, const T* c2, const T* c3, std::size_t n, T* out) {
  using R = Register<T>;
  // Eight lanes for float and four for double, the same counts the portable form passes to its own
  // `dot4`. Changing this would alter the result bits.
  constexpr std::size_t kLanes = 2 * R::kWidth;
  const T* columns[4] = {c0, c1, c2, c3};
  typename R::V lo[4], hi[4];
  for (std::size_t c = 0; c < 4; ++c) lo[c] = hi[c] = R::zero();
  std::size_t j = 0;
  for (; j + kLanes <= n; j += kLanes) {
    const typename R::V r0 = R::load(row + j);
    const typename R::V r1 = R::load(row + j + R::kWidth);
    #pragma GCC unroll 8
    // The two row registers are loaded once and serve all four columns. Eight running sums and two
    // row registers fit within the sixteen that x86-64 offers.
    for (std::size_t c = 0; c < 4; ++c) {
      lo[c] = R::add_product(lo[c], r0, R::load(columns[c] + j));
      hi[c] = R::add_product(hi[c], r1, R::load(columns[c] + j + R::kWidth));
    }
  }
  for (std::size_t c = 0; c < 4; ++c) {
    alignas(16) T lanes[kLanes];
    R::store(lanes, lo[c]);
    R::store(lanes + R::kWidth, hi[c]);
    T sum = fold_lanes<kLanes>(lanes);
    // Starts from j without advancing it, since each of the four columns needs the same tail. For
    // floats with n = 11, j stops at 8 and k runs over 8, 9 and 10.
    for (std::size_t k = j; k < n; ++k) sum += row[k] * columns[c][k];
    out[c] = sum;
  }
}

void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count, std::size_t n,
                  float* out) {
  for_column_groups(row, columns, stride, count, n, out, dot4<float>);
}

void dot_f64_many(const double* rows, std::size_t row_stride, std::size_t row_count, const double* columns,
                  std::size_t stride, std::size_t count, std::size_t n, double* out) {
  // Takes the rows singly, unlike the AVX2 form with its groups of eight; the bits still agree
  // because every entry has its own running lanes.
  for_rows(rows, row_stride, row_count, columns, stride, count, n, out, dot4<double>);
}

}  // namespace

const KernelTable kSse2Table = {dot_f32_sum_f64, squared_distance_f32, dot_f32_many, dot_f64_many};

}  // namespace vantorel_search::kernels::detail
#endif
