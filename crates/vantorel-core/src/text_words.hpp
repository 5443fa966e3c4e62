#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "vantorel_storage/unicode.hpp"

// Word counting shared by the note parser and the chunker, which run over every note
// on every scan.
namespace vantorel_core::text_words {

// Words separated by runs of Unicode white space (the White_Space property). Eight
// ASCII bytes at a time where the text allows, one character at a time elsewhere.
inline std::size_t count_words(std::string_view text) {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x80 * kOnes;
  std::size_t words = 0;
  bool in_word = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    if (pos + 8 <= text.size()) {
      std::uint64_t block;
      std::memcpy(&block, text.data() + pos, 8);
      if ((block & kHigh) == 0) {
        // Per byte (no carry crosses a byte for bytes below 0x80): the high bit marks a
        // space (0x20) or a control in 0x09..0x0D.
        const std::uint64_t x = block ^ (0x20 * kOnes);
        const std::uint64_t is_blank = ~(((x & (0x7F * kOnes)) + 0x7F * kOnes) | x | (0x7F * kOnes));
        const std::uint64_t in_range = (block + 0x77 * kOnes) & ~(block + 0x72 * kOnes);
        const std::uint64_t space = (is_blank | in_range) & kHigh;
        // Bit 0 of each byte: set for a byte that is not space. In memory order, so
        // byte i of the text is byte i of the number on a little-endian machine.
        std::uint64_t solid = (~space & kHigh) >> 7;
        if constexpr (std::endian::native == std::endian::big) solid = __builtin_bswap64(solid);
        const std::uint64_t before = (solid << 8) | (in_word ? 1 : 0);
        words += static_cast<std::size_t>(std::popcount(solid & ~before));
        in_word = (solid >> 56) != 0;
        pos += 8;
        continue;
      }
    }
    const unsigned char c = static_cast<unsigned char>(text[pos]);
    bool space;
    if (c < 0x80) {
      space = c == ' ' || (c >= 0x09 && c <= 0x0D);
      ++pos;
    } else {
      space = vantorel_storage::unicode::is_white_space(vantorel_storage::unicode::decode_at(text, pos));
    }
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

}  // namespace vantorel_core::text_words
