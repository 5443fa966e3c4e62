#pragma once

// The steps of vantorel_core::parser::parse, shared by parser.cpp (entry and text scans),
// parser_markdown.cpp and parser_frontmatter.cpp.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantorel_core/parser.hpp"

namespace vantorel_core::parser::detail {

// Letters and numbers of any script, plus "-", ".", "/" and "_".
bool is_tag_char(char32_t cp);

// The text with every malformed byte replaced by U+FFFD: JSON writers reject invalid
// UTF-8, and neither the YAML reader nor the CommonMark parser (around unmatched
// footnote brackets) always produces valid text.
std::string to_valid_utf8(std::string_view text);

// The front-matter block and the body after it.
struct FrontMatterSplit {
  bool delimited = false;  // a closing line was found
  std::string_view yaml;   // between the opening and closing lines, trailing line feeds removed
  std::string_view body;
};
FrontMatterSplit split_front_matter(std::string_view text);

// A scalar of the YAML reader as JSON: plain scalars are typed by the YAML 1.2 core
// schema (bool, int, float, else text); quoted scalars are always text. Numbers
// without a JSON form (.inf, .nan, 1e999) are null.
nlohmann::ordered_json yaml_scalar(const std::string& tag, const std::string& text);

// One YAML document as JSON; null when the text holds no single readable document
// or the value cannot be expressed within the size and depth caps.
nlohmann::ordered_json yaml_to_json(std::string_view yaml);

// The known keys of a front-matter object, written into `note`.
void read_front_matter_keys(const nlohmann::ordered_json& object, ParsedNote& note);

std::vector<ParsedLink> scan_links(std::string_view body);
void scan_inline_tags(std::string_view body, std::set<std::string>& tags);
std::vector<ParsedBlock> scan_block_anchors(std::string_view body);

// Whether the CommonMark parser can read a body as it is without asking for far more
// memory than the body's size justifies (reference copies, padded table cells).
struct ExpansionRisk {
  bool defuse_references = false;  // read it through without_reference_definitions
  bool allow_tables = true;
};
ExpansionRisk assess_expansion(std::string_view body);
std::string without_reference_definitions(std::string_view body);

// What the CommonMark walk collects.
struct MarkdownSummary {
  std::optional<std::string> first_h1;
  std::vector<std::string> headings;
  std::string plain_text;
  std::optional<std::string> first_image;
  std::uint32_t word_count = 0;
};
// A body longer than `slice_bytes` is read in slices cut only where the whole body's
// parse would give the same summary, so that the parser's tree of a big note stays
// small; a body with no such place is read whole.
inline constexpr std::size_t kMarkdownSliceBytes = 1024 * 1024;
MarkdownSummary walk_markdown(std::string_view body, std::size_t slice_bytes = kMarkdownSliceBytes);

}  // namespace vantorel_core::parser::detail
