// Note parser step: tag normalisation and the list and URL fields of the front matter
#include <unordered_set>

#include "parser_internal.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser {

namespace unicode = vantorel_storage::unicode;

namespace detail {

// ASCII is decided by an explicit list, so '#', spaces and commas end up rejected; beyond ASCII
// the Unicode alphanumeric test decides.
bool is_tag_char(char32_t cp) {
  if (cp < 0x80) {
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9') ||
           cp == '-' || cp == '.' || cp == '/' || cp == '_';
  }
  return cp != unicode::kReplacement && unicode::is_alphanumeric(cp);
}

}  // namespace detail

// Returns the tag without its leading hashes, or an empty string when nothing valid is left:
// "##work/a" gives "work/a", while "#" and "a b" give "". Case is kept.
std::string normalize_tag(std::string_view raw) {
  std::string_view tag = unicode::trim(raw);
  while (!tag.empty() && tag.front() == '#') tag.remove_prefix(1);
  if (tag.empty()) return {};
  // The loop has no step of its own: decode_at moves pos past each code point. One bad character
  // rejects the whole tag.
  for (std::size_t pos = 0; pos < tag.size();) {
    if (!detail::is_tag_char(unicode::decode_at(tag, pos))) return {};
  }
  return std::string(tag);
}

namespace {

template <class Json>
std::vector<std::string> read_string_list_of(const Json* value) {
  std::vector<std::string> list;
  if (value == nullptr) return list;
  std::unordered_set<std::string> seen;  // lower-cased forms
  const auto add = [&](const std::string& text) {
    const std::string_view trimmed = unicode::trim(text);
    if (trimmed.empty()) return;
    // Duplicates are found by lower-cased form, but the first spelling is kept, in source order:
    // "Home", "home" gives just "Home".
    if (seen.insert(unicode::to_lower(trimmed)).second) list.emplace_back(trimmed);
  };
  // A lone string becomes one entry and is not split at commas, unlike front matter tags.
  if (value->is_string()) {
    add(value->template get_ref<const std::string&>());
  } else if (value->is_array()) {
    for (const auto& element : *value) {
      if (element.is_string()) add(element.template get_ref<const std::string&>());
    }
  }
  return list;
}

bool is_scheme_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
         c == '-' || c == '.';
}

}  // namespace

std::vector<std::string> read_string_list(const nlohmann::ordered_json* value) {
  return read_string_list_of(value);
}

std::vector<std::string> read_string_list(const nlohmann::json* value) {
  return read_string_list_of(value);
}

// The order of the tests matters: "//host/a" would otherwise match the single slash test and
// become the vault path "/host/a".
TextRef classify_text_ref(std::string_view text) {
  const std::string_view t = unicode::trim(text);
  if (t.starts_with("//")) return {TextRef::Kind::Url, std::string(t)};
  const std::size_t colon = t.find(':');
  if (colon != std::string_view::npos && colon > 0) {
    bool scheme = true;
    // Any other character before the first colon rules out a scheme, so "img/a:b.png" stays
    // relative.
    for (char c : t.substr(0, colon)) scheme = scheme && is_scheme_char(c);
    if (scheme) return {TextRef::Kind::Url, std::string(t)};
  }
  if (t.starts_with('/')) return {TextRef::Kind::VaultPath, std::string(t.substr(1))};
  return {TextRef::Kind::Relative, std::string(t)};
}

}  // namespace vantorel_core::parser
