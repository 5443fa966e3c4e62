// The AVX-512 form of the kernels: the sixteen double-precision lanes of the mixed
// precision dot product in two 512-bit registers; the other kernels are the AVX2 ones.
#if defined(__x86_64__)
// GCC 12's conversion intrinsic starts from a self-initialised placeholder register,
// which its own uninitialised-use check then reports.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>

#include "kernel_forms.hpp"
#include "kernels_avx2.hpp"

namespace vantorel_search::kernels::detail {
namespace {

__attribute__((target("avx512f"))) double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  __m512d s0 = _mm512_setzero_pd(), s1 = _mm512_setzero_pd();  // lanes 0–7 and 8–15
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    const __m256 p0 = _mm256_mul_ps(_mm256_loadu_ps(a + j), _mm256_loadu_ps(b + j));
    const __m256 p1 = _mm256_mul_ps(_mm256_loadu_ps(a + j + 8), _mm256_loadu_ps(b + j + 8));
    s0 = _mm512_add_pd(s0, _mm512_cvtps_pd(p0));
    s1 = _mm512_add_pd(s1, _mm512_cvtps_pd(p1));
  }
  alignas(64) double pairs[8];
  _mm512_store_pd(pairs, _mm512_add_pd(s0, s1));
  double sum = fold8(pairs);
  for (; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

}  // namespace

const KernelTable kAvx512Table = {dot_f32_sum_f64, avx2_squared_distance_f32, avx2_dot_f32_many, avx2_dot_f64_many};

}  // namespace vantorel_search::kernels::detail
#endif
