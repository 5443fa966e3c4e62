// Sections of a Markdown body by heading, as read_note selects them
#include <string>
#include <vector>

#include "tools/reading.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;

// Finds the headings of a Markdown body and cuts out the section under one of them. Both public
// functions pass a callback to one shared walk, which splits the body, tracks fenced blocks and
// offers a heading only for lines outside them, so the two agree on what a heading is. Lines and
// heading texts are views into the body, which must outlive them. A final newline adds no empty
// last line: "a\n\nb\n" splits into "a", "" and "b".
std::vector<std::string_view> split_lines(std::string_view body) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < body.size()) {
    const std::size_t nl = body.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(body.substr(start));
      break;
    }
    std::string_view line = body.substr(start, nl - start);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    start = nl + 1;
  }
  return lines;
}

bool is_fence(std::string_view line) {
  const std::string_view text = unicode::trim_start(line);
  return text.starts_with("```") || text.starts_with("~~~");
}

struct Heading {
  int level = 0;
  std::string_view text;
};

// Headings begin at the very first character; indented lines are not headings.
std::optional<Heading> heading_of(std::string_view line) {
  std::size_t hashes = 0;
  while (hashes < line.size() && line[hashes] == '#') ++hashes;
  // The last test also guards the index below: a line of hashes alone has no character after them.
  // "## " passes and gives a heading with empty text.
  if (hashes == 0 || hashes > 6 || hashes == line.size()) return std::nullopt;
  if (line[hashes] != ' ' && line[hashes] != '\t') return std::nullopt;
  return Heading{static_cast<int>(hashes), unicode::trim(line.substr(hashes))};
}

// Calls on_line(line, heading or none) for each line, headings only outside fenced blocks.
template <class F>
void walk(std::string_view body, F&& on_line) {
  // A fence that is not closed leaves this true to the end of the body, so no later line counts as
  // a heading.
  bool fenced = false;
  for (const std::string_view line : split_lines(body)) {
    if (is_fence(line)) {
      fenced = !fenced;
      if (!on_line(line, std::optional<Heading>())) return;
      continue;
    }
    if (!on_line(line, fenced ? std::optional<Heading>() : heading_of(line))) return;
  }
}

}  // namespace

std::optional<std::string> extract_section(std::string_view body, std::string_view wanted) {
  std::optional<std::string> section;
  int level = 0;
  walk(body, [&](std::string_view line, const std::optional<Heading>& heading) {
    if (!section) {
      if (heading && heading->text == wanted) {
        section.emplace(line);
        level = heading->level;
      }
      return true;
    }
    // For a wanted "## Goals" the level is 2: "### Detail" stays in the section, while "## Next"
    // or "# Top" stops the walk.
    if (heading && heading->level <= level) return false;
    // The newline goes before each added line, so the section does not end in one of its own.
    section->push_back('\n');
    section->append(line);
    return true;
  });
  return section;
}

std::vector<std::string> list_headings(std::string_view body) {
  std::vector<std::string> out;
  walk(body, [&](std::string_view, const std::optional<Heading>& heading) {
    if (heading) out.push_back("\"" + std::string(heading->text) + "\"");
    return true;
  });
  return out;
}

}  // namespace vantorel_mcp::server
