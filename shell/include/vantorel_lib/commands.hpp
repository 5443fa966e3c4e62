/*
 * Declares the functions that answer the page's calls, from opening a vault through notes, folders
 * and locks to search and settings. Open-vault state comes in by reference through AppState, while
 * the page's own arguments come in by value, so a body owns them and may move from them. Results
 * leave as the records of ipc_records.hpp, as simple values, or as an IpcError inside IpcResult.
 * Calls are linked by identifiers: a listing command hands out note ids, and the commands that
 * read, write, star, lock or delete a note take one back.
 */
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "vantorel_lib/app_handle.hpp"
#include "vantorel_lib/app_state.hpp"
#include "vantorel_lib/ipc_error.hpp"
#include "vantorel_lib/ipc_records.hpp"

namespace vantorel_lib::embed_engine {
// A forward declaration is enough here because the signatures take EmbedEngine by reference only.
// A body that calls the engine has to include embed_engine.hpp itself.
class EmbedEngine;
}

// The bodies of the page's commands, one function per command, named like it. Leading
// parameters of the types AppHandle, state::AppState and embed_engine::EmbedEngine are
// supplied by the dispatcher; the others are the command's arguments, in order. A body
// returning IpcResult<T> answers its value or the error record; one returning a bare
// value answers that value.
namespace vantorel_lib::commands {

using embed_engine::EmbedEngine;
using state::AppState;
using namespace vantorel_lib::ipc;
using StringMap = std::map<std::string, std::string>;

// Built into the dispatcher.
std::string ping();
// A bare optional has no error channel, so having no locale to give is an ordinary answer and not
// a failure.
std::optional<std::string> os_locale();
IpcResult<std::string> vault_default_new_path();
// With a plain bool there is no way to answer an error record; the body has to settle on true or
// false.
bool vault_auto_open_pending(AppState& state);

// Vault session.
IpcResult<VaultStatus> vault_pick_existing(AppHandle& app, AppState& state, std::string path);
IpcResult<VaultStatus> vault_create_new(AppHandle& app, AppState& state, std::string path,
                                        std::optional<std::string> locale);
// Three outcomes must be kept apart: a status, an empty optional, and an error. The empty optional
// is a successful answer.
IpcResult<std::optional<VaultStatus>> vault_status(AppState& state);
IpcResult<std::vector<RecentEntry>> vault_recent();
// Needs a live engine reference. InvokeServices::engine is null until set-up has created the
// engine, so the reference must not be formed before then.
IpcResult<void> vault_close(AppState& state, EmbedEngine& engine);
IpcResult<ScanResult> notes_scan(AppState& state);
// Answers the same record as notes_scan, but a reset can also fill ScanResult::damaged_index.
IpcResult<ScanResult> vault_reset_index(AppHandle& app, AppState& state);
IpcResult<std::optional<std::string>> obsidian_templates_folder(AppState& state);
IpcResult<VectorMap> vector_map(AppState& state, std::vector<std::string> note_ids);
// The limit is unsigned, so a negative number cannot be expressed here, unlike the signed limits
// of notes_list and search_notes.
IpcResult<std::vector<NoteSummary>> note_related(AppState& state, std::string id, std::uint32_t limit);

// Notes.
IpcResult<std::vector<NoteSummary>> notes_list(AppState& state, NoteSort sort, std::int32_t limit, std::int32_t offset);
IpcResult<std::vector<NoteSummary>> query_notes(AppState& state, std::string query);
IpcResult<std::vector<NoteSlug>> notes_paths(AppState& state);
IpcResult<NoteContent> note_read(AppState& state, std::string id);
IpcResult<NoteSummary> note_write(AppState& state, std::string id, std::string body);
IpcResult<std::vector<NoteHistoryEntry>> note_history_list(AppState& state, std::string id);
// The id is a double to match NoteHistoryEntry::id, so a value from note_history_list can be
// passed back unchanged.
IpcResult<std::string> note_history_get(AppState& state, double entry_id);
IpcResult<CreatedNote> note_create(AppState& state, std::string title, std::optional<std::string> relative_path);
IpcResult<CreatedNote> note_import(AppState& state, std::string filename, std::string content,
                                   std::optional<std::string> folder);
IpcResult<std::vector<TemplateDto>> templates_list(AppState& state, std::string folder);
IpcResult<void> export_write(AppState& state, std::string path, std::string content);
// JSON strings hold text and not raw bytes, so binary content travels as base64, which is about a
// third longer than the bytes.
IpcResult<void> export_write_bytes(AppState& state, std::string path, std::string bytes_b64);
IpcResult<void> open_path(AppState& state, std::string path);
IpcResult<std::vector<NoteSummary>> note_backlinks(AppState& state, std::string id);
IpcResult<std::vector<TagCount>> vault_tags(AppState& state);
IpcResult<GraphDataDto> graph_data(AppState& state);
// The two optionals are independent, so the body has to cope with either, both or neither being
// present.
IpcResult<std::string> attachment_save(AppState& state, std::optional<std::string> note_path, std::string filename,
                                       std::optional<std::string> ext_hint, std::string bytes_b64);
IpcResult<StringMap> vault_image_basenames(AppState& state);
IpcResult<std::string> note_rename(AppState& state, std::string id, std::string new_relative_path);
IpcResult<void> note_delete(AppState& state, std::string id);
IpcResult<std::vector<NoteSummary>> notes_trash(AppState& state);
IpcResult<SidebarCounts> sidebar_counts(AppState& state);
IpcResult<void> note_restore(AppState& state, std::string id);
IpcResult<void> note_purge(AppState& state, std::string id);
IpcResult<void> note_purge_all(AppState& state);
IpcResult<void> note_set_starred(AppState& state, std::string id, bool value);
IpcResult<void> note_set_locked(AppState& state, std::string id, bool value);
IpcResult<void> folder_set_locked(AppState& state, std::string path, bool value);
IpcResult<VaultLocks> vault_locks(AppState& state);
IpcResult<std::vector<std::string>> vault_folders(AppState& state);
IpcResult<void> folder_create(AppState& state, std::string relative_path);
IpcResult<void> folder_rename(AppState& state, std::string old_path, std::string new_path);
IpcResult<void> folder_delete(AppState& state, std::string relative_path);

// Search and settings.
IpcResult<std::vector<SearchResult>> search_notes(AppState& state, EmbedEngine& engine, std::string query,
                                                  std::optional<std::int32_t> limit);
IpcResult<ObsidianSettingsDto> obsidian_settings(AppState& state);
IpcResult<ObsidianSettingsDto> obsidian_import(AppState& state, std::string strategy);
IpcResult<std::string> obsidian_theme_css(AppState& state, std::string name);
// An absent theme and an empty string are different arguments; only the optional can say that no
// theme is named.
IpcResult<ObsidianSettingsDto> obsidian_set_css_theme(AppState& state, std::optional<std::string> css_theme);
IpcResult<ObsidianAppConfigDto> vault_obsidian_config(AppState& state);
IpcResult<EmbedStatus> embed_status(AppState& state);
IpcResult<McpConfig> mcp_config(AppState& state);
// Not a pure query: the token is made when the workspace has none, so a first call can write.
IpcResult<McpHttpInfo> mcp_http_info(AppState& state);
IpcResult<std::string> mcp_http_regenerate_token(AppState& state);
// Takes no AppState, unlike its setter, so the answer cannot depend on state handed in by the
// dispatcher.
IpcResult<bool> mcp_http_autostart_get();
IpcResult<void> mcp_http_set_autostart(AppState& state, bool enabled);
IpcResult<float> semantic_threshold(AppState& state);
IpcResult<float> set_semantic_threshold(AppState& state, float value);

}  // namespace vantorel_lib::commands
