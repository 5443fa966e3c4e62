#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

// Reads one Markdown note: front matter, wikilinks and embeds, tags, block anchors,
// headings, title, excerpt, word count and cover image. A pure function of the text
// that never fails; malformed parts simply come out empty or absent.
namespace vantorel_core::parser {

// A classified reference to a file or address (cover images).
struct TextRef {
  enum class Kind {
    Url,        // used unchanged
    Relative,   // relative to the note's folder
    VaultPath,  // relative to the vault root, leading slash removed
    FileName,   // a bare file name, looked up among the vault's images
  };
  Kind kind = Kind::Relative;
  std::string text;

  bool operator==(const TextRef&) const = default;
};

// A wikilink "[[target|alias]]" or an embed "![[target]]".
struct ParsedLink {
  std::string target_text;  // before the first "|", trimmed, never empty
  bool is_embed = false;

  bool operator==(const ParsedLink&) const = default;
};

// A block anchor "... ^id" at the end of a line.
struct ParsedBlock {
  std::string block_id;           // without the caret
  std::uint64_t byte_offset = 0;  // start of the anchor's line within `body`

  bool operator==(const ParsedBlock&) const = default;
};

struct ParsedNote {
  // Front matter as JSON, keys in the order of the YAML mapping; null when the note
  // has none or it cannot be read.
  nlohmann::ordered_json frontmatter;
  std::optional<std::string> frontmatter_id;
  std::optional<std::string> frontmatter_title;
  std::optional<std::string> frontmatter_cover;
  std::vector<std::string> frontmatter_tags;  // valid tags, sorted, unique
  std::vector<std::string> aliases;
  std::vector<std::string> cssclasses;
  std::optional<std::int64_t> created;  // seconds since the Unix epoch
  std::optional<std::int64_t> updated;  // seconds since the Unix epoch
  std::string body;                     // text after byte-order marks and front matter
  std::string title;
  std::vector<std::string> headings;
  std::vector<ParsedLink> links;
  std::vector<std::string> tags;  // front-matter and inline tags, byte order, unique
  std::string excerpt;
  std::vector<ParsedBlock> blocks;
  std::optional<TextRef> cover;
  std::uint32_t word_count = 0;
};

ParsedNote parse(std::string_view text);

// The same, the text taken to become the body in place: a big note is not held twice.
ParsedNote parse_taking(std::string text);

// A valid tag (leading "#" removed, case kept) or the empty text for "no tag".
std::string normalize_tag(std::string_view raw);

// A string or an array of strings as a trimmed list without empty entries and
// without case-insensitive duplicates (first form wins). Null pointer = absent key.
std::vector<std::string> read_string_list(const nlohmann::ordered_json* value);
std::vector<std::string> read_string_list(const nlohmann::json* value);

// An RFC 3339 date-time, a "%Y-%m-%d" date or an integer as whole seconds since the
// Unix epoch. Values whose milliseconds would not fit a signed 64-bit integer are
// absent. Null pointer = absent key.
std::optional<std::int64_t> read_timestamp(const nlohmann::ordered_json* value);
std::optional<std::int64_t> read_timestamp(const nlohmann::json* value);

TextRef classify_text_ref(std::string_view text);

}  // namespace vantorel_core::parser
