/*
 * Defines the plain data records that commands return to the page, together with the tables that
 * describe them for JSON. A command fills a record's members; the wire layer then works from its
 * kName, its kDoc and the tuple from fields(), which pairs each JSON key with a pointer to the
 * member holding the value. Larger records nest smaller ones, so the element types are defined
 * before the records that contain them. A member left out of fields() still compiles but is absent
 * from the table, so the two must be changed together. NoteSort is the exception: an enum
 * described by a separate EnumTable specialisation at the end.
 */
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "vantorel_lib/ipc_error.hpp"
#include "vantorel_lib/wire_field.hpp"

// The records the desktop commands exchange with the page. Each field table gives the
// JSON keys in their wire order; the registry declares the records from these tables.
namespace vantorel_lib::ipc {

using wire::field;

// The records are aggregates without constructors, so positional initialisers follow declaration
// order. A member inserted in the middle shifts every later value, and where the types happen to
// agree the compiler does not object.
struct VaultStatus {
  std::string vault_path;
  std::string workspace_dir;
  bool has_obsidian = false;
  std::int32_t note_count = 0;
  // A null here does not by itself call for the banner: a vault with nothing to import is null
  // with obsidian_import_offer false, and one awaiting a decision is null with it true. Test the
  // flag, not the null.
  std::optional<std::string> obsidian_import;
  bool obsidian_import_offer = false;

  static constexpr std::string_view kName = "VaultStatus";
  static constexpr std::string_view kDoc = "";
  // A function body sees the complete class, so pointers to all members can be formed here. The
  // order of the entries is the order of the JSON keys, which need not follow the members'
  // declaration order.
  static constexpr auto fields() {
    return std::tuple{
        field("vault_path", &VaultStatus::vault_path),
        field("workspace_dir", &VaultStatus::workspace_dir),
        field("has_obsidian", &VaultStatus::has_obsidian),
        field("note_count", &VaultStatus::note_count),
        field("obsidian_import", &VaultStatus::obsidian_import,
              "\"imported\", \"skipped\" or \"never\"; null while the import has not been offered."),
        field("obsidian_import_offer", &VaultStatus::obsidian_import_offer,
              "Whether to show the import banner: the vault has settings to import and no decision was made."),
    };
  }
};

// Wrapped in an object although it has one member, so the page reads entry.path and further keys
// can be added without changing the shape of the list.
struct RecentEntry {
  std::string path;

  static constexpr std::string_view kName = "RecentEntry";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() { return std::tuple{field("path", &RecentEntry::path)}; }
};

struct ScanResult {
  std::uint32_t inserted = 0;
  std::uint32_t updated = 0;
  std::uint32_t unchanged = 0;
  std::uint32_t deleted = 0;
  // Signed, while the four counters above are unsigned. Comparing them directly converts this one
  // to unsigned, where -1 would become 4294967295.
  std::int32_t note_count = 0;
  // Set when a reset found the index damaged: where the damaged database was kept and
  // what was lost with it.
  std::optional<std::string> damaged_index;

  static constexpr std::string_view kName = "ScanResult";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("inserted", &ScanResult::inserted), field("updated", &ScanResult::updated),
                      field("unchanged", &ScanResult::unchanged), field("deleted", &ScanResult::deleted),
                      field("note_count", &ScanResult::note_count), field("damaged_index", &ScanResult::damaged_index)};
  }
};

// The enumerators take the values 0 to 3 in this order, and EnumTable below lists their names in
// the same order. Add, remove or move one in both places.
enum class NoteSort { UpdatedDesc, CreatedDesc, TitleAsc, WordCountDesc };

// The list form of a note: it has an excerpt but no body, so a long list stays small. The full
// text comes from NoteContent.
struct NoteSummary {
  std::string id;
  std::string path;
  std::string title;
  std::string excerpt;
  std::vector<std::string> tags;
  // Doubles hold whole numbers exactly up to 2^53, or 9007199254740992, far beyond a present-day
  // millisecond count such as 1700000000000. An int32 would overflow at 2147483647.
  double updated_at = 0;
  double created_at = 0;
  std::int32_t word_count = 0;
  std::int32_t backlink_count = 0;
  std::optional<std::string> cover_url;
  bool starred = false;

  static constexpr std::string_view kName = "NoteSummary";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{
        field("id", &NoteSummary::id),
        field("path", &NoteSummary::path),
        field("title", &NoteSummary::title),
        field("excerpt", &NoteSummary::excerpt),
        field("tags", &NoteSummary::tags),
        field("updated_at", &NoteSummary::updated_at,
              "Unix epoch milliseconds. JS Number は 2^53 まで安全なので Unix ms timestamp なら f64 で十分。"),
        field("created_at", &NoteSummary::created_at),
        field("word_count", &NoteSummary::word_count),
        field("backlink_count", &NoteSummary::backlink_count),
        field("cover_url", &NoteSummary::cover_url),
        field("starred", &NoteSummary::starred),
    };
  }
};

// The smallest form of a note, enough to match a path or title to an id without carrying excerpts,
// tags or counts.
struct NoteSlug {
  std::string id;
  std::string path;
  std::string title;

  static constexpr std::string_view kName = "NoteSlug";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("id", &NoteSlug::id), field("path", &NoteSlug::path), field("title", &NoteSlug::title)};
  }
};

struct NoteContent {
  std::string id;
  std::string path;
  std::string body;
  std::string title;
  // JSON held inside a string, so it is escaped once more in the answer: {"a":1} travels as
  // "{\"a\":1}". The page needs a second parse to reach the values, and null must be checked
  // before that.
  std::optional<std::string> frontmatter_json;
  bool starred = false;

  static constexpr std::string_view kName = "NoteContent";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{
        field("id", &NoteContent::id),
        field("path", &NoteContent::path),
        field("body", &NoteContent::body),
        field("title", &NoteContent::title),
        field("frontmatter_json", &NoteContent::frontmatter_json,
              "The note's front matter as JSON text, null when it has none; parsed by the page for display."),
        field("starred", &NoteContent::starred),
    };
  }
};

struct NoteHistoryEntry {
  // The id is a double because the page's numbers are doubles, and it goes back as the entry_id of
  // note_history_get. Whole ids survive the round trip up to 2^53; 2^53 + 1 would already be
  // rounded.
  double id = 0;
  // Seconds, whereas NoteSummary::updated_at is in milliseconds. The same moment reads 1700000000
  // here and 1700000000000 there, so scale by 1000 before comparing the two.
  double saved_at = 0;

  static constexpr std::string_view kName = "NoteHistoryEntry";
  static constexpr std::string_view kDoc = "バージョン履歴 1 件 (本文なし、メタのみ)。saved_at は Unix epoch 秒。";
  static constexpr auto fields() {
    return std::tuple{field("id", &NoteHistoryEntry::id), field("saved_at", &NoteHistoryEntry::saved_at)};
  }
};

// Gives both the id and the path of the new note, so the page can open it without listing the
// notes again.
struct CreatedNote {
  std::string id;
  std::string path;

  static constexpr std::string_view kName = "CreatedNote";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() { return std::tuple{field("id", &CreatedNote::id), field("path", &CreatedNote::path)}; }
};

struct TemplateDto {
  std::string name;
  std::string content;

  static constexpr std::string_view kName = "TemplateDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("name", &TemplateDto::name), field("content", &TemplateDto::content)};
  }
};

struct TagCount {
  std::string tag;
  std::int32_t count = 0;

  static constexpr std::string_view kName = "TagCount";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() { return std::tuple{field("tag", &TagCount::tag), field("count", &TagCount::count)}; }
};

// The id and path use the keys "note_id" and "note_path", not the "id" and "path" of NoteSummary,
// so page code cannot treat the two records alike.
struct SearchResult {
  std::string note_id;
  std::string note_path;
  std::string title;
  std::string snippet;
  // A float keeps about seven significant digits, so compare scores by order or with a tolerance
  // and not for exact equality.
  float score = 0;
  double updated_at = 0;

  static constexpr std::string_view kName = "SearchResult";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("note_id", &SearchResult::note_id), field("note_path", &SearchResult::note_path),
                      field("title", &SearchResult::title),     field("snippet", &SearchResult::snippet),
                      field("score", &SearchResult::score),     field("updated_at", &SearchResult::updated_at)};
  }
};

struct GraphNodeDto {
  std::string id;
  std::string title;
  std::vector<std::string> tags;
  std::uint32_t weight = 0;

  static constexpr std::string_view kName = "GraphNodeDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("id", &GraphNodeDto::id), field("title", &GraphNodeDto::title),
                      field("tags", &GraphNodeDto::tags), field("weight", &GraphNodeDto::weight)};
  }
};

// The ends are text, whereas VectorMapEdge refers to its ends by position in a list.
struct GraphEdgeDto {
  std::string source;
  std::string target;

  static constexpr std::string_view kName = "GraphEdgeDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("source", &GraphEdgeDto::source), field("target", &GraphEdgeDto::target)};
  }
};

// Holds its nodes and edges by value, so the whole graph travels in one answer and its size grows
// with both lists.
struct GraphDataDto {
  std::vector<GraphNodeDto> nodes;
  std::vector<GraphEdgeDto> edges;

  static constexpr std::string_view kName = "GraphDataDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("nodes", &GraphDataDto::nodes), field("edges", &GraphDataDto::edges)};
  }
};

struct VectorMapPoint {
  std::string note_id;
  std::string title;
  std::string path;
  float x = 0;
  float y = 0;
  // Neither optional nor signed, so there is no value for an unassigned point. A point whose
  // cluster was never set reads 0, just like one placed in cluster 0.
  std::uint32_t cluster = 0;

  static constexpr std::string_view kName = "VectorMapPoint";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("note_id", &VectorMapPoint::note_id),
                      field("title", &VectorMapPoint::title),
                      field("path", &VectorMapPoint::path),
                      field("x", &VectorMapPoint::x),
                      field("y", &VectorMapPoint::y),
                      field("cluster", &VectorMapPoint::cluster,
                            "The point's semantic cluster (k-means); the page colours points by it.")};
  }
};

// The indices count from 0 and belong to the `points` list of the same VectorMap. With three
// points the valid values are 0 to 2, and {0, 2} joins points[0] to points[2]. A default-made edge
// joins the first point to itself.
struct VectorMapEdge {
  std::uint32_t a = 0;
  std::uint32_t b = 0;

  static constexpr std::string_view kName = "VectorMapEdge";
  static constexpr std::string_view kDoc = "An edge of the map: two indices into `points`, for notes close in meaning.";
  static constexpr auto fields() { return std::tuple{field("a", &VectorMapEdge::a), field("b", &VectorMapEdge::b)}; }
};

// Sorting or filtering `points` after the edges are built makes the edges refer to the wrong
// notes. Remap the indices whenever the list changes; with no points, `edges` must be empty too.
struct VectorMap {
  std::vector<VectorMapPoint> points;
  std::vector<VectorMapEdge> edges;

  static constexpr std::string_view kName = "VectorMap";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("points", &VectorMap::points), field("edges", &VectorMap::edges)};
  }
};

struct SidebarCounts {
  std::int32_t starred = 0;
  std::int32_t trashed = 0;

  static constexpr std::string_view kName = "SidebarCounts";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("starred", &SidebarCounts::starred), field("trashed", &SidebarCounts::trashed)};
  }
};

// A lock on the folder "work" puts "work" in folder_paths but adds nothing to note_ids for a note
// at "work/plan/a.md". To find that note locked, the page has to test "work/plan" and then "work".
struct VaultLocks {
  std::vector<std::string> note_ids;
  std::vector<std::string> folder_paths;

  static constexpr std::string_view kName = "VaultLocks";
  static constexpr std::string_view kDoc =
      "What is locked now. The page fetches it at start and after note operations, for its lock icons.";
  static constexpr auto fields() {
    // Adjacent string literals are joined with nothing between them, so the space before a closing
    // quote is what keeps the words on either side apart.
    return std::tuple{
        field("note_ids", &VaultLocks::note_ids,
              "Ids of the notes locked directly (locks inherited from folders are not included; the page checks the "
              "parent folders itself)."),
        field("folder_paths", &VaultLocks::folder_paths, "Vault-relative paths of the folders locked directly."),
    };
  }
};

// Each setting is optional on its own, so a missing one stays distinct from an empty string or a
// size of 0 and can be left at the page's own choice.
struct AppearanceSettingsDto {
  std::optional<std::string> theme_mode;
  std::optional<std::string> accent_color;
  std::optional<double> base_font_size;
  std::optional<std::string> css_theme;

  static constexpr std::string_view kName = "AppearanceSettingsDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("theme_mode", &AppearanceSettingsDto::theme_mode),
                      field("accent_color", &AppearanceSettingsDto::accent_color),
                      field("base_font_size", &AppearanceSettingsDto::base_font_size),
                      field("css_theme", &AppearanceSettingsDto::css_theme)};
  }
};

struct ObsidianHotkeyDto {
  std::string action;
  std::string key;

  static constexpr std::string_view kName = "ObsidianHotkeyDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("action", &ObsidianHotkeyDto::action), field("key", &ObsidianHotkeyDto::key)};
  }
};

struct ObsidianSettingsDto {
  std::optional<std::string> obsidian_import;
  // Similar in role to VaultStatus::obsidian_import_offer but under another key, so page code
  // reading one record cannot be reused for the other unchanged.
  bool should_offer = false;
  // Two levels of absence: null means no appearance record at all, while a present record may
  // still have all four of its settings null. Check both levels. The type must be complete at this
  // point because the optional stores it in place.
  std::optional<AppearanceSettingsDto> appearance;
  std::vector<ObsidianHotkeyDto> hotkeys;
  std::vector<std::string> themes;

  static constexpr std::string_view kName = "ObsidianSettingsDto";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{field("obsidian_import", &ObsidianSettingsDto::obsidian_import),
                      field("should_offer", &ObsidianSettingsDto::should_offer),
                      field("appearance", &ObsidianSettingsDto::appearance),
                      field("hotkeys", &ObsidianSettingsDto::hotkeys), field("themes", &ObsidianSettingsDto::themes)};
  }
};

// A default-made record is not the set of default settings: its attachment_folder_kind and
// new_link_format are empty strings, which are not among the values documented below. Code
// answering for a vault without settings has to fill both.
struct ObsidianAppConfigDto {
  std::string attachment_folder_kind;
  std::string attachment_folder_path;
  std::vector<std::string> user_ignore_filters;
  std::string new_link_format;
  bool use_markdown_links = false;

  static constexpr std::string_view kName = "ObsidianAppConfigDto";
  // The two literals form one text, and the \n in the first makes it two lines.
  static constexpr std::string_view kDoc =
      "What the vault's \".obsidian/app.json\" says, for resolving images and for the sidebar and search filters.\n"
      "A vault without such settings gets the default values rather than null.";
  static constexpr auto fields() {
    return std::tuple{
        field("attachment_folder_kind", &ObsidianAppConfigDto::attachment_folder_kind,
              "\"root\", \"fixed\", \"same_as_note\" or \"subfolder_of_note\"."),
        field("attachment_folder_path", &ObsidianAppConfigDto::attachment_folder_path,
              "The folder for \"fixed\" and \"subfolder_of_note\"; empty otherwise."),
        field("user_ignore_filters", &ObsidianAppConfigDto::user_ignore_filters),
        field("new_link_format", &ObsidianAppConfigDto::new_link_format, "\"shortest\", \"relative\" or \"absolute\"."),
        field("use_markdown_links", &ObsidianAppConfigDto::use_markdown_links),
    };
  }
};

// The same pair, in the same order, as the worker's ProgressPair, but 32 bits wide instead of 64.
// Counts above 2147483647 would not fit when converted.
struct EmbedStatus {
  std::int32_t pending = 0;
  std::int32_t active = 0;

  static constexpr std::string_view kName = "EmbedStatus";
  static constexpr std::string_view kDoc = "How far embedding has come.";
  static constexpr auto fields() {
    return std::tuple{field("pending", &EmbedStatus::pending), field("active", &EmbedStatus::active)};
  }
};

struct McpConfig {
  std::string command;
  // One element per argument, so a vault path containing spaces needs no quoting here, unlike in a
  // single command line.
  std::vector<std::string> args;
  // Already finished JSON text, carried as a string. The page should show it as it is; encoding it
  // again would add a layer of escapes to what the user pastes.
  std::string snippet;

  static constexpr std::string_view kName = "McpConfig";
  static constexpr std::string_view kDoc = "What to paste into a desktop MCP client's settings to use the local server.";
  static constexpr auto fields() {
    return std::tuple{
        field("command", &McpConfig::command, "Absolute path of the program."),
        field("args", &McpConfig::args, "The launch arguments: the MCP mode and the vault."),
        field("snippet", &McpConfig::snippet, "JSON text to paste into the client's configuration file."),
    };
  }
};

struct McpHttpInfo {
  // The credential itself and not a masked form, so keep this record out of logs.
  std::string token;
  std::string url;
  std::string serve_command;
  // A snapshot taken while the answer was built; the server may start or stop afterwards, so the
  // page has to ask again for the current state.
  bool running = false;

  static constexpr std::string_view kName = "McpHttpInfo";
  static constexpr std::string_view kDoc = "";
  static constexpr auto fields() {
    return std::tuple{
        field("token", &McpHttpInfo::token, "The bearer token, kept in the workspace and made here when missing."),
        field("url", &McpHttpInfo::url,
              "Where other devices on the local network reach the server; the loopback address when no own address is "
              "found."),
        field("serve_command", &McpHttpInfo::serve_command,
              "The command line that keeps the server running (for a login service or a terminal)."),
        field("running", &McpHttpInfo::running, "Whether the port is listening now."),
    };
  }
};

}  // namespace vantorel_lib::ipc

namespace vantorel_lib::wire {

// A specialisation has to be declared in a namespace enclosing the primary template and before its
// first use would instantiate the general one. That is why it stands here in wire, beside the
// enum's own header, and not in ipc.
template <>
struct EnumTable<ipc::NoteSort> {
  static constexpr std::string_view kName = "NoteSort";
  static constexpr std::string_view kDoc = "";
  // Position matches enumerator value: NoteSort::TitleAsc is 2 and kVariants[2] is "TitleAsc". The
  // size is fixed at 4, so a fifth name without raising it fails to compile, but raising it
  // without adding a name leaves an empty last entry.
  static constexpr std::array<std::string_view, 4> kVariants{"UpdatedDesc", "CreatedDesc", "TitleAsc", "WordCountDesc"};
};

}  // namespace vantorel_lib::wire
