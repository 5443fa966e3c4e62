// UTF-8 decoding, counting and character-property helpers shared by every library
#include "vantorel_storage/unicode.hpp"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/ustring.h>

#include <vector>

namespace vantorel_storage::unicode {

// Decodes UTF-8 one scalar at a time and builds counting, trimming, case and normalisation helpers
// on that decoder. A failed decode yields kReplacement and moves `pos` by one byte, so loops
// always advance and resynchronise; `pos` must be below the text's size on entry. ASCII is mostly
// handled without ICU, which supplies the properties, lowercasing and normal forms of other
// characters. The string_view results point into the caller's text and must not outlive it.
char32_t decode_at(std::string_view text, std::size_t& pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  int extra = 0;
  char32_t cp = 0;
  char32_t min = 0;
  if ((lead & 0xE0) == 0xC0) {
    extra = 1, cp = lead & 0x1F, min = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2, cp = lead & 0x0F, min = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3, cp = lead & 0x07, min = 0x10000;
  } else {
    ++pos;
    return kReplacement;
  }
  // The last continuation byte sits at pos + extra, so this rejects a truncated sequence before
  // any read past the end.
  if (pos + extra >= text.size()) {
    ++pos;
    return kReplacement;
  }
  for (int i = 1; i <= extra; ++i) {
    const unsigned char c = byte(pos + i);
    if ((c & 0xC0) != 0x80) {
      ++pos;
      return kReplacement;
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  // Overlong forms, values beyond Unicode and surrogates are refused: C0 80 would decode to 0,
  // below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++pos;
    return kReplacement;
  }
  pos += extra + 1;
  return cp;
}

// Picks the shortest encoding by range, so U+20AC becomes E2 82 AC. Surrogates and values above
// 0x10FFFF are not filtered, so the caller must pass a valid scalar.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

bool is_valid_utf8(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = pos;
    const char32_t cp = decode_at(text, pos);
    // kReplacement alone does not prove an error, because the text may hold a genuine U+FFFD; only
    // the exact bytes EF BF BD are accepted as one.
    if (cp == kReplacement && !(pos - start == 3 && text.substr(start, 3) == "\xEF\xBF\xBD")) {
      return false;
    }
  }
  return true;
}

// An invalid byte counts as one, matching the decoder's one-byte step, so the total agrees with
// the steps prefix_scalars takes.
std::size_t scalar_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); ++count) {
    // Most text is ASCII: its bytes are counted without a decoder call.
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;
    } else {
      decode_at(text, pos);
    }
  }
  return count;
}

std::string_view prefix_scalars(std::string_view text, std::size_t count) {
  std::size_t pos = 0;
  // Stops at the end of the text when it holds fewer than `count` scalars; the cut never splits a
  // valid sequence.
  for (std::size_t n = 0; n < count && pos < text.size(); ++n) decode_at(text, pos);
  return text.substr(0, pos);
}

bool is_white_space(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
}

bool is_alphabetic(char32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
  return u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC);
}

bool is_numeric(char32_t cp) {
  if (cp < 0x80) return cp >= '0' && cp <= '9';
  // Covers more than decimal digits: U+00BD, the one-half sign, is an "other number" and counts as
  // numeric.
  const int8_t category = u_charType(static_cast<UChar32>(cp));
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

bool is_alphanumeric(char32_t cp) { return is_alphabetic(cp) || is_numeric(cp); }

std::string_view trim_start(std::string_view text) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    // Decodes through a copy, so `pos` still points at the first character to keep when the loop
    // breaks.
    std::size_t next = pos;
    if (!is_white_space(decode_at(text, next))) break;
    pos = next;
  }
  return text.substr(pos);
}

std::string_view trim_end(std::string_view text) {
  // Walk forward remembering the end of the last non-whitespace character.
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t cp = decode_at(text, pos);
    // `pos` is already past the character here, so `end` includes it; text of white space alone
    // leaves `end` at 0 and gives an empty view.
    if (!is_white_space(cp)) end = pos;
  }
  return text.substr(0, end);
}

std::string_view trim(std::string_view text) { return trim_end(trim_start(text)); }

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

std::size_t word_count(std::string_view text) {
  std::size_t words = 0;
  bool in_word = false;
  for (std::size_t pos = 0; pos < text.size();) {
    // Most text is ASCII: its bytes are judged without a decoder or ICU call.
    const auto byte = static_cast<unsigned char>(text[pos]);
    bool space;
    if (byte < 0x80) {
      // Must stay the same ASCII set as in is_white_space, or words would be split differently
      // from how text is trimmed.
      space = byte == ' ' || (byte >= 0x09 && byte <= 0x0D);
      ++pos;
    } else {
      space = is_white_space(decode_at(text, pos));
    }
    // A word is counted at its first character only: "a  b" enters a word twice and gives 2,
    // however many spaces lie between.
    if (!space && !in_word) ++words;
    in_word = !space;
  }
  return words;
}

namespace {

icu::UnicodeString to_icu(std::string_view text) {
  // ICU turns invalid bytes into U+FFFD, so a round trip through to_icu and from_icu does not
  // preserve them; check is_valid_utf8 first where that matters. Lengths are 32-bit, which bounds
  // the text size.
  return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

std::string from_icu(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

bool is_ascii(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

std::string to_lower(std::string_view text) {
  if (is_ascii(text)) {
    std::string out(text);
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
  }
  icu::UnicodeString s = to_icu(text);
  // The root locale keeps the result independent of the machine's language settings; under Turkish
  // rules "I" would lower to a dotless i.
  s.toLower(icu::Locale::getRoot());
  return from_icu(s);
}

std::string to_nfc(std::string_view text) {
  // ASCII text is unchanged by both NFC and NFD, so it can skip ICU.
  if (is_ascii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  // The instance is a shared one owned by ICU and must not be deleted.
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString out = nfc->normalize(to_icu(text), status);
  // Normalisation is best effort: on an ICU failure the input comes back unchanged and the caller
  // gets no signal.
  return U_FAILURE(status) ? std::string(text) : from_icu(out);
}

std::string to_nfd(std::string_view text) {
  if (is_ascii(text)) return std::string(text);
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  if (U_FAILURE(status)) return std::string(text);
  icu::UnicodeString out = nfd->normalize(to_icu(text), status);
  return U_FAILURE(status) ? std::string(text) : from_icu(out);
}

bool is_nfc(std::string_view text) {
  if (is_ascii(text)) return true;
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  // An ICU failure answers true, in line with to_nfc, which would leave the text as it is in that
  // case.
  if (U_FAILURE(status)) return true;
  const bool result = nfc->isNormalized(to_icu(text), status);
  return U_FAILURE(status) ? true : result;
}

}  // namespace vantorel_storage::unicode
