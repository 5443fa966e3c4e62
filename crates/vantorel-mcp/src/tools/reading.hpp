#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Sections of a Markdown body as read_note sees them: lines split at "\n" (a "\r" before
// it dropped), fenced blocks opened and closed by any line starting with ``` or ~~~
// after white space, and headings of 1 to 6 '#' plus a space or tab at the very start
// of a line outside a fenced block.
namespace vantorel_mcp::server {

// The first heading whose text equals `heading` exactly, with every line up to the next
// heading of the same or a higher level, joined by "\n"; none when no heading matches.
std::optional<std::string> extract_section(std::string_view body, std::string_view heading);

// Every heading's text in double quotes, in document order.
std::vector<std::string> list_headings(std::string_view body);

}  // namespace vantorel_mcp::server
