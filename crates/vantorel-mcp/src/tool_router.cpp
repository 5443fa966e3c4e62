// Tool calls, first step: the table of tools, their declarations and the decode-then-call route
#include <algorithm>

#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp::server {

// Holds the table that connects a tool name to what clients are told about it and to the code that
// runs it. build_router fills a ToolRouter once, and VaultMcp::tool_router hands that same table
// to every caller. A listing goes through sorted_declarations and to_json, while a call goes
// through find to an entry whose function decodes the JSON arguments and then runs a VaultMcp
// method. Schema and decoder come from the same record type, so what is advertised and what is
// accepted change together. The input_schema pointer must not be null when a declaration is turned
// into JSON.
Json ToolDeclaration::to_json() const {
  Json out = Json::object();
  out["name"] = std::string(name);
  out["description"] = std::string(description);
  out["inputSchema"] = *input_schema;
  return out;
}

// Nothing here rejects a name that is already present. Names have to be unique, because find stops
// at the first match and a later duplicate could never be called, though it would still be listed.
void ToolRouter::add(ToolEntry entry) { entries_.push_back(std::move(entry)); }

// Scans in registration order for an exact, case-sensitive match, so "Read_note" does not find
// "read_note". An unknown name gives null, which the caller has to test. The pointer refers to the
// router's own entry and must not outlive it.
const ToolEntry* ToolRouter::find(std::string_view name) const {
  for (const auto& entry : entries_) {
    if (entry.declaration.name == name) return &entry;
  }
  return nullptr;
}

// Works on copies of the declarations, so the order in which the tools were registered stays as it
// is. Names compare character by character: "create_folder" comes before "create_note" because 'f'
// sorts before 'n'. The listing therefore does not change when registrations are moved around in
// build_router.
std::vector<ToolDeclaration> ToolRouter::sorted_declarations() const {
  std::vector<ToolDeclaration> out;
  out.reserve(entries_.size());
  for (const auto& entry : entries_) out.push_back(entry.declaration);
  std::sort(out.begin(), out.end(), [](const ToolDeclaration& a, const ToolDeclaration& b) { return a.name < b.name; });
  return out;
}

namespace {

// The handler is a template argument, so the lambda below captures nothing and each registered
// tool gets its own instantiation. A handler must be a const member taking its record by value;
// any other signature fails to compile.
template <class Record, McpResult<CallToolResult> (VaultMcp::*Handler)(Record) const>
ToolEntry tool(std::string_view name, std::string_view description) {
  return ToolEntry{
      ToolDeclaration{name, description, args_schema<Record>()},
      [](const VaultMcp& server, const Json& arguments) -> McpResult<CallToolResult> {
        // Decoding comes before the handler, so a handler never sees arguments that failed to
        // decode. The failure goes back as invalid params with the decoder's own reason appended.
        auto record = decode_args<Record>(arguments);
        if (!record) {
          return mcp_fail(McpError::invalid_params("failed to deserialize parameters: " + record.error()));
        }
        // The handler takes its record by value, so the decoded one is moved in and not used again
        // here.
        return (server.*Handler)(std::move(*record));
      }};
}

// Tools without arguments ignore whatever the call carries.
template <McpResult<CallToolResult> (VaultMcp::*Handler)() const>
ToolEntry bare_tool(std::string_view name, std::string_view description) {
  // With no decode step, this wrapper cannot itself answer with invalid params. A handler that
  // gains arguments has to move to tool with a record type, or the values sent would be dropped
  // silently.
  return ToolEntry{ToolDeclaration{name, description, empty_args_schema()},
                   [](const VaultMcp& server, const Json&) { return (server.*Handler)(); }};
}

// Each registration names the record type, the method and the public tool name separately. The
// compiler checks that record and method fit together, but nothing checks that the name string
// belongs to the method. Names and descriptions are string literals, which live as long as the
// program and so outlast the router.
ToolRouter build_router() {
  ToolRouter router;
  router.add(tool<SearchArgs, &VaultMcp::search_notes>(
      "search_notes",
      "Search Vantorel notes with rich filters. `query` ranks by relevance (mode: hybrid (default) / "
      "semantic / keyword). Filters: `tag`, `folder`, `path_prefix`, `updated_since`/`updated_until`, "
      "`created_since`/`created_until`, `min_words`/`max_words`, `min_links`, `starred_only`. `sort` "
      "overrides the default ordering. Without a `query`, the response falls back to filter-only mode "
      "sorted by `updated_desc` by default. Returns the same unified note object as list_notes / "
      "related_notes (path / title / excerpt / tags / dates / word_count / backlink_count / starred), "
      "plus `snippet` for ranked results."));
  router.add(tool<ListArgs, &VaultMcp::list_notes>(
      "list_notes",
      "List notes in Vantorel. Filter by `folder` (relative path) and `updated_since` / "
      "`updated_until` / `created_since` / `created_until` (ISO date like 2026-05-26); sort by `sort` "
      "(path / updated_desc / updated_asc / created_desc / created_asc); page with `limit` + `offset`. "
      "For \"today's notes\" use updated_since with today's date and sort: updated_desc."));
  router.add(tool<ReadNoteArgs, &VaultMcp::read_note>(
      "read_note",
      "Read a note as JSON: `body` plus metadata (title / tags / dates / word_count / total_chars). "
      "Use `heading` to read only one section, or `max_chars` to truncate long notes (`truncated: "
      "true` + `total_chars` tell you when there is more). Set `include_related` to also receive up to "
      "`related_limit` (default 5, max 20) semantically related notes."));
  router.add(tool<RelatedArgs, &VaultMcp::related_notes>(
      "related_notes",
      "Return up to `limit` (default 5, max 20) notes semantically related to the given note path, "
      "ranked by cosine similarity of their embeddings. Useful for discovering connected notes without "
      "reading them all. Locked notes are excluded."));
  router.add(tool<ResolveArgs, &VaultMcp::resolve_note>(
      "resolve_note",
      "Resolve a note name (title, \"[[wikilink]]\" text, path without extension, or full path) to its "
      "actual note path, using the same rules as wikilink resolution (path > basename with shortest "
      "path > frontmatter id > title > alias). Returns `path` when found, plus `candidates` when "
      "several notes share the name. Use this instead of guessing paths before read_note / edit_note."));
  // PathArg also serves delete_note, so a field added to it for one tool would show up in the
  // schema of the other.
  router.add(tool<PathArg, &VaultMcp::note_links>(
      "note_links",
      "List the link graph around a note: `backlinks` (notes that link TO it) and `outgoing` (links "
      "FROM it — entries carry `path`/`title` when the target note exists, otherwise just the raw "
      "`text` with resolved: false). Useful for navigating between connected notes. Locked notes are "
      "excluded."));
  router.add(bare_tool<&VaultMcp::list_tags>(
      "list_tags",
      "List every tag in Vantorel with its usage count (descending). Use this to discover the tag "
      "vocabulary before filtering with search_notes `tag`."));
  router.add(tool<CreateArgs, &VaultMcp::create_note>(
      "create_note",
      "Create a new note. The path is placed inside an EXISTING folder only — this tool never creates "
      "new folders. Any '/' in the note name itself (not matching an existing folder) is treated as "
      "part of the filename, so a title containing '/' will NOT spawn a folder. To create a new folder "
      "first, use create_folder. Pass `tags` to have a YAML frontmatter block generated automatically. "
      "Fails if a file already exists at the path. Returns the actual stored path."));
  router.add(tool<WriteArgs, &VaultMcp::update_note>(
      "update_note",
      "Overwrite the body of an existing note. Fails if it does not exist. The previous content is "
      "saved to version history (shared with the desktop app) before overwriting, so the edit can be "
      "reviewed or reverted."));
  router.add(tool<EditArgs, &VaultMcp::edit_note>(
      "edit_note",
      "Edit a note by replacing an exact text snippet — the safe way to make a small change without "
      "resending the whole body (and without the risk of corrupting the rest). `old_string` must match "
      "the current content exactly (copy it from read_note, including whitespace) and must be unique "
      "unless `replace_all` is true. Fails with a hint when it matches zero or multiple places. The "
      "previous content is saved to version history."));
  router.add(tool<AppendArgs, &VaultMcp::append_note>(
      "append_note",
      "Append content to the end of a note (e.g. adding a log entry or a new section) without "
      "resending the whole body. A newline is inserted before the appended text if the note does not "
      "already end with one. The previous content is saved to version history."));
  // The default of 50 repeats kDefaultLimit in history_tools.cpp and has to change with it. The
  // handler clamps a given `limit` to 1 through 500: 0 yields one entry at most, and 1000 yields
  // at most 500.
  router.add(tool<HistoryArgs, &VaultMcp::note_history>(
      "note_history",
      "List the version history of a note (most recent first, default 50 entries — raise `limit` for "
      "more; `total` reports the full count). Each entry has an `id` (use with note_version / "
      "note_diff / restore_note), an ISO 8601 `saved_at`, and `chars` (length of that version). "
      "History is shared with the desktop app and is created whenever the note is edited (in the app "
      "or via update_note)."));
  // VersionArg is shared with restore_note; both look the version up under the note's id, so an id
  // belonging to another note is refused.
  router.add(tool<VersionArg, &VaultMcp::note_version>(
      "note_version",
      "Get the full Markdown content of a specific past version of a note. Find the version `id` with "
      "note_history."));
  // `from` is the old side of the diff and `to` the new one, which decides which lines carry '-'
  // and which '+'.
  router.add(tool<DiffArg, &VaultMcp::note_diff>(
      "note_diff",
      "Show a git-style unified diff of a note. `from` is a version id (from note_history). `to` is an "
      "optional version id; if omitted, the current note content is used. Added lines start with '+', "
      "removed with '-'."));
  router.add(tool<VersionArg, &VaultMcp::restore_note>(
      "restore_note",
      "Restore a note to a past version (id from note_history). The current content is saved to "
      "history first, so this is non-destructive."));
  router.add(tool<PathArg, &VaultMcp::delete_note>(
      "delete_note",
      "Delete a note."));
  // RenameArgs is shared with rename_folder, where `path` and `new_path` name folders instead of
  // notes.
  router.add(tool<RenameArgs, &VaultMcp::rename_note>(
      "rename_note",
      "Rename or move a note to a new path."));
  router.add(bare_tool<&VaultMcp::list_folders>(
      "list_folders",
      "List all folders in Vantorel with a recursive `note_count` each, including empty folders that "
      "contain no notes yet (useful for placing a new note into a folder the user prepared). Only "
      "hidden folders (e.g. .obsidian) and locked folders are excluded."));
  router.add(tool<FolderArg, &VaultMcp::create_folder>(
      "create_folder",
      "Create a folder."));
  router.add(tool<FolderArg, &VaultMcp::delete_folder>(
      "delete_folder",
      "Delete a folder and ALL notes inside it (recursive). Notes are moved to the trash and can be "
      "restored with restore_note. Use with care."));
  router.add(tool<RenameArgs, &VaultMcp::rename_folder>(
      "rename_folder",
      "Rename or move a folder to a new path. All notes inside are moved and reindexed under the new "
      "path. Fails if the destination already exists."));
  return router;
}

}  // namespace

// The static local is built on the first call, and the language guarantees that concurrent first
// calls build it once. It is const afterwards, so the returned reference and the pointers find
// gives out stay valid until the program ends.
const ToolRouter& VaultMcp::tool_router() {
  static const ToolRouter router = build_router();
  return router;
}

}  // namespace vantorel_mcp::server
