// Note parser step: refuses the CommonMark walk for text crafted to blow up its memory
#include <algorithm>
#include <cstdint>

#include "parser_internal.hpp"

namespace vantorel_core::parser::detail {

namespace {

// The CommonMark parser copies a reference definition's destination into every link
// that uses it, and pads every table row to the header's width; it aborts the
// process when memory runs out. A few hundred kilobytes of crafted text can ask for
// gigabytes that way. Real notes stay far below these allowances, which grow with
// the size of the note.
constexpr std::size_t kReferenceCopyAllowance = 16 * 1024 * 1024;
constexpr std::size_t kReferenceCopyPerByte = 8;
constexpr std::size_t kTableCellAllowance = 200'000;
constexpr std::size_t kTableCellsPerByte = 1;

std::size_t saturating_multiply(std::size_t a, std::size_t b) {
  if (a != 0 && b > SIZE_MAX / a) return SIZE_MAX;
  return a * b;
}

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

}  // namespace

// Blocks are runs of non-blank lines: neither a reference destination with its title
// nor a table reaches past a blank line. The copied bytes are bounded by the largest
// block holding a definition times the closing brackets that could use it, the table
// cells by each block's widest delimiter-like line times its lines.
ExpansionRisk assess_expansion(std::string_view body) {
  const bool has_definitions = body.find("]:") != std::string_view::npos;
  // Most notes hold neither a definition nor a table row; they need no line walk.
  if (!has_definitions && body.find('|') == std::string_view::npos) return {};

  std::size_t largest_definition_block = 0;
  std::size_t table_cells = 0;
  std::size_t block_start = 0, block_lines = 0, block_columns = 0;
  bool block_has_definition = false;
  const auto end_block = [&](std::size_t end) {
    if (block_has_definition) largest_definition_block = std::max(largest_definition_block, end - block_start);
    table_cells += saturating_multiply(block_columns, block_lines);
    block_lines = 0, block_columns = 0, block_has_definition = false;
  };

  for (std::size_t pos = 0; pos < body.size();) {
    const std::size_t feed = body.find('\n', pos);
    const std::size_t end = feed == std::string_view::npos ? body.size() : feed;
    const std::string_view line = body.substr(pos, end - pos);
    if (is_blank_line(line)) {
      end_block(pos);
      block_start = end + 1;
    } else {
      ++block_lines;
      if (has_definitions && line.find("]:") != std::string_view::npos) block_has_definition = true;
      // A delimiter row holds a "-" per column and a "|" between columns.
      if (line.find('|') != std::string_view::npos && line.find('-') != std::string_view::npos) {
        const auto pipes = static_cast<std::size_t>(std::count(line.begin(), line.end(), '|'));
        block_columns = std::max(block_columns, pipes + 1);
      }
    }
    pos = end + 1;
  }
  end_block(body.size());
  const std::size_t closing_brackets =
      has_definitions ? static_cast<std::size_t>(std::count(body.begin(), body.end(), ']')) : 0;

  ExpansionRisk risk;
  risk.defuse_references = saturating_multiply(largest_definition_block, closing_brackets) >
                           kReferenceCopyAllowance + kReferenceCopyPerByte * body.size();
  risk.allow_tables = table_cells <= kTableCellAllowance + kTableCellsPerByte * body.size();
  return risk;
}

// "]:" becomes "]\:", which renders the same outside code but defines nothing.
std::string without_reference_definitions(std::string_view body) {
  std::string out;
  out.reserve(body.size() + body.size() / 16);
  for (std::size_t i = 0; i < body.size(); ++i) {
    out += body[i];
    if (body[i] == ']' && i + 1 < body.size() && body[i + 1] == ':') out += '\\';
  }
  return out;
}

}  // namespace vantorel_core::parser::detail
