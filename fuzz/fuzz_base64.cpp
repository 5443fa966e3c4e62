// Fuzzes the strict Base64 decoder of raw-byte command arguments: accepted text must be
// exactly the canonical encoding of what it decodes to, and the canonical encoding of
// any input must be accepted.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "vantorel_lib/base64.hpp"

namespace {

std::string encode(std::string_view bytes) {
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const auto n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16 |
                   std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8 |
                   static_cast<unsigned char>(bytes[i + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(n >> shift) & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{static_cast<unsigned char>(bytes[i])} << 16;
    if (rest == 2) n |= std::uint32_t{static_cast<unsigned char>(bytes[i + 1])} << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto decoded = vantorel_lib::commands::decode_b64(text);
  if (decoded) {
    if (encode(*decoded) != text) std::abort();
  } else if (decoded.error().message.rfind("base64 decode: ", 0) != 0) {
    std::abort();
  }
  auto round_trip = vantorel_lib::commands::decode_b64(encode(text));
  if (!round_trip || *round_trip != text) std::abort();
  return 0;
}
