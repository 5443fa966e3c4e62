// Cutting a note body into heading-aware embedding chunks; runs for every note on each scan
#include "vantorel_core/chunking.hpp"

#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>

#include "text_words.hpp"
#include "vantorel_core/digest.hpp"
#include "ids.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::chunking {

namespace {

namespace unicode = vantorel_storage::unicode;

// A section closes at a blank line once it holds this many characters, and after
// any line once it holds the larger amount. Fenced blocks are never cut.
constexpr std::size_t kSoftLimit = 1200;
constexpr std::size_t kHardLimit = 2200;
constexpr std::size_t kPreviewChars = 200;
constexpr std::size_t kMaxHeadingLevel = 6;

struct Line {
  std::uint32_t number = 0;     // 1-based
  std::size_t start = 0;        // first byte
  std::size_t content_end = 0;  // before the line feed
  std::size_t end = 0;          // after the line feed (or the body's end)
};

struct Heading {
  std::size_t level;
  std::string_view title;
};

// The helpers below give the same counts as the shared Unicode helpers but handle
// ASCII bytes inline: chunking runs over every note on every scan, and most bytes of
// most notes are ASCII.

// Characters of a line plus one for its line feed.
std::size_t line_chars(std::string_view content) {
  std::size_t chars = 1;
  std::size_t pos = 0;
  while (pos < content.size()) {
    if (pos + 8 <= content.size()) {
      std::uint64_t block;
      std::memcpy(&block, content.data() + pos, 8);
      if ((block & 0x8080808080808080ULL) == 0) {  // eight ASCII characters
        chars += 8;
        pos += 8;
        continue;
      }
    }
    if (static_cast<unsigned char>(content[pos]) < 0x80) {
      ++pos;
    } else {
      unicode::decode_at(content, pos);
    }
    ++chars;
  }
  return chars;
}

// Words separated by runs of Unicode whitespace.
std::size_t word_count(std::string_view text) { return text_words::count_words(text); }

bool is_blank(std::string_view text) { return unicode::trim_start(text).empty(); }

bool is_fence_line(std::string_view content) {
  const std::string_view rest = unicode::trim_start(content);
  return rest.starts_with("```") || rest.starts_with("~~~");
}

std::optional<Heading> parse_heading(std::string_view content) {
  if (content.empty() || content.front() != '#') return std::nullopt;
  const std::string_view line = unicode::trim_end(content);
  std::size_t level = 0;
  while (level < line.size() && line[level] == '#') ++level;
  if (level > kMaxHeadingLevel || level >= line.size()) return std::nullopt;
  if (line[level] != ' ' && line[level] != '\t') return std::nullopt;
  const std::string_view title = unicode::trim(line.substr(level + 1));
  if (title.empty()) return std::nullopt;
  return Heading{level, title};
}

class Cutter {
 public:
  Cutter(std::string_view body, std::string_view title) : body_(body) {
    const std::string_view trimmed = unicode::trim(title);
    hash_prefix_ = "title: ";
    hash_prefix_ += trimmed.empty() ? std::string_view("none") : trimmed;
    hash_prefix_ += " | text: ";
  }

  std::vector<Chunk> run() {
    std::size_t pos = 0;
    std::uint32_t number = 0;
    while (pos < body_.size()) {
      const void* found = std::memchr(body_.data() + pos, '\n', body_.size() - pos);
      const std::size_t content_end =
          found ? static_cast<std::size_t>(static_cast<const char*>(found) - body_.data()) : body_.size();
      const Line line{++number, pos, content_end, found ? content_end + 1 : body_.size()};
      pos = line.end;
      take_line(line);
      previous_ = line;
    }
    if (section_first_) close_section(*section_first_, previous_);
    return std::move(chunks_);
  }

 private:
  void take_line(const Line& line) {
    const std::string_view content = body_.substr(line.start, line.content_end - line.start);
    const std::size_t chars = line_chars(content);

    if (is_fence_line(content)) {
      // Any fence closes an open one, whatever its kind.
      in_fence_ = !in_fence_;
      add_to_section(line, chars);
      return;
    }
    if (in_fence_) {
      add_to_section(line, chars);
      return;
    }
    if (const std::optional<Heading> heading = parse_heading(content)) {
      if (section_first_) close_section(*section_first_, previous_);
      while (!headings_.empty() && headings_.back().level >= heading->level) headings_.pop_back();
      headings_.push_back(*heading);
      rebuild_heading_path();
      section_first_ = line;
      count_ = chars;
      return;
    }
    add_to_section(line, chars);
    if ((count_ >= kSoftLimit && is_blank(content)) || count_ >= kHardLimit) {
      close_section(*section_first_, line);
      section_first_.reset();
      count_ = 0;
    }
  }

  void add_to_section(const Line& line, std::size_t chars) {
    if (!section_first_) section_first_ = line;
    count_ += chars;
  }

  void rebuild_heading_path() {
    heading_path_.clear();
    for (const Heading& heading : headings_) {
      if (!heading_path_.empty()) heading_path_ += " / ";
      heading_path_ += heading.title;
    }
  }

  void close_section(const Line& first, const Line& last) {
    // Lines are contiguous in the body, so joining them with line feeds is the body
    // slice from the first line's start to the last line's content end.
    const std::string_view text = body_.substr(first.start, last.content_end - first.start);
    if (is_blank(text)) return;

    Chunk chunk;
    chunk.heading_path = heading_path_;
    if (heading_path_.empty()) {
      chunk.content = std::string(text);
    } else {
      chunk.content.reserve(heading_path_.size() + 2 + text.size());
      chunk.content = heading_path_;
      chunk.content += "\n\n";
      chunk.content += text;
    }
    chunk.content_preview = std::string(unicode::prefix_scalars(text, kPreviewChars));
    chunk.chunk_idx = static_cast<std::uint32_t>(chunks_.size());
    chunk.start_line = first.number;
    chunk.end_line = last.number;
    chunk.start_byte = static_cast<std::uint32_t>(first.start);
    chunk.end_byte = static_cast<std::uint32_t>(last.end);
    chunk.token_count = static_cast<std::uint32_t>(word_count(text));

    // The hash names the exact document text the embedding model is given.
    std::string hash_input;
    hash_input.reserve(hash_prefix_.size() + chunk.content.size());
    hash_input = hash_prefix_;
    hash_input += chunk.content;
    chunk.content_hash = digest::sha256_hex(hash_input);
    chunk.id = ids::new_id();
    chunks_.push_back(std::move(chunk));
  }

  std::string_view body_;
  std::string hash_prefix_;
  std::vector<Chunk> chunks_;
  std::vector<Heading> headings_;  // strictly rising levels
  std::string heading_path_;
  std::optional<Line> section_first_;
  Line previous_;
  std::size_t count_ = 0;
  bool in_fence_ = false;
};

}  // namespace

std::vector<Chunk> chunk_note(std::string_view body, std::string_view title) {
  return Cutter(body, title).run();
}

}  // namespace vantorel_core::chunking
