#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

// Arithmetic on embedding vectors shared by the embedding store's readers.
namespace vantorel_core::embed_index::math {

// Sum of the products of the components in index order, in 32-bit floats, so that
// every caller ranks with exactly the same numbers. Equal lengths required.
inline float dot(std::span<const float> a, std::span<const float> b) {
  float sum = 0.0f;
  for (std::size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum;
}

// Number of whole floats in a BLOB of this many bytes.
inline std::size_t float_count(std::size_t bytes) { return bytes / 4; }

// Component i of a BLOB of little-endian floats.
inline float float_at(const unsigned char* data, std::size_t i) {
  const unsigned char* p = data + 4 * i;
  std::uint32_t bits;
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(&bits, p, 4);
  } else {
    bits = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
  }
  return std::bit_cast<float>(bits);
}

}  // namespace vantorel_core::embed_index::math
