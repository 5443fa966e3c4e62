// Text rules of the full-text index shared by indexing and search: CJK bigrams, stop words
#include <algorithm>
#include <array>
#include <cstdint>

#include "vantorel_core/fts.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::fts {

namespace {

namespace unicode = vantorel_storage::unicode;

// The English stop words, sorted in byte order; looked up through kStopWordTable below.
constexpr std::size_t kMaxStopWordLength = 10;
constexpr std::array<std::string_view, 128> kStopWords{
    "a",       "about",    "above",   "after",     "again",      "against", "all",     "am",      "an",
    "and",     "any",      "are",     "aren",      "as",         "at",      "be",      "because", "been",
    "before",  "being",    "below",   "between",   "both",       "but",     "by",      "can",     "could",
    "did",     "do",       "does",    "doing",     "don",        "down",    "during",  "each",    "few",
    "for",     "from",     "further", "had",       "has",        "have",    "having",  "he",      "her",
    "here",    "hers",     "herself", "him",       "himself",    "his",     "how",     "i",       "if",
    "in",      "into",     "is",      "it",        "its",        "itself",  "just",    "me",      "more",
    "most",    "my",       "myself",  "no",        "nor",        "not",     "now",     "of",      "off",
    "on",      "once",     "only",    "or",        "other",      "our",     "ours",    "ourselves", "out",
    "over",    "own",      "same",    "she",       "should",     "so",      "some",    "such",    "than",
    "that",    "the",      "their",   "theirs",    "them",       "themselves", "then", "there",   "these",
    "they",    "this",     "those",   "through",   "to",         "too",     "under",   "until",   "up",
    "very",    "was",      "we",      "were",      "what",       "when",    "where",   "which",   "while",
    "who",     "whom",     "why",     "will",      "with",       "would",   "you",     "your",    "yours",
    "yourself", "yourselves",
};

static_assert(std::is_sorted(kStopWords.begin(), kStopWords.end()));
static_assert(std::all_of(kStopWords.begin(), kStopWords.end(), [](std::string_view w) {
  return !w.empty() && w.size() <= kMaxStopWordLength && std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}));

bool is_cjk(char32_t cp) {
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF);
}

bool is_ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }

// The White_Space property.
bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// A word of ASCII letters as a number: base 27 with digits 1 to 26, so that words of
// different lengths never collide. Words of up to 12 letters fit.
constexpr std::uint64_t kNoCode = 0;

constexpr std::uint64_t letter_code(std::string_view word) {
  std::uint64_t code = 0;
  for (const char c : word) code = code * 27 + static_cast<std::uint64_t>(c - 'a' + 1);
  return code;
}

// The stop words' codes in an open-addressing table: a piece is looked up with one
// multiplication and usually one probe.
constexpr std::size_t kTableBits = 9;
constexpr std::size_t slot_of(std::uint64_t code) {
  return static_cast<std::size_t>((code * 0x9E3779B97F4A7C15ULL) >> (64 - kTableBits));
}
constexpr auto kStopWordTable = [] {
  std::array<std::uint64_t, std::size_t{1} << kTableBits> table{};
  for (const auto word : kStopWords) {
    std::size_t slot = slot_of(letter_code(word));
    while (table[slot] != kNoCode) slot = (slot + 1) & (table.size() - 1);
    table[slot] = letter_code(word);
  }
  return table;
}();

bool is_stop_word(std::string_view piece) {
  if (piece.empty() || piece.size() > kMaxStopWordLength) return false;
  std::uint64_t code = 0;
  for (const char raw : piece) {
    char c = raw;
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c < 'a' || c > 'z') {
      return false;  // only pieces made of ASCII letters are looked up
    }
    code = code * 27 + static_cast<std::uint64_t>(c - 'a' + 1);
  }
  for (std::size_t slot = slot_of(code);; slot = (slot + 1) & (kStopWordTable.size() - 1)) {
    if (kStopWordTable[slot] == code) return true;
    if (kStopWordTable[slot] == kNoCode) return false;
  }
}

bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) < 0x80) ++i;
  return i == text.size() || unicode::is_valid_utf8(text.substr(i));
}

// Calls emit(piece, is_stop) for every whitespace-separated piece of the intermediate
// text in which CJK runs are replaced by their bigrams (or the lone character). Every
// piece is a view into `text`, which must be valid UTF-8.
template <class Emit>
void for_each_piece_valid(std::string_view text, Emit&& emit) {
  std::size_t piece_start = 0;
  std::size_t piece_end = 0;  // empty piece when equal to piece_start
  // The current CJK run: its length and the byte range of its last character.
  std::size_t run_length = 0;
  std::size_t last_start = 0;
  std::size_t last_end = 0;
  auto flush_piece = [&] {
    if (piece_end > piece_start) {
      const std::string_view piece = text.substr(piece_start, piece_end - piece_start);
      emit(piece, is_stop_word(piece));
    }
    piece_start = piece_end = 0;
  };
  auto flush_run = [&] {
    if (run_length == 1) emit(text.substr(last_start, last_end - last_start), false);
    run_length = 0;
  };
  auto extend_piece = [&](std::size_t start, std::size_t end) {
    if (piece_end == piece_start) piece_start = start;
    piece_end = end;
  };

  std::size_t pos = 0;
  while (pos < text.size()) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      if (run_length > 0) flush_run();
      if (is_ascii_space(byte)) {
        flush_piece();
        ++pos;
        continue;
      }
      // The rest of the ASCII word at once: most text is ASCII.
      const std::size_t start = pos;
      do {
        ++pos;
      } while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80 &&
               !is_ascii_space(static_cast<unsigned char>(text[pos])));
      extend_piece(start, pos);
      continue;
    }
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_at(text, pos);
    if (is_cjk(cp)) {
      flush_piece();
      // Each new character after the first closes the pair it forms with the previous one.
      if (run_length > 0) emit(text.substr(last_start, pos - last_start), false);
      last_start = start;
      last_end = pos;
      ++run_length;
      continue;
    }
    if (run_length > 0) flush_run();
    if (is_space(cp)) {
      flush_piece();
    } else {
      extend_piece(start, pos);
    }
  }
  flush_run();
  flush_piece();
}

template <class Emit>
void for_each_piece(std::string_view text, Emit&& emit) {
  if (valid_utf8(text)) return for_each_piece_valid(text, emit);
  // Malformed bytes become U+FFFD, so that the index only ever holds valid UTF-8.
  std::string repaired;
  for (std::size_t pos = 0; pos < text.size();) unicode::append_utf8(repaired, unicode::decode_at(text, pos));
  for_each_piece_valid(repaired, emit);
}

}  // namespace

void preprocess_append(std::string& out, std::string_view text) {
  for_each_piece(text, [&](std::string_view piece, bool stop) {
    out.push_back(' ');
    if (!stop) out.append(piece);
  });
}

std::string preprocess(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 1);
  preprocess_append(out, text);
  return out;
}

std::string build_match_expression(std::string_view search_text) {
  std::string out;
  for_each_piece(search_text, [&](std::string_view piece, bool stop) {
    if (stop) return;
    if (!out.empty()) out.append(" OR ");
    out.push_back('"');
    for (char c : piece) {
      if (c == '"') out.push_back('"');
      out.push_back(c);
    }
    out.push_back('"');
  });
  return out;
}

}  // namespace vantorel_core::fts
