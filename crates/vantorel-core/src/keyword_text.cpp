// Case-insensitive matching for keyword search that maps positions back to the original text
#include <climits>

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/edits.h>

#include "vantorel_core/keyword.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::keyword {

namespace unicode = vantorel_storage::unicode;

namespace {

constexpr std::size_t kContextBytes = 40;
constexpr std::string_view kEllipsis = "\u2026";

bool is_ascii(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

void ascii_lower(std::string& text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
}

// Full lower-casing (root locale) that remembers where each piece of the result came
// from: lower-casing can change byte lengths (U+0130 grows from 2 to 3 bytes), so a
// position in the lower-cased copy is not a position in the text.
class LoweredText {
 public:
  explicit LoweredText(std::string_view text) {
    if (is_ascii(text) || text.size() > static_cast<std::size_t>(INT32_MAX)) {
      lowered_.assign(text);
      if (is_ascii(text)) ascii_lower(lowered_);
      return;
    }
    icu::StringByteSink<std::string> sink(&lowered_);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower("", 0, icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())), sink,
                              &edits_, status);
    if (U_FAILURE(status)) {
      // Without a mapping, search the text as it is.
      lowered_.assign(text);
      edits_.reset();
      return;
    }
    mapped_ = true;
  }

  const std::string& text() const { return lowered_; }

  // The position in the original text of a position in the lower-cased copy; a
  // position inside a changed character maps to a boundary of that character.
  std::size_t source_index(std::size_t lowered_index) const {
    if (!mapped_) return lowered_index;
    UErrorCode status = U_ZERO_ERROR;
    auto it = edits_.getFineIterator();
    const std::int32_t index = it.sourceIndexFromDestinationIndex(static_cast<std::int32_t>(lowered_index), status);
    if (U_FAILURE(status) || index < 0) return 0;
    return static_cast<std::size_t>(index);
  }

 private:
  std::string lowered_;
  icu::Edits edits_;
  bool mapped_ = false;
};

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Moves back to the first byte of the character holding `pos` (at most 3 bytes, so
// malformed text cannot widen the window).
std::size_t snap_back(std::string_view text, std::size_t pos) {
  for (int steps = 0; steps < 3 && pos > 0 && pos < text.size() && is_continuation(text[pos]); ++steps) --pos;
  return pos;
}

// Moves forward past the character that `pos` falls inside.
std::size_t snap_forward(std::string_view text, std::size_t pos) {
  for (int steps = 0; steps < 3 && pos < text.size() && is_continuation(text[pos]); ++steps) ++pos;
  return pos;
}

}  // namespace

std::vector<std::string> norm_forms(std::string_view word) {
  std::vector<std::string> forms;
  forms.push_back(unicode::to_nfc(word));
  std::string decomposed = unicode::to_nfd(word);
  if (decomposed != forms.front()) forms.push_back(std::move(decomposed));
  return forms;
}

std::string excerpt(std::string_view text, std::string_view word) {
  std::size_t hit = 0;
  {
    const LoweredText lowered_text(text);
    const LoweredText lowered_word(word);
    const auto found = lowered_text.text().find(lowered_word.text());
    if (found != std::string::npos) hit = std::min(lowered_text.source_index(found), text.size());
  }

  std::size_t start = hit > kContextBytes ? hit - kContextBytes : 0;
  std::size_t end = std::min(text.size(), hit + word.size() + kContextBytes);
  start = snap_back(text, start);
  end = snap_forward(text, end);

  std::string window(text.substr(start, end - start));
  for (char& c : window) {
    if (c == '\n') c = ' ';
  }
  std::string out;
  if (start > 0) out.append(kEllipsis);
  out.append(unicode::trim(window));
  if (end < text.size()) out.append(kEllipsis);
  return out;
}

}  // namespace vantorel_core::keyword
