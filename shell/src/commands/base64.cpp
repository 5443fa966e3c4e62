// The strict Base64 decoder behind every command argument that carries raw bytes.
#include "vantorel_lib/base64.hpp"

#include <array>
#include <cstdint>

#include <fmt/format.h>

namespace vantorel_lib::commands {

namespace {

// Validates the whole text before decoding any of it, so a refusal never comes with partial
// output. A table built at compile time maps each byte to its 6-bit value or to one of two markers
// above 63. Foreign symbols, length, padding and leftover bits are checked in that order, and the
// decoding loops rely on it: they combine table values without testing them again.
constexpr std::uint8_t kForeign = 0xFF;
// Kept apart from kForeign so that '=' passes the first scan; where it may stand is decided later.
constexpr std::uint8_t kPad = 0xFE;

constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  table.fill(kForeign);
  constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  for (std::size_t i = 0; i < alphabet.size(); ++i)
    table[static_cast<unsigned char>(alphabet[i])] = static_cast<std::uint8_t>(i);
  table['='] = kPad;
  return table;
}

constexpr std::array<std::uint8_t, 256> kTable = make_table();

// The cast matters where char is signed: a byte such as 0xE3 would otherwise become a negative
// index.
std::uint8_t value_of(char c) { return kTable[static_cast<unsigned char>(c)]; }

// A symbol as the message shows it: printable ASCII quoted, anything else as its byte.
std::string shown(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) return fmt::format("'{}'", c);
  return fmt::format("byte 0x{:02x}", byte);
}

IpcError fault(const std::string& description) {
  return ipc_error::make_error("InvalidArg", "base64 decode: " + description, false);
}

}  // namespace

IpcResult<std::string> decode_b64(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (value_of(text[i]) == kForeign) {
      return ipc_fail(fault(fmt::format("invalid symbol {} at offset {}", shown(text[i]), i)));
    }
  }
  if (text.size() % 4 != 0) {
    return ipc_fail(fault(fmt::format("invalid length {}: not a multiple of 4", text.size())));
  }
  std::size_t padding = 0;
  while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
  if (padding > 2) return ipc_fail(fault(fmt::format("invalid padding at offset {}", text.size() - padding)));
  const std::size_t symbols = text.size() - padding;
  for (std::size_t i = 0; i < symbols; ++i) {
    if (text[i] == '=') return ipc_fail(fault(fmt::format("invalid padding at offset {}", i)));
  }
  // The last symbol before the padding may carry only bits that reach a whole byte.
  if (padding > 0) {
    // One '=' leaves 18 bits for two bytes, so 2 are spare; two leave 12 bits for one byte, so 4
    // are. "QQ==" ends in 16, whose low four bits are zero, and gives "A"; "QR==" ends in 17 and
    // is refused.
    const std::uint8_t spare_bits = padding == 1 ? 0x03 : 0x0F;
    if ((value_of(text[symbols - 1]) & spare_bits) != 0) {
      return ipc_fail(fault(
          fmt::format("invalid last symbol {} at offset {}: bits left over", shown(text[symbols - 1]), symbols - 1)));
    }
  }

  std::string out(text.size() / 4 * 3 - padding, '\0');
  std::size_t o = 0;
  std::size_t i = 0;
  // Stops before a padded last group and leaves i at its first symbol, where the tail below picks
  // up.
  for (; i + 4 <= symbols; i += 4) {
    const std::uint32_t quad = std::uint32_t{value_of(text[i])} << 18 | std::uint32_t{value_of(text[i + 1])} << 12 |
                               std::uint32_t{value_of(text[i + 2])} << 6 | value_of(text[i + 3]);
    out[o++] = static_cast<char>(quad >> 16);
    out[o++] = static_cast<char>(quad >> 8);
    out[o++] = static_cast<char>(quad);
  }
  if (padding > 0) {
    std::uint32_t rest = std::uint32_t{value_of(text[i])} << 18 | std::uint32_t{value_of(text[i + 1])} << 12;
    if (padding == 1) rest |= std::uint32_t{value_of(text[i + 2])} << 6;
    out[o++] = static_cast<char>(rest >> 16);
    if (padding == 1) out[o++] = static_cast<char>(rest >> 8);
  }
  return out;
}

}  // namespace vantorel_lib::commands
