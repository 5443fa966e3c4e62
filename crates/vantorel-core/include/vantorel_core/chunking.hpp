#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Cutting a note body into embedding chunks that follow its heading structure.
namespace vantorel_core::chunking {

// Version of the cutting rules below, stored with the index as `chunker_version`.
// Any change to how chunks are cut or hashed must come with a new value, so that
// existing vaults are chunked and embedded again.
inline constexpr std::string_view kChunkerVersion = "2";

struct Chunk {
  std::string id;               // fresh 26-character time-sortable identifier
  std::string content_hash;     // SHA-256 (hex) of "title: <t> | text: <content>"
  std::string content_preview;  // first 200 characters of `text`
  std::string heading_path;     // enclosing headings, outermost first, joined with " / "
  std::string content;          // heading_path + "\n\n" + text(), or text() alone
  std::uint32_t chunk_idx = 0;
  std::uint32_t start_line = 0;  // 1-based, inclusive
  std::uint32_t end_line = 0;    // inclusive
  std::uint32_t start_byte = 0;  // offset of the first line in the body
  std::uint32_t end_byte = 0;    // offset just past the last line's line feed
  std::uint32_t token_count = 0;  // whitespace-separated words in `text()`

  // The chunk's lines as in the body, joined with "\n": the end of `content`, which is
  // not held twice (a big note's chunks would hold its text twice over).
  std::string_view text() const {
    const std::string_view all(content);
    return heading_path.empty() ? all : all.substr(heading_path.size() + 2);
  }
};

// The chunks of `body` in order. A body with no non-whitespace text gives none.
std::vector<Chunk> chunk_note(std::string_view body, std::string_view title);

}  // namespace vantorel_core::chunking
