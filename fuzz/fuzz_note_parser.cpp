// Fuzzes the note parser (front matter, Markdown, wikilinks, tags, anchors) with
// arbitrary note text; it must never fail and must keep its documented shapes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "vantorel_core/parser.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto note = vantorel_core::parser::parse(text);

  for (const auto& link : note.links) {
    if (link.target_text.empty()) std::abort();
  }
  for (const auto& block : note.blocks) {
    if (block.byte_offset > note.body.size()) std::abort();
  }
  for (const auto& tag : note.tags) {
    if (tag.empty()) std::abort();
  }
  // Every front-matter tag has already passed the tag rules, so reading it again keeps it.
  for (const auto& tag : note.frontmatter_tags) {
    if (vantorel_core::parser::normalize_tag(tag) != tag) std::abort();
  }
  return 0;
}
