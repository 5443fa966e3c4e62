// Parsing a note, the entry point and the plain-text scans: the parse steps in order,
// then wikilinks, inline tags and block anchors found in the body, and UTF-8 repair.

#include <array>
#include <cstring>
#include <set>
#include <unordered_set>
#include <utility>

#include "parser_internal.hpp"
#include "vantorel_core/parser.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser {

namespace {

namespace unicode = vantorel_storage::unicode;

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kExcerptChars = 200;

std::string_view strip_byte_order_marks(std::string_view text) {
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

// The first characters of the trimmed plain text; only the white space right after
// them is looked at, not the whole (possibly long) rest.
std::string make_excerpt(std::string_view plain_text) {
  const std::string_view text = unicode::trim_start(plain_text);
  const std::string_view head = unicode::prefix_scalars(text, kExcerptChars);
  if (unicode::trim_start(text.substr(head.size())).empty()) {
    return detail::to_valid_utf8(unicode::trim_end(head));
  }
  return detail::to_valid_utf8(head) + "\u2026";
}

bool has_image_extension(std::string_view target) {
  static constexpr std::array<std::string_view, 9> kImageExtensions = {
      "png", "jpg", "gif", "svg", "bmp", "jpeg", "webp", "avif", "heic"};
  const std::size_t dot = target.rfind('.');
  std::string extension(dot == std::string_view::npos ? target : target.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  for (std::string_view known : kImageExtensions) {
    if (extension == known) return true;
  }
  return false;
}

std::optional<TextRef> find_cover(const ParsedNote& note,
                                  const std::optional<std::string>& first_image) {
  if (note.frontmatter_cover) return classify_text_ref(*note.frontmatter_cover);
  if (first_image) return classify_text_ref(*first_image);
  for (const ParsedLink& link : note.links) {
    if (!link.is_embed || !has_image_extension(link.target_text)) continue;
    const std::string_view target = unicode::trim(link.target_text);
    if (target.find('/') == std::string_view::npos) {
      return TextRef{TextRef::Kind::FileName, std::string(target)};
    }
    const std::size_t first = target.find_first_not_of('/');
    return TextRef{TextRef::Kind::VaultPath,
                   std::string(first == std::string_view::npos ? std::string_view{}
                                                               : target.substr(first))};
  }
  return std::nullopt;
}

}  // namespace

namespace {

// Every field but `body`; returns the body, a part of `text` that ends where it ends.
std::string_view parse_fields(std::string_view text, ParsedNote& note) {
  const detail::FrontMatterSplit split = detail::split_front_matter(strip_byte_order_marks(text));
  if (split.delimited) {
    note.frontmatter = detail::yaml_to_json(split.yaml);
    if (note.frontmatter.is_object()) detail::read_front_matter_keys(note.frontmatter, note);
  }
  const std::string_view body = split.body;

  note.links = detail::scan_links(body);

  std::set<std::string> tags(note.frontmatter_tags.begin(), note.frontmatter_tags.end());
  detail::scan_inline_tags(body, tags);
  note.tags.assign(tags.begin(), tags.end());

  detail::MarkdownSummary summary = detail::walk_markdown(body);
  note.headings = std::move(summary.headings);
  note.word_count = summary.word_count;
  if (note.frontmatter_title) {
    note.title = *note.frontmatter_title;
  } else if (summary.first_h1) {
    note.title = std::move(*summary.first_h1);
  }
  note.excerpt = make_excerpt(summary.plain_text);
  note.cover = find_cover(note, summary.first_image);

  note.blocks = detail::scan_block_anchors(body);
  return body;
}

}  // namespace

ParsedNote parse(std::string_view text) {
  ParsedNote note;
  note.body = std::string(parse_fields(text, note));
  return note;
}

ParsedNote parse_taking(std::string text) {
  ParsedNote note;
  const std::string_view body = parse_fields(text, note);
  if (!body.empty()) {
    text.erase(0, static_cast<std::size_t>(body.data() - text.data()));
    note.body = std::move(text);
  }
  return note;
}

}  // namespace vantorel_core::parser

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

namespace vantorel_core::parser::detail {

namespace {

// The target is what precedes the first "|". Inside a Markdown table a bare "|" would
// end the cell, so a labelled link there is written "[[Note\|label]]": the backslash
// belongs to the separator, not to the target. A backslash elsewhere stays.
std::string_view target_of(std::string_view inner) {
  const auto bar = inner.find('|');
  if (bar != std::string_view::npos) {
    inner = inner.substr(0, bar);
    if (inner.ends_with('\\')) inner.remove_suffix(1);
  }
  return vantorel_storage::unicode::trim(inner);
}

}  // namespace

std::vector<ParsedLink> scan_links(std::string_view body) {
  std::vector<ParsedLink> links;
  const std::size_t size = body.size();
  if (size < 4) return links;
  const char* data = body.data();
  std::unordered_set<std::string> seen;  // embed flag + target

  std::size_t i = 0;
  while (i + 3 < size) {
    const void* bracket = std::memchr(data + i, '[', size - 3 - i);
    if (bracket == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(bracket) - data);
    if (data[i + 1] != '[') {
      ++i;
      continue;
    }
    const bool is_embed = i > 0 && data[i - 1] == '!';
    // The closing pair must lie on the same line and start before the last byte.
    std::size_t close = i + 2;
    bool found = false;
    for (; close + 1 < size; ++close) {
      if (data[close] == '\n') break;
      if (data[close] == ']' && data[close + 1] == ']') {
        found = true;
        break;
      }
    }
    if (!found) {
      // Every "[[" up to where this search stopped would fail the same way, so the
      // scan continues there; this keeps a long line of "[[" linear.
      i = close;
      continue;
    }
    std::string_view inner = target_of(body.substr(i + 2, close - (i + 2)));
    if (!inner.empty()) {
      std::string key(1, is_embed ? '!' : '[');
      key += inner;
      if (seen.insert(std::move(key)).second) links.push_back({std::string(inner), is_embed});
    }
    i = close + 2;
  }
  return links;
}

}  // namespace vantorel_core::parser::detail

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

namespace vantorel_core::parser::detail {

namespace {

namespace unicode = vantorel_storage::unicode;

bool is_ascii_space(char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

bool is_anchor_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '_';
}

// The anchor id of one line (without its line feed), or empty.
std::string_view anchor_of_line(std::string_view line) {
  const std::size_t caret = line.rfind('^');
  if (caret == std::string_view::npos || caret == 0 || !is_ascii_space(line[caret - 1])) return {};
  // Trailing white space (carriage returns included) only follows the last caret.
  const std::string_view id = unicode::trim_end(line.substr(caret + 1));
  if (id.empty()) return {};
  for (char c : id) {
    if (!is_anchor_char(c)) return {};
  }
  if (unicode::trim(line.substr(0, caret)).empty()) return {};
  return id;
}

}  // namespace

std::vector<ParsedBlock> scan_block_anchors(std::string_view body) {
  std::vector<ParsedBlock> blocks;
  std::unordered_set<std::string_view> seen;
  const char* data = body.data();
  std::size_t pos = 0;  // a line start
  while (pos < body.size()) {
    // Only lines holding a caret can carry an anchor.
    const void* caret = std::memchr(data + pos, '^', body.size() - pos);
    if (caret == nullptr) break;
    const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(caret) - data);
    const std::size_t prior_feed = body.substr(pos, at - pos).rfind('\n');
    const std::size_t line_start = prior_feed == std::string_view::npos ? pos : pos + prior_feed + 1;
    const std::size_t feed = body.find('\n', at);
    const std::size_t line_end = feed == std::string_view::npos ? body.size() : feed;
    const std::string_view id = anchor_of_line(body.substr(line_start, line_end - line_start));
    if (!id.empty() && seen.insert(id).second) blocks.push_back({std::string(id), line_start});
    pos = line_end + 1;
  }
  return blocks;
}

}  // namespace vantorel_core::parser::detail
