// Note parser step: inline "#tags" in the body
#include <cstring>

#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

namespace {

namespace unicode = vantorel_storage::unicode;

// The character that ends right before text[pos], as a forward decode from the start
// of the text would see it (malformed bytes are U+FFFD one byte at a time).
char32_t char_before(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (byte(pos - 1) < 0x80) return byte(pos - 1);
  for (std::size_t back = 1; back <= 4 && back <= pos; ++back) {
    if ((byte(pos - back) & 0xC0) == 0x80) continue;  // continuation byte
    std::size_t end = pos - back;
    const char32_t cp = unicode::decode_at(text, end);
    return end == pos ? cp : unicode::kReplacement;
  }
  return unicode::kReplacement;
}

}  // namespace

void scan_inline_tags(std::string_view body, std::set<std::string>& tags) {
  const char* data = body.data();
  std::size_t pos = 0;
  while (pos < body.size()) {
    const void* hash = std::memchr(data + pos, '#', body.size() - pos);
    if (hash == nullptr) break;
    const std::size_t start = static_cast<std::size_t>(static_cast<const char*>(hash) - data);
    pos = start + 1;
    if (start > 0 && is_tag_char(char_before(body, start))) continue;

    std::size_t end = start + 1;
    bool only_digits = true;
    while (end < body.size()) {
      const unsigned char c = static_cast<unsigned char>(data[end]);
      if (c < 0x80) {
        if (!is_tag_char(c)) break;
        only_digits = only_digits && c >= '0' && c <= '9';
        ++end;
        continue;
      }
      std::size_t next = end;
      if (!is_tag_char(unicode::decode_at(body, next))) break;
      only_digits = false;
      end = next;
    }
    if (end > start + 1 && !only_digits) tags.emplace(body.substr(start + 1, end - start - 1));
    pos = end;
  }
}

}  // namespace vantorel_core::parser::detail
