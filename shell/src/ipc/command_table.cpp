// The command table: every command of the page, in registry order, with its doc text.
#include "command_row.hpp"
#include "vantorel_lib/commands.hpp"

namespace vantorel_lib::command_registry {

namespace {

using detail::command;
namespace c = commands;
// The command runs inside the call to the invoke handler, on the caller's thread, and has answered
// before the handler returns. A slow body would hold up that caller, so this suits short work such
// as `ping` or `vault_recent`. These commands also run when the services have no task runtime, and
// their declarations are marked as not asynchronous.
constexpr Runs kDispatch = Runs::Dispatch;
// The command is posted to `services.tasks`, and the invoke handler returns without waiting for
// the answer. Its arguments are parsed on the task as well, so a large note body does not occupy
// the caller. Without a task runtime the page gets an `Internal` error and the body is not called.
// Declarations of these commands are marked asynchronous.
constexpr Runs kTask = Runs::Task;

// Each row gives the body, the name the page calls, where it runs, the doc text and the page
// arguments in the order of the body's parameters. `note_rename`, for example, names `id` and
// `new_relative_path`, and the page sends `id` and `newRelativePath`. Names passed to `with_span`
// must be spelled like the arguments, apart from `app`. A listed argument is written out whole, so
// bulky ones are left out: `note_write` lists `id` but not `body`, and `attachment_save` omits
// `bytes_b64`. The lookup returns the first match, so a second row with the same name would be
// unreachable.
constexpr CommandRow kRows[] = {
    command<&c::ping>("ping", kDispatch, ""),
    command<&c::os_locale>(
        "os_locale", kDispatch,
        "The operating system's own locale (for example \"en-US\" or \"ja-JP\"), or null when it cannot be read.\n"
        "The page uses it for its first choice of language; the system setting is read rather than the web view's."),
    command<&c::vault_pick_existing>("vault_pick_existing", kTask, "", "path").with_span({"app", "path"}),
    command<&c::vault_create_new>("vault_create_new", kTask, "", "path", "locale").with_span({"app", "path", "locale"}),
    command<&c::vault_status>("vault_status", kTask, ""),
    command<&c::vault_default_new_path>("vault_default_new_path", kDispatch, ""),
    command<&c::vault_recent>("vault_recent", kDispatch, ""),
    command<&c::vault_auto_open_pending>(
        "vault_auto_open_pending", kDispatch,
        "Whether the last vault is about to be reopened at start, so the page should wait.\n"
        "Asked when `vault_status` reports no open vault: on true wait for \"vault://opened\", on false show "
        "onboarding at once.\n"
        "Mirrors the conditions of the reopening: a recent entry, an existing folder, an existing manifest."),
    command<&c::vault_close>("vault_close", kTask, "").with_span({}),
    command<&c::notes_scan>("notes_scan", kTask, "").with_span({}),
    command<&c::vault_reset_index>(
        "vault_reset_index", kTask,
        "Resets the application: all index data (notes, links, tags, chunks, embedding vectors) is discarded and "
        "rebuilt from the note files.\n"
        "The Markdown files themselves are never touched.")
        .with_span({}),
    command<&c::notes_list>("notes_list", kTask, "", "sort", "limit", "offset"),
    command<&c::query_notes>(
        "query_notes", kTask,
        "Filters notes with the query language. A syntax error comes back as the `QuerySyntax` error;\n"
        "an empty query returns every note, most recently updated first.",
        "query")
        .with_span({"query"}),
    command<&c::vector_map>(
        "vector_map", kTask,
        "Projects the notes' embeddings to two dimensions, with edges between notes close in meaning.\n"
        "Only notes that have embeddings appear.",
        "note_ids")
        .with_span({"note_ids"}),
    command<&c::notes_paths>("notes_paths", kTask, ""),
    command<&c::note_read>("note_read", kTask, "", "id").with_span({"id"}),
    command<&c::note_write>("note_write", kTask, "", "id", "body").with_span({"id"}),
    command<&c::note_history_list>("note_history_list", kTask, "", "id").with_span({"id"}),
    command<&c::note_history_get>("note_history_get", kTask, "", "entry_id").with_span({"entry_id"}),
    command<&c::note_create>(
        "note_create", kTask,
        "Creates a new note. When the relative path is empty or missing it is made from the title;\n"
        "a clash with an existing note gets a numeric suffix.",
        "title", "relative_path")
        .with_span({"title", "relative_path"}),
    command<&c::note_import>(
        "note_import", kTask,
        "Imports a Markdown file dropped on the window, below `folder` when one is given, else at the vault root.",
        "filename", "content", "folder")
        .with_span({"filename", "folder"}),
    command<&c::templates_list>("templates_list", kTask,
                                "Lists the Markdown files of a vault-relative folder as templates (name and content), "
                                "by name.",
                                "folder"),
    command<&c::obsidian_templates_folder>(
        "obsidian_templates_folder", kTask,
        "The vault-relative template folder from \".obsidian/templates.json\", so the vault's own template setting "
        "applies unchanged."),
    command<&c::export_write>("export_write", kTask, "Writes text to an absolute path (HTML export).", "path",
                              "content"),
    command<&c::export_write_bytes>("export_write_bytes", kTask, "Writes bytes to an absolute path (PDF export).",
                                    "path", "bytes_b64"),
    command<&c::open_path>("open_path", kDispatch,
                           "Opens a path with the system's default application (to open an exported file).", "path"),
    command<&c::note_backlinks>("note_backlinks", kTask, "", "id"),
    command<&c::note_related>(
        "note_related", kTask,
        "At most `limit` notes close in meaning to the given one, ranked by the cosine similarity of note centroids\n"
        "(the mean of a note's active chunk embeddings). All pairs are compared directly, which is faster than an\n"
        "index for a few thousand notes. Locked notes are left out, as in the MCP server.",
        "id", "limit"),
    command<&c::vault_tags>("vault_tags", kTask,
                            "Every tag of the vault with its number of notes, largest first (the sidebar's tag list)."),
    command<&c::search_notes>(
        "search_notes", kTask,
        "Hybrid search: keyword and vector results fused by reciprocal rank, per note.\n"
        "Keyword search alone when vector search is unavailable.",
        "query", "limit"),
    command<&c::graph_data>("graph_data", kTask, "The data of the force-directed link graph.").with_span({}),
    command<&c::obsidian_settings>("obsidian_settings", kTask, ""),
    command<&c::obsidian_import>("obsidian_import", kTask, "", "strategy"),
    command<&c::obsidian_theme_css>("obsidian_theme_css", kTask, "", "name"),
    command<&c::obsidian_set_css_theme>("obsidian_set_css_theme", kTask, "", "css_theme"),
    command<&c::attachment_save>(
        "attachment_save", kTask,
        "Saves raw bytes (an image and the like) into the vault and returns the new file's vault-relative path.\n"
        "The file goes into the folder of `note_path` (the note being edited), the usual \"same folder as the "
        "current note\" rule,\n"
        "or to the vault root when `note_path` is null. The caller takes the file name for the wikilink.",
        "note_path", "filename", "ext_hint", "bytes_b64")
        .with_span({"note_path", "filename", "ext_hint"}),
    command<&c::vault_image_basenames>(
        "vault_image_basenames", kTask,
        "Each image file's name, lower-cased, mapped to its vault-relative path,\n"
        "for wikilinks and embeds that give only an image's file name.")
        .with_span({}),
    command<&c::note_rename>("note_rename", kTask,
                             "Renames a note or moves it to another folder; the new path needs no extension (\".md\" "
                             "is added).",
                             "id", "new_relative_path")
        .with_span({"id", "new_relative_path"}),
    command<&c::note_delete>("note_delete", kTask, "", "id").with_span({"id"}),
    command<&c::notes_trash>("notes_trash", kTask, "The notes in the trash, most recently deleted first.").with_span({}),
    command<&c::sidebar_counts>(
        "sidebar_counts", kTask,
        "Light counts for the sidebar (starred notes, notes in the trash).\n"
        "Only the counts travel: fetching both lists to count them would move whole tables on every autosave.")
        .with_span({}),
    command<&c::note_restore>("note_restore", kTask, "Restores a note from the trash to its former place.", "id")
        .with_span({"id"}),
    command<&c::note_purge>("note_purge", kTask,
                            "Deletes a note in the trash for good, file and database rows. It cannot be undone.", "id")
        .with_span({"id"}),
    command<&c::note_purge_all>("note_purge_all", kTask,
                                "Empties the trash, purging every deleted note. It cannot be undone.")
        .with_span({}),
    command<&c::note_set_starred>("note_set_starred", kTask, "Sets a note's star (favourite) flag.", "id", "value")
        .with_span({"id", "value"}),
    command<&c::note_set_locked>(
        "note_set_locked", kTask,
        "Sets a note's lock, which hides it from the MCP server; showing and editing it in the application stay "
        "unrestricted.",
        "id", "value")
        .with_span({"id", "value"}),
    command<&c::folder_set_locked>(
        "folder_set_locked", kTask,
        "Locks or unlocks a folder: every note below it is hidden from the MCP server.\n"
        "`path` is the vault-relative folder path.",
        "path", "value")
        .with_span({"path", "value"}),
    command<&c::vault_locks>("vault_locks", kTask, "").with_span({}),
    command<&c::vault_folders>(
        "vault_folders", kTask,
        "The vault's folders, the source of the sidebar's folder tree,\n"
        "without the folders that the vault's \".obsidian/app.json\" excludes."),
    command<&c::vault_obsidian_config>("vault_obsidian_config", kTask, ""),
    command<&c::folder_create>("folder_create", kTask, "Creates an empty folder.", "relative_path"),
    command<&c::folder_rename>("folder_rename", kTask, "Renames or moves a folder; every note inside follows.",
                               "old_path", "new_path")
        .with_span({"old_path", "new_path"}),
    command<&c::folder_delete>(
        "folder_delete", kTask,
        "Deletes a folder: every note below it goes to the trash one by one, as a single deletion does, so each can "
        "be restored.\n"
        "What remains afterwards (empty sub-folders, attachments) is removed from the disk with the folder.",
        "relative_path")
        .with_span({"relative_path"}),
    command<&c::embed_status>("embed_status", kTask, ""),
    command<&c::mcp_config>("mcp_config", kTask,
                            "The settings with which to register the standard input/output MCP server in a desktop "
                            "MCP client."),
    command<&c::mcp_http_info>("mcp_http_info", kTask, "Everything the settings page's MCP HTTP section shows.")
        .with_span({}),
    command<&c::mcp_http_regenerate_token>(
        "mcp_http_regenerate_token", kTask,
        "Makes a new access token, which invalidates the old one at once, and returns it.")
        .with_span({}),
    command<&c::mcp_http_autostart_get>(
        "mcp_http_autostart_get", kTask,
        "Whether the start at login (a per-user service) is registered; always false where the system offers none."),
    command<&c::mcp_http_set_autostart>(
        "mcp_http_set_autostart", kTask,
        "Registers or removes the start at login as a per-user service.\n"
        "Once registered it starts at once and at every login, and the system restarts it after an abnormal exit.",
        "enabled")
        .with_span({"enabled"}),
    command<&c::semantic_threshold>("semantic_threshold", kTask,
                                    "セマンティック検索の類似度しきい値 (0.0〜1.0) を取得する。"),
    command<&c::set_semantic_threshold>(
        "set_semantic_threshold", kTask,
        "Stores the semantic-search similarity threshold and returns the value actually stored.", "value"),
};

// Adding or removing a command means changing this number too, so a row lost or doubled by
// accident stops the build. It checks the count alone: a misspelled or repeated name still
// compiles. A new name must also fit the length limits in the dispatcher, from 4 to 25 characters,
// or the lookup turns it away before it reaches the table.
static_assert(std::size(kRows) == 61);

}  // namespace

// Gives a view of the static table without copying it. The dispatcher keeps a pointer to a row
// inside the task it posts, which may run after the handler has returned, so the rows must stay in
// static storage. Building them in a local container here would leave those pointers dangling.
std::span<const CommandRow> command_rows() { return kRows; }

// Produces the declarations without running a command, so no services are needed. The result
// follows the table: `decls[i]` describes `kRows[i]`, and moving a row moves its declaration. The
// same `records` is handed to each row in turn, so the record types of all commands are gathered
// in one collection, which the caller owns and can read after the call.
std::vector<CommandDecl> export_commands(RecordCollection& records) {
  std::vector<CommandDecl> decls;
  // The final size is known, so the vector does not reallocate and move finished declarations
  // while it grows.
  decls.reserve(std::size(kRows));
  // The row is passed to its own function because `describe` knows only the body's types; the
  // name, doc text and argument names are in the row. Arguments are described before the result,
  // and the error type last.
  for (const CommandRow& row : kRows) decls.push_back(row.describe(row, records));
  return decls;
}

// Turns an argument name from the table into the key looked up in the page's JSON: `ext_hint`
// becomes `extHint`, `bytes_b64` becomes `bytesB64`, and `id` stays as it is. The mapping cannot
// be reversed, since underscores vanish: `a_1` and `a1` both give `a1`. Two arguments of one
// command must therefore not differ by underscores alone before a digit, or both would read the
// same key.
std::string camel_case(std::string_view snake) {
  std::string out;
  // The result is never longer than the input, as underscores are dropped and each other character
  // yields exactly one, so one reservation is enough.
  out.reserve(snake.size());
  // Starts out false so that the first letter keeps its case: `note_path` begins with a small `n`.
  bool upper = false;
  for (char c : snake) {
    // An underscore writes nothing and only marks the next character. Several in a row act as one,
    // so `a__b` gives `aB`, and one at the end simply disappears.
    if (c == '_') {
      upper = true;
      continue;
    }
    // Only the ASCII letters a to z are raised, whatever the locale; digits and other bytes pass
    // unchanged. For the `h` of `ext_hint` the sum is 104 - 97 + 65 = 72, which is `H`. The cast
    // is there because arithmetic on `char` yields an `int`.
    out.push_back(upper && c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    // Cleared after each character written, even one without a capital form: in `a_1b` the digit
    // uses up the mark and the result is `a1b`, not `a1B`.
    upper = false;
  }
  return out;
}

}  // namespace vantorel_lib::command_registry
