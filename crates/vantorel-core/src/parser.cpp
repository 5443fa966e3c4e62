// The note parser's entry: runs the parsing steps over a note and builds the excerpt and title
#include <array>
#include <set>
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

ParsedNote parse(std::string_view text) {
  ParsedNote note;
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
  note.body = std::string(body);
  return note;
}

}  // namespace vantorel_core::parser
