#include <algorithm>
#include <array>
#include <cstdint>

#include "vantorel_core/fts.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::fts {

namespace {

namespace unicode = vantorel_storage::unicode;

// Sorted in byte order for bisection.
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

bool is_cjk(char32_t cp) {
  return (cp >= 0x3040 && cp <= 0x30FF) || (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) ||
         (cp >= 0xAC00 && cp <= 0xD7AF) || (cp >= 0xF900 && cp <= 0xFAFF);
}

// The White_Space property.
bool is_space(char32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// [begin, end) of the stop words starting with each letter, for a short bisection.
struct LetterRange {
  std::uint8_t begin = 0;
  std::uint8_t end = 0;
};
constexpr std::array<LetterRange, 26> kByFirstLetter = [] {
  std::array<LetterRange, 26> ranges{};
  for (std::size_t i = 0; i < kStopWords.size(); ++i) {
    auto& range = ranges[static_cast<std::size_t>(kStopWords[i][0] - 'a')];
    if (range.end == 0) range.begin = static_cast<std::uint8_t>(i);
    range.end = static_cast<std::uint8_t>(i + 1);
  }
  return ranges;
}();

bool is_stop_word(std::string_view piece) {
  if (piece.empty() || piece.size() > 10) return false;
  char folded[10];
  for (std::size_t i = 0; i < piece.size(); ++i) {
    char c = piece[i];
    if (c >= 'A' && c <= 'Z') {
      c = static_cast<char>(c - 'A' + 'a');
    } else if (c < 'a' || c > 'z') {
      return false;  // only pieces made of ASCII letters are looked up
    }
    folded[i] = c;
  }
  const auto& range = kByFirstLetter[static_cast<std::size_t>(folded[0] - 'a')];
  return std::binary_search(kStopWords.begin() + range.begin, kStopWords.begin() + range.end,
                            std::string_view(folded, piece.size()));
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
      if (byte == ' ' || (byte >= 0x09 && byte <= 0x0D)) {
        flush_piece();
      } else {
        extend_piece(pos, pos + 1);
      }
      ++pos;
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

std::string preprocess(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8 + 1);
  for_each_piece(text, [&](std::string_view piece, bool stop) {
    out.push_back(' ');
    if (!stop) out.append(piece);
  });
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
