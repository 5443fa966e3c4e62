// Time-sortable 26-character identifiers for notes and chunks
#include "ids.hpp"

#include <chrono>
#include <cstddef>
#include <span>

#include "vantorel_core/platform.hpp"

namespace vantorel_core::ids {

namespace {
constexpr char kCrockford[] = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
}

std::string format_id(std::uint64_t unix_ms, const unsigned char (&random)[10]) {
  // 128 bits: time in the high 48, randomness in the low 80; 26 digits of 5 bits
  // (the first digit carries the top 3 bits).
  unsigned __int128 value = static_cast<unsigned __int128>(unix_ms & 0xFFFFFFFFFFFFULL) << 80;
  for (int i = 0; i < 10; ++i) value |= static_cast<unsigned __int128>(random[i]) << (8 * (9 - i));
  std::string out(26, '0');
  for (int i = 25; i >= 0; --i) {
    out[static_cast<std::size_t>(i)] = kCrockford[static_cast<unsigned>(value & 0x1F)];
    value >>= 5;
  }
  return out;
}

std::string new_id() {
  const auto now = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
  unsigned char random[10];
  platform::random_bytes(std::as_writable_bytes(std::span(random)));
  return format_id(ms, random);
}

}  // namespace vantorel_core::ids
