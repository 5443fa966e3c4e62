// The CommonMark walk of a note body (headings, first image, plain text, word count),
// read in slices when the body is big, and the guard that keeps bodies built to blow
// up the parser's memory in check.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "parser_internal.hpp"
#include "text_words.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::parser::detail {

namespace {

namespace unicode = vantorel_storage::unicode;

// The plain text is only needed for the excerpt: once it holds this much, no more is
// appended.
constexpr std::size_t kPlainTextLimit = 4096;

struct ParserDeleter {
  void operator()(cmark_parser* parser) const { cmark_parser_free(parser); }
};
struct NodeDeleter {
  void operator()(cmark_node* node) const { cmark_node_free(node); }
};
struct IterDeleter {
  void operator()(cmark_iter* iter) const { cmark_iter_free(iter); }
};

std::unique_ptr<cmark_parser, ParserDeleter> new_parser(bool with_tables) {
  static std::once_flag registered;
  std::call_once(registered, [] { cmark_gfm_core_extensions_ensure_registered(); });
  // Footnotes are an option of the core parser; the rest are syntax extensions.
  std::unique_ptr<cmark_parser, ParserDeleter> parser(
      cmark_parser_new(CMARK_OPT_FOOTNOTES | CMARK_OPT_VALIDATE_UTF8));
  if (!parser) return parser;
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (!with_tables && std::strcmp(name, "table") == 0) continue;
    if (cmark_syntax_extension* extension = cmark_find_syntax_extension(name)) {
      cmark_parser_attach_syntax_extension(parser.get(), extension);
    }
  }
  return parser;
}

std::uint32_t count_words(std::string_view text) {
  const std::size_t words = text_words::count_words(text);
  return words > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(words);
}

std::string_view literal_of(cmark_node* node) {
  const char* literal = cmark_node_get_literal(node);
  return literal == nullptr ? std::string_view{} : std::string_view(literal);
}

// Follows the parser's events. Adjacent text nodes (the parser splits text at
// brackets, entities and escapes) are joined into one text before they are counted.
class Walk {
 public:
  explicit Walk(MarkdownSummary& out) : out_(out) {}

  void enter(cmark_node* node) {
    const cmark_node_type type = cmark_node_get_type(node);
    if (type == CMARK_NODE_TEXT) {
      add_text_piece(literal_of(node));
      return;
    }
    flush_text();
    switch (type) {
      case CMARK_NODE_HEADING:
        in_heading_ = true;
        heading_level_ = cmark_node_get_heading_level(node);
        heading_.clear();
        break;
      case CMARK_NODE_CODE:
        text(literal_of(node));
        break;
      case CMARK_NODE_SOFTBREAK:
      case CMARK_NODE_LINEBREAK:
        add_break();
        break;
      case CMARK_NODE_IMAGE:
        if (!out_.first_image) {
          const char* url = cmark_node_get_url(node);
          const std::string_view destination = unicode::trim(url == nullptr ? "" : url);
          if (!destination.empty()) out_.first_image = to_valid_utf8(destination);
        }
        break;
      default:
        // Code blocks are leaves whose text is never visited; raw HTML, footnote
        // references, rules and task markers carry no text of their own.
        break;
    }
  }

  void exit(cmark_node* node) {
    flush_text();
    if (cmark_node_get_type(node) != CMARK_NODE_HEADING) return;
    const std::string text = to_valid_utf8(unicode::trim(heading_));
    if (!text.empty()) {
      if (heading_level_ == 1 && !out_.first_h1) out_.first_h1 = text;
      out_.headings.push_back(text);
    }
    in_heading_ = false;
  }

  void finish() { flush_text(); }

  // The line end between two slices of one paragraph, as the parser of the whole body
  // would have reported it.
  void line_break() {
    flush_text();
    add_break();
  }

 private:
  void add_break() {
    if (in_heading_) {
      heading_ += ' ';
    } else if (out_.plain_text.size() < kPlainTextLimit) {
      out_.plain_text += ' ';
    }
  }

  void add_text_piece(std::string_view piece) {
    if (!has_pending_) {
      pending_ = piece;  // the node's text stays valid for the whole walk
      has_pending_ = true;
      return;
    }
    if (!joining_) {
      joined_.assign(pending_);
      joining_ = true;
    }
    joined_ += piece;
  }

  void flush_text() {
    if (!has_pending_) return;
    text(joining_ ? std::string_view(joined_) : pending_);
    has_pending_ = false;
    joining_ = false;
    joined_.clear();
  }

  void text(std::string_view text) {
    if (in_heading_) {
      heading_ += text;
      return;
    }
    const std::uint32_t words = count_words(text);
    out_.word_count = words > UINT32_MAX - out_.word_count ? UINT32_MAX : out_.word_count + words;
    if (out_.plain_text.size() < kPlainTextLimit) {
      out_.plain_text += text;
      out_.plain_text += ' ';
    }
  }

  MarkdownSummary& out_;
  bool in_heading_ = false;
  int heading_level_ = 0;
  std::string heading_;
  bool has_pending_ = false;
  bool joining_ = false;
  std::string_view pending_;
  std::string joined_;
};

using Document = std::unique_ptr<cmark_node, NodeDeleter>;

Document parse_document(std::string_view text, bool with_tables) {
  auto parser = new_parser(with_tables);
  if (!parser) return nullptr;
  cmark_parser_feed(parser.get(), text.data(), text.size());
  return Document(cmark_parser_finish(parser.get()));
}

// Walks `root` and everything below it.
void walk_tree(Walk& walk, cmark_node* root) {
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(root));
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (event == CMARK_EVENT_ENTER) {
      walk.enter(node);
    } else if (event == CMARK_EVENT_EXIT) {
      walk.exit(node);
    }
  }
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool is_blank_line(std::string_view line) {
  return line.find_first_not_of(" \t\r") == std::string_view::npos;
}

// The line starting at `pos`, without its line feed.
std::string_view line_at(std::string_view text, std::size_t pos) {
  const std::size_t feed = text.find('\n', pos);
  return text.substr(pos, (feed == std::string_view::npos ? text.size() : feed) - pos);
}

// A line without the bytes that can open or close an inline construct reaching over a
// line end (code spans, emphasis, links and images, raw HTML, a backslash before the
// line end), make a table row, or end a line where a line feed does not.
bool is_plain_line(std::string_view line) {
  for (std::size_t i = 0; i < line.size(); ++i) {
    switch (line[i]) {
      case '\\': case '`': case '&': case '<': case '>': case '[': case ']':
      case '!': case '*': case '_': case '~': case '|':
        return false;
      case '\r':
        if (i + 1 != line.size()) return false;
        break;
      default:
        break;
    }
  }
  return true;
}

// A line that can only continue a paragraph, never start or end another block: it
// begins with a letter (or a non-ASCII character other than a byte-order mark, which
// the parser drops at the start of a text) and is plain.
bool continues_paragraph_only(std::string_view line) {
  if (line.empty() || line.starts_with(kByteOrderMark)) return false;
  const auto first = static_cast<unsigned char>(line.front());
  const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z') || first >= 0x80;
  return letter && is_plain_line(line);
}

// Where a big body may be cut, so that reading the slices one after the other walks
// exactly what reading the body whole would. Cuts are made only where the parser of the
// whole body starts afresh or goes on with a paragraph of plain lines:
// - before a top-level block that follows a blank line: nothing left open there can
//   take a line that starts a new top-level block;
// - between two lines of a top-level paragraph of plain lines that only plain lines
//   continue, up to a blank line or the end: such a paragraph can neither become a
//   heading or a table nor hold an inline construct across the cut, so each slice reads
//   its part as text and the line end between them.
// Definitions act across the whole body; a body holding one is never cut.
class SliceCuts {
 public:
  explicit SliceCuts(std::string_view body) : body_(body) {}

  struct Cut {
    std::size_t at = 0;                  // where the next slice starts
    cmark_node* first_unwalked = nullptr;  // the top-level block read again with it
    bool line_break = false;             // the cut falls between two lines of a paragraph
  };

  // A cut inside the slice [start, end) of the body, read as `document`; `end` is the
  // start of a line before the body's end.
  std::optional<Cut> find(std::size_t start, std::size_t end, cmark_node* document) {
    const std::string_view slice = body_.substr(start, end - start);
    // The parser's line numbers count a lone carriage return as a line end too.
    for (std::size_t cr = slice.find('\r'); cr != std::string_view::npos; cr = slice.find('\r', cr + 1)) {
      if (cr + 1 == slice.size() || slice[cr + 1] != '\n') return std::nullopt;
    }
    cmark_node* last = cmark_node_last_child(document);
    if (last == nullptr) return std::nullopt;
    const int first_line = cmark_node_get_start_line(last);
    const auto lines = static_cast<int>(std::count(slice.begin(), slice.end(), '\n'));
    if (first_line < 1 || first_line > lines) return std::nullopt;
    const std::size_t block_start = offset_of_line(slice, first_line);

    if (cmark_node_get_type(last) == CMARK_NODE_PARAGRAPH && cmark_node_get_end_line(last) == lines &&
        plain_to_end(slice, block_start) && continues_paragraph_only(line_at(body_, end)) &&
        continued_plainly(end)) {
      return Cut{end, nullptr, true};
    }

    cmark_node* previous = cmark_node_previous(last);
    if (first_line > 1 && previous != nullptr && cmark_node_get_start_line(previous) >= 1 &&
        cmark_node_get_end_line(previous) >= cmark_node_get_start_line(previous) &&
        cmark_node_get_end_line(previous) < first_line &&
        is_blank_line(line_at(slice, offset_of_line(slice, first_line - 1))) &&
        !line_at(slice, block_start).starts_with(kByteOrderMark)) {
      return Cut{start + block_start, last, false};
    }
    return std::nullopt;
  }

 private:
  // The offset of the 1-based line `line` of `text`.
  static std::size_t offset_of_line(std::string_view text, int line) {
    std::size_t pos = 0;
    for (int n = 1; n < line; ++n) pos = text.find('\n', pos) + 1;
    return pos;
  }

  // Whether the lines from `pos` to the end of the slice (which ends with a line feed)
  // are plain, the last one ending in neither a space nor a tab: the parser of the
  // whole body strips only spaces before a line end, a slice's end strips both.
  static bool plain_to_end(std::string_view slice, std::size_t pos) {
    std::string_view last;
    while (pos < slice.size()) {
      last = line_at(slice, pos);
      if (!is_plain_line(last)) return false;
      pos += last.size() + 1;
    }
    if (last.ends_with('\r')) last.remove_suffix(1);
    return !last.empty() && last.back() != ' ' && last.back() != '\t';
  }

  // Whether the lines from `pos` on only continue a paragraph up to a blank line or the
  // end of the body. Asked for later and later positions: what one scan learns about
  // the run it crossed answers the next questions inside it.
  bool continued_plainly(std::size_t pos) {
    if (pos >= known_from_ && pos < known_until_) return known_clean_;
    const std::size_t from = pos;
    bool clean = true;
    while (pos < body_.size()) {
      const std::string_view line = line_at(body_, pos);
      if (is_blank_line(line)) break;
      if (!continues_paragraph_only(line)) {
        clean = false;
        break;
      }
      pos += line.size() + 1;
    }
    known_from_ = from;
    known_until_ = clean ? pos : pos + 1;
    known_clean_ = clean;
    return clean;
  }

  std::string_view body_;
  std::size_t known_from_ = 0, known_until_ = 0;
  bool known_clean_ = false;
};

// The end of the slice that starts at `start` and holds at least `span` bytes: the start
// of the next line, or the end of the body.
std::size_t slice_end(std::string_view body, std::size_t start, std::size_t span) {
  if (span >= body.size() - start) return body.size();
  const std::size_t feed = body.find('\n', start + span - 1);
  return feed == std::string_view::npos ? body.size() : feed + 1;
}

}  // namespace

MarkdownSummary walk_markdown(std::string_view body, std::size_t slice_bytes) {
  MarkdownSummary summary;
  Walk walk(summary);
  const ExpansionRisk risk = assess_expansion(body);
  if (body.size() <= slice_bytes || body.find("]:") != std::string_view::npos) {
    std::string defused;
    if (risk.defuse_references) {
      defused = without_reference_definitions(body);
      body = defused;
    }
    const Document document = parse_document(body, risk.allow_tables);
    if (!document) return summary;
    walk_tree(walk, document.get());
    walk.finish();
    return summary;
  }

  // A big body: the parser's tree costs many times the text it holds, so it is built
  // for one slice at a time. A slice with no cut is read again twice as long.
  SliceCuts cuts(body);
  slice_bytes = std::max<std::size_t>(slice_bytes, 1);
  std::size_t start = 0;
  std::size_t span = slice_bytes;
  while (start < body.size()) {
    const std::size_t end = slice_end(body, start, span);
    const Document document = parse_document(body.substr(start, end - start), risk.allow_tables);
    if (!document) return summary;
    if (end == body.size()) {
      walk_tree(walk, document.get());
      break;
    }
    const auto cut = cuts.find(start, end, document.get());
    if (!cut) {
      span = std::min(span * 2, body.size());
      continue;
    }
    for (cmark_node* node = cmark_node_first_child(document.get()); node != cut->first_unwalked;
         node = cmark_node_next(node)) {
      walk_tree(walk, node);
    }
    walk.finish();
    if (cut->line_break) walk.line_break();
    start = cut->at;
    span = slice_bytes;
  }
  walk.finish();
  return summary;
}

}  // namespace vantorel_core::parser::detail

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
