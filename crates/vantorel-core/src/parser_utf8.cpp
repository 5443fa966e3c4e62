// Note parser step: malformed UTF-8 replaced before the text reaches JSON or YAML readers
#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

std::string to_valid_utf8(std::string_view text) {
  namespace unicode = vantorel_storage::unicode;
  bool ascii = true;
  for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii || unicode::is_valid_utf8(text)) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) unicode::append_utf8(out, unicode::decode_at(text, pos));
  return out;
}

}  // namespace vantorel_core::parser::detail
