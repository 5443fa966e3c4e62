// Tokenizer, first stage: cutting a definition's added tokens out of the text
#include "added_vocabulary.hpp"

#include "normalizer.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_embed::detail {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;
namespace unicode = vantorel_storage::unicode;

bool is_word_char(char32_t cp) { return cp == U'_' || unicode::is_alphanumeric(cp); }

bool ends_with_word(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = text.size() - 1;
  while (start > 0 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
  std::size_t pos = start;
  return is_word_char(unicode::decode_at(text, pos));
}

bool starts_with_word(std::string_view text) {
  if (text.empty()) return false;
  std::size_t pos = 0;
  return is_word_char(unicode::decode_at(text, pos));
}

}  // namespace

void AddedVocabulary::Matcher::add(std::string_view content, std::uint32_t token_index) {
  if (content.empty()) return;
  std::uint64_t node = 0;
  for (const char c : content) {
    const auto byte = static_cast<unsigned char>(c);
    const std::uint64_t key = (node << 8) | byte;
    if (const auto child = children_.find(key)) {
      node = *child;
    } else {
      const std::uint64_t created = terminal_.size();
      terminal_.push_back(-1);
      children_.insert(key, created);
      node = created;
    }
  }
  terminal_[node] = static_cast<std::int32_t>(token_index);
  first_byte_[static_cast<unsigned char>(content[0])] = true;
}

std::vector<Section> AddedVocabulary::Matcher::split(std::string_view text,
                                                     const std::vector<AddedToken>& tokens) const {
  std::vector<Section> sections;
  std::size_t plain_start = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (!first_byte_[static_cast<unsigned char>(text[i])]) {
      ++i;
      continue;
    }
    // The longest token starting here.
    std::int32_t found = -1;
    std::size_t found_end = 0;
    std::uint64_t node = 0;
    for (std::size_t j = i; j < text.size(); ++j) {
      const auto child = children_.find((node << 8) | static_cast<unsigned char>(text[j]));
      if (!child) break;
      node = *child;
      if (terminal_[node] >= 0) {
        found = terminal_[node];
        found_end = j + 1;
      }
    }
    if (found < 0) {
      ++i;
      continue;
    }
    const AddedToken& token = tokens[static_cast<std::size_t>(found)];
    std::size_t start = i;
    std::size_t stop = found_end;
    i = found_end;
    if (token.single_word && (ends_with_word(text.substr(0, start)) || starts_with_word(text.substr(stop)))) {
      continue;  // inside a word: stays plain text
    }
    if (token.lstrip) {
      const std::string_view before = text.substr(plain_start, start - plain_start);
      start = plain_start + unicode::trim_end(before).size();
    }
    if (token.rstrip) {
      const std::string_view after = text.substr(stop);
      stop += after.size() - unicode::trim_start(after).size();
      i = stop;
    }
    if (plain_start < start) sections.push_back({{plain_start, start}, std::nullopt});
    sections.push_back({{start, stop}, token.id});
    plain_start = stop;
  }
  if (plain_start < text.size()) sections.push_back({{plain_start, text.size()}, std::nullopt});
  return sections;
}

Expected<AddedVocabulary, std::string> AddedVocabulary::build(std::vector<AddedToken> tokens,
                                                              const Normalizer* normalizer) {
  AddedVocabulary vocabulary;
  vocabulary.tokens_ = std::move(tokens);
  for (std::size_t index = 0; index < vocabulary.tokens_.size(); ++index) {
    const AddedToken& token = vocabulary.tokens_[index];
    if (!token.normalized) {
      vocabulary.raw_.add(token.content, static_cast<std::uint32_t>(index));
      continue;
    }
    std::string form = token.content;
    if (normalizer) {
      auto normalized = normalizer->normalize(std::move(form));
      if (!normalized) return unexpected("added token " + token.content + ": " + normalized.error());
      form = std::move(*normalized);
    }
    vocabulary.normalized_.add(form, static_cast<std::uint32_t>(index));
  }
  return vocabulary;
}

}  // namespace vantorel_embed::detail
