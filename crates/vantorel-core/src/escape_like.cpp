// Escaping text for a SQL LIKE pattern with ESCAPE '\'
#include "escape_like.hpp"

namespace vantorel_core {

std::string escape_like(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    if (c == '%' || c == '_' || c == '\\') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

}  // namespace vantorel_core
