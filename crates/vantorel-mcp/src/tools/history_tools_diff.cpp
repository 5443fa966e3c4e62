// Unified line diffs of note versions for the history tools
#include "tools/history_tools_diff.hpp"

#include <algorithm>
#include <cstddef>
#include <vector>

#include <dtl/dtl.hpp>
#include <fmt/format.h>

namespace vantorel_mcp::server {

namespace {

// Unchanged lines shown around each change; changes closer than twice this share a hunk.
constexpr std::size_t kContext = 3;

enum class Op { Equal, Delete, Insert };

struct Edit {
  Op op;
  std::string_view line;
};

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(start, stop - start));
    start = stop;
  }
  return lines;
}

// The shortest edit script (Myers' O(NP) algorithm, from dtl), in order.
std::vector<Edit> edit_script(const std::vector<std::string_view>& old_lines,
                              const std::vector<std::string_view>& new_lines) {
  dtl::Diff<std::string_view, std::vector<std::string_view>> diff(old_lines, new_lines);
  diff.compose();
  std::vector<Edit> edits;
  std::size_t old_count = 0;
  std::size_t new_count = 0;
  for (const auto& [line, info] : diff.getSes().getSequence()) {
    switch (info.type) {
      case dtl::SES_COMMON:
        edits.push_back({Op::Equal, line});
        ++old_count;
        ++new_count;
        break;
      case dtl::SES_DELETE:
        edits.push_back({Op::Delete, line});
        ++old_count;
        break;
      case dtl::SES_ADD:
        edits.push_back({Op::Insert, line});
        ++new_count;
        break;
    }
  }
  if (old_count == old_lines.size() && new_count == new_lines.size()) return edits;
  // Never expected; a correct if longer script rather than a wrong diff.
  edits.clear();
  for (const auto line : old_lines) edits.push_back({Op::Delete, line});
  for (const auto line : new_lines) edits.push_back({Op::Insert, line});
  return edits;
}

// "start,count" of the unified format: the count is left out when it is 1, and an
// empty range names the line before it.
std::string range(std::size_t start, std::size_t count) {
  if (count == 1) return fmt::format("{}", start + 1);
  if (count == 0) return fmt::format("{},0", start);
  return fmt::format("{},{}", start + 1, count);
}

void write_line(std::string& out, char prefix, std::string_view line) {
  out.push_back(prefix);
  out.append(line);
  if (!line.ends_with('\n')) out.append("\n\\ No newline at end of file\n");
}

void write_hunk(std::string& out, const std::vector<Edit>& edits, std::size_t begin, std::size_t end,
                std::size_t old_start, std::size_t new_start) {
  std::size_t old_count = 0;
  std::size_t new_count = 0;
  for (std::size_t i = begin; i < end; ++i) {
    if (edits[i].op != Op::Insert) ++old_count;
    if (edits[i].op != Op::Delete) ++new_count;
  }
  out += fmt::format("@@ -{} +{} @@\n", range(old_start, old_count), range(new_start, new_count));
  for (std::size_t i = begin; i < end;) {
    if (edits[i].op == Op::Equal) {
      write_line(out, ' ', edits[i].line);
      ++i;
      continue;
    }
    // One block of changes: its removed lines first, then its added lines.
    std::size_t block_end = i;
    while (block_end < end && edits[block_end].op != Op::Equal) ++block_end;
    for (std::size_t j = i; j < block_end; ++j) {
      if (edits[j].op == Op::Delete) write_line(out, '-', edits[j].line);
    }
    for (std::size_t j = i; j < block_end; ++j) {
      if (edits[j].op == Op::Insert) write_line(out, '+', edits[j].line);
    }
    i = block_end;
  }
}

}  // namespace

std::string unified_diff(std::string_view old_text, std::string_view new_text, std::string_view label_a,
                         std::string_view label_b) {
  if (old_text == new_text) return {};
  const auto old_lines = split_lines(old_text);
  const auto new_lines = split_lines(new_text);
  const std::vector<Edit> edits = edit_script(old_lines, new_lines);

  // An edit is shown when a change lies within kContext edits of it: only unchanged
  // lines stand between an edit and its nearest change.
  const std::size_t n = edits.size();
  std::vector<bool> shown(n, false);
  for (std::size_t i = 0; i < n; ++i) {
    if (edits[i].op == Op::Equal) continue;
    const std::size_t from = i >= kContext ? i - kContext : 0;
    const std::size_t to = std::min(n, i + kContext + 1);
    for (std::size_t j = from; j < to; ++j) shown[j] = true;
  }

  std::string out;
  std::size_t old_pos = 0;
  std::size_t new_pos = 0;
  for (std::size_t i = 0; i < n;) {
    if (!shown[i]) {
      if (edits[i].op != Op::Insert) ++old_pos;
      if (edits[i].op != Op::Delete) ++new_pos;
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < n && shown[end]) ++end;
    if (out.empty()) out = fmt::format("--- {}\n+++ {}\n", label_a, label_b);
    write_hunk(out, edits, i, end, old_pos, new_pos);
    for (std::size_t j = i; j < end; ++j) {
      if (edits[j].op != Op::Insert) ++old_pos;
      if (edits[j].op != Op::Delete) ++new_pos;
    }
    i = end;
  }
  return out;
}

}  // namespace vantorel_mcp::server
