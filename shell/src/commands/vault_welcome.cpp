// The first note of a new vault, in English and in Japanese.
#include "vault_welcome.hpp"

namespace vantorel_lib::commands {

namespace {

// Supplies the body of a new vault's first note. Both texts are complete Markdown files compiled
// into the program, and their YAML frontmatter has to stay at the very start to count as
// frontmatter. welcome_note_text picks one by locale and returns a view of the constant, so
// nothing is copied and the view stays valid as long as the program runs.
constexpr std::string_view kWelcomeEnglish =
    "---\n"
    "title: Welcome\n"
    "tags: [welcome]\n"
    "---\n"
    "\n"
    "# Welcome to Vantorel\n"
    "\n"
    "A local-first Markdown notes app. Your notes stay as plain `.md` files in this folder — edit them here or with any other editor.\n"
    "\n"
    "## First steps\n"
    "\n"
    "- Link notes with `[[wikilinks]]`.\n"
    "- Tag with `#tag` in the body or `tags:` in the YAML frontmatter.\n"
    "- Press `⌘K` (or `Ctrl+K`) to search. Type `tag:` / `folder:` for filters.\n"
    "- Related notes and backlinks show up in the right panel.\n"
    "\n"
    "## Use it from an MCP client\n"
    "\n"
    "Vantorel ships a built-in MCP server, so any MCP-compatible client (Claude Desktop, Cursor, and others) can search, read and edit these notes directly.\n"
    "\n"
    "1. Open Settings (`⌘,`) and go to the **MCP** section.\n"
    "2. Copy the snippet into your MCP client's server settings.\n"
    "3. The client can then use `search_notes`, `read_note`, `create_note`, and more.\n"
    "\n"
    "Notes or folders you **lock** (right-click → Lock) stay hidden from MCP, so private notes never reach the assistant.\n"
    "\n"
    "Happy note-taking.\n";

// Follows the English note section by section with the same tag, so a changed shortcut or tool
// name has to be edited in both.
constexpr std::string_view kWelcomeJapanese =
    "---\n"
    "title: ようこそ\n"
    "tags: [welcome]\n"
    "---\n"
    "\n"
    "# Vantorel へようこそ\n"
    "\n"
    "ローカルファーストの Markdown ノートアプリです。ノートはこのフォルダに プレーンな `.md` ファイルとして保存され、ここでも他のエディタでも編集できます。\n"
    "\n"
    "## まずはこれだけ\n"
    "\n"
    "- `[[ウィキリンク]]` でノート同士をつなげます。\n"
    "- タグは本文中の `#tag`、または YAML frontmatter の `tags:` で付けます。\n"
    "- `⌘K`（または `Ctrl+K`）で検索。`tag:` / `folder:` で絞り込めます。\n"
    "- 関連記事とバックリンクは右パネルに表示されます。\n"
    "\n"
    "## MCP クライアントから使う\n"
    "\n"
    "Vantorel は MCP サーバを内蔵しているので、MCP 対応クライアント（Claude Desktop、Cursor など）から、このノートを直接 検索・閲覧・編集できます。\n"
    "\n"
    "1. 設定（`⌘,`）を開き、**MCP** の項目へ。\n"
    "2. 表示されるスニペットを、お使いの MCP クライアントのサーバ設定に追加します。\n"
    "3. するとクライアントが `search_notes` / `read_note` / `create_note` などを使えます。\n"
    "\n"
    "**ロック**したノートやフォルダ（右クリック → ロック）は MCP から隠れるので、見せたくないノートがアシスタントに渡ることはありません。\n"
    "\n"
    "それでは、よいノートライフを。\n";

}  // namespace

std::string_view welcome_note_text(const std::optional<std::string>& locale) {
  const std::string_view chosen = locale ? std::string_view(*locale) : std::string_view("en");
  // Folds ASCII letters only and, unlike std::tolower, does not depend on the process locale.
  const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The length test comes first so that "" and "j" are never indexed past their end; they get
  // English. "ja", "JA" and "ja-JP" get Japanese, and so does any longer text with that start.
  if (chosen.size() >= 2 && lower(chosen[0]) == 'j' && lower(chosen[1]) == 'a') return kWelcomeJapanese;
  return kWelcomeEnglish;
}

}  // namespace vantorel_lib::commands
