#include "kernels.hpp"

#include <algorithm>
#include <cstring>

// GCC/Clang vector types: eight lanes of plain IEEE arithmetic, which the compiler
// maps onto whatever SIMD registers the target has. On x86-64 each kernel is also built
// for AVX2 and AVX-512 and picked at load time; the lanes compute the same bits either
// way (no fused multiply-add is enabled, so every product is rounded on its own).
#if defined(__x86_64__) && defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define VANTOREL_SIMD_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#else
#define VANTOREL_SIMD_CLONES
#endif

// The helpers pass wide vectors by value but are always inlined, so the note about
// their calling convention without AVX does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace vantorel_search::kernels {
namespace {

using F32x8 = float __attribute__((vector_size(32)));
using F64x8 = double __attribute__((vector_size(64)));

__attribute__((always_inline)) inline F32x8 load8(const float* p) {
  F32x8 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

__attribute__((always_inline)) inline float fold(const F32x8& v) {
  return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

__attribute__((always_inline)) inline double fold(const F64x8& v) {
  return ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]));
}

// The one body behind every single-precision dot product: four columns against one
// row. Callers with fewer columns repeat one, so no second code path exists whose
// rounding could differ.
__attribute__((always_inline)) inline void dot4(const float* row, const float* c0, const float* c1,
                                                const float* c2, const float* c3, std::size_t n,
                                                float out[4]) {
  F32x8 s0 = {}, s1 = {}, s2 = {}, s3 = {};
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const F32x8 r = load8(row + j);
    s0 += r * load8(c0 + j);
    s1 += r * load8(c1 + j);
    s2 += r * load8(c2 + j);
    s3 += r * load8(c3 + j);
  }
  float t0 = fold(s0), t1 = fold(s1), t2 = fold(s2), t3 = fold(s3);
  for (; j < n; ++j) {
    t0 += row[j] * c0[j];
    t1 += row[j] * c1[j];
    t2 += row[j] * c2[j];
    t3 += row[j] * c3[j];
  }
  out[0] = t0;
  out[1] = t1;
  out[2] = t2;
  out[3] = t3;
}

}  // namespace

VANTOREL_SIMD_CLONES
double dot_f32_sum_f64(const float* a, const float* b, std::size_t n) {
  F64x8 s0 = {}, s1 = {};
  std::size_t j = 0;
  for (; j + 16 <= n; j += 16) {
    s0 += __builtin_convertvector(load8(a + j) * load8(b + j), F64x8);
    s1 += __builtin_convertvector(load8(a + j + 8) * load8(b + j + 8), F64x8);
  }
  double sum = fold(s0 + s1);
  for (; j < n; ++j) sum += static_cast<double>(a[j] * b[j]);
  return sum;
}

VANTOREL_SIMD_CLONES
float squared_distance_f32(const float* a, const float* b, std::size_t n) {
  F32x8 s = {};
  std::size_t j = 0;
  for (; j + 8 <= n; j += 8) {
    const F32x8 diff = load8(a + j) - load8(b + j);
    s += diff * diff;
  }
  float sum = fold(s);
  for (; j < n; ++j) {
    const float diff = a[j] - b[j];
    sum += diff * diff;
  }
  return sum;
}

VANTOREL_SIMD_CLONES
void dot_f32_many(const float* row, const float* columns, std::size_t stride, std::size_t count,
                  std::size_t n, float* out) {
  std::size_t c = 0;
  for (; c + 4 <= count; c += 4) {
    const float* base = columns + c * stride;
    dot4(row, base, base + stride, base + 2 * stride, base + 3 * stride, n, out + c);
  }
  if (c < count) {
    const float* col[4];
    for (std::size_t k = 0; k < 4; ++k) col[k] = columns + std::min(c + k, count - 1) * stride;
    float rest[4];
    dot4(row, col[0], col[1], col[2], col[3], n, rest);
    for (std::size_t k = 0; c + k < count; ++k) out[c + k] = rest[k];
  }
}

}  // namespace vantorel_search::kernels
