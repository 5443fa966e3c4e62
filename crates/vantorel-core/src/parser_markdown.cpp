// The CommonMark walk of a note body (headings, first image, plain text, word count)
// and the guard that keeps bodies built to blow up the parser's memory in check.

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>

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
        if (in_heading_) {
          heading_ += ' ';
        } else if (out_.plain_text.size() < kPlainTextLimit) {
          out_.plain_text += ' ';
        }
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

 private:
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

}  // namespace

MarkdownSummary walk_markdown(std::string_view body) {
  MarkdownSummary summary;
  const ExpansionRisk risk = assess_expansion(body);
  std::string defused;
  if (risk.defuse_references) {
    defused = without_reference_definitions(body);
    body = defused;
  }
  auto parser = new_parser(risk.allow_tables);
  if (!parser) return summary;
  cmark_parser_feed(parser.get(), body.data(), body.size());
  std::unique_ptr<cmark_node, NodeDeleter> document(cmark_parser_finish(parser.get()));
  if (!document) return summary;
  Walk walk(summary);
  std::unique_ptr<cmark_iter, IterDeleter> iter(cmark_iter_new(document.get()));
  for (cmark_event_type event; (event = cmark_iter_next(iter.get())) != CMARK_EVENT_DONE;) {
    cmark_node* node = cmark_iter_get_node(iter.get());
    if (event == CMARK_EVENT_ENTER) {
      walk.enter(node);
    } else if (event == CMARK_EVENT_EXIT) {
      walk.exit(node);
    }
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
