// Embedding vectors to and from their stored BLOB form
#include "embed_index_math.hpp"
#include "vantorel_core/embed_index.hpp"

namespace vantorel_core::embed_index {

// Lowest byte first on every host, which is the order math::float_at reads: 1.0f has the bits
// 0x3F800000 and is stored as 00 00 80 3F.
std::string vec_to_bytes(std::span<const float> vec) {
  std::string bytes;
  bytes.resize(vec.size() * 4);
  for (std::size_t i = 0; i < vec.size(); ++i) {
    const auto bits = std::bit_cast<std::uint32_t>(vec[i]);
    for (int b = 0; b < 4; ++b) bytes[4 * i + b] = static_cast<char>((bits >> (8 * b)) & 0xFF);
  }
  return bytes;
}

// Bytes at the end that do not fill a whole float are dropped: 10 bytes give two floats.
std::vector<float> bytes_to_vec(std::string_view bytes) {
  const std::size_t count = math::float_count(bytes.size());
  std::vector<float> vec(count);
  const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t i = 0; i < count; ++i) vec[i] = math::float_at(data, i);
  return vec;
}

}  // namespace vantorel_core::embed_index
