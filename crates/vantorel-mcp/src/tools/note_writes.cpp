// The note-writing tools: create, update, edit, append, rename and delete through the write path
#include "tools/note_writes.hpp"

#include <fmt/format.h>

#include "tools/write_path.hpp"
#include "vantorel_core/note_path.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace fs = std::filesystem;

bool exists_following_links(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::status(path, ec));
}

// Anything at all, a dangling symbolic link included.
bool entry_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

McpError create_exists_error(std::string_view rel) {
  return McpError::invalid_params(fmt::format(
      "already exists: {} — use update_note to overwrite it, edit_note for a partial change, or pick a different path",
      rel));
}

McpError rename_exists_error(std::string_view new_path) {
  return McpError::invalid_params(
      fmt::format("already exists: {} — pick a different new_path or delete_note it first", new_path));
}

McpError not_found_create_hint(std::string_view path) {
  return McpError::invalid_params(fmt::format("not found: {} — use create_note to make a new note", path));
}

McpError not_found_locate_hint(std::string_view path) {
  return McpError::invalid_params(
      fmt::format("not found: {} — use search_notes or list_notes to locate the note", path));
}

Json ok_path(std::string_view path) {
  Json out = Json::object();
  out["ok"] = true;
  out["path"] = std::string(path);
  return out;
}

}  // namespace

McpError trash_folder_error(const vantorel_core::note_trash::TrashFolderFailure& failure) {
  return McpError::internal_error("mkdir .trash: " + vantorel_core::note_trash::describe(failure));
}

McpResult<fs::path> ensure_trash_folder(const VaultMcpState& state) {
  auto trash = vantorel_core::note_trash::ensure_trash_folder(state.vault_root);
  if (!trash) return mcp_fail(trash_folder_error(trash.error()));
  return std::move(*trash);
}

McpResult<CallToolResult> VaultMcp::create_note(CreateArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  const std::string rel = vantorel_core::note_path::resolve_new_note_rel(vault.vault_root, args.path);
  // The resolved path can differ from the request ('\' became '/'): no note may land in
  // a locked folder either way.
  if (auto unlocked = ensure_path_unlocked(vault, rel); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto location = locate_in_vault(vault.vault_root, rel);
  if (!location) return mcp_fail(std::move(location).error());
  auto guard = guard_note(vault, *location);
  if (!guard) return mcp_fail(std::move(guard).error());
  // The lookup also finds a name spelled in another Unicode normalisation: taken too.
  if (entry_exists(location->joined)) return mcp_fail(create_exists_error(rel));

  std::string text = args.content;
  if (args.tags && !args.tags->empty()) {
    if (vantorel_storage::unicode::trim_start(args.content).starts_with("---")) {
      return mcp_fail(McpError::invalid_params(
          "content already starts with frontmatter — put the tags there instead of using the `tags` argument"));
    }
    auto tagged = content_with_tags(*args.tags, args.content);
    if (!tagged) return mcp_fail(std::move(tagged).error());
    text = std::move(*tagged);
  }

  if (auto error = files::create_new_file(location->joined, text)) {
    // Created by someone else since the check above: never overwritten.
    if (error == std::errc::file_exists) return mcp_fail(create_exists_error(rel));
    return mcp_fail(McpError::internal_error(fmt::format("write {}: {}", rel, files::os_error_text(error))));
  }
  // Indexed under the path really written (through a symbolic link, another folder's).
  if (location->owns_row && !location->real_rel.empty()) {
    VaultChanges batch;
    batch.inserted.push_back(location->real_rel);
    if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  }
  return ok_json(ok_path(answered_path(rel, *location)));
}

McpResult<CallToolResult> VaultMcp::update_note(WriteArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto note = open_for_change(vault, args.path);
  if (!note) return mcp_fail(std::move(note).error());
  if (!note->body) return mcp_fail(not_found_create_hint(args.path));
  auto written = write_body_with_history(vault, args.path, note->location, args.content, *note->body);
  if (!written) return mcp_fail(std::move(written).error());
  return ok_json(ok_path(*written));
}

McpResult<CallToolResult> VaultMcp::edit_note(EditArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  if (args.old_string.empty()) return mcp_fail(McpError::invalid_params("old_string must not be empty"));
  auto note = open_for_change(vault, args.path);
  if (!note) return mcp_fail(std::move(note).error());
  if (!note->body) return mcp_fail(not_found_locate_hint(args.path));
  std::string& body = *note->body;

  const std::size_t count = count_occurrences(body, args.old_string);
  const bool replace_all = args.replace_all.value_or(false);
  if (count == 0) {
    return mcp_fail(McpError::invalid_params(
        fmt::format("old_string not found in {}. Read the note first (read_note) and copy the exact text, including "
                    "whitespace and indentation.",
                    args.path)));
  }
  if (count > 1 && !replace_all) {
    return mcp_fail(McpError::invalid_params(
        fmt::format("old_string matches {} places in {}. Add more surrounding context to make it unique, or set "
                    "replace_all: true to replace every occurrence.",
                    count, args.path)));
  }
  if (args.old_string == args.new_string) {
    return mcp_fail(McpError::invalid_params("no change: old_string equals new_string"));
  }

  // The version is kept first; then the old text goes before the new one is written, so
  // a large note is held about twice, not three times.
  keep_version(vault, args.path, note->location, body);
  std::string edited;
  edited.reserve(body.size() - count * args.old_string.size() + count * args.new_string.size());
  std::size_t from = 0;
  for (std::size_t at = body.find(args.old_string); at != std::string::npos; at = body.find(args.old_string, from)) {
    edited.append(body, from, at - from);
    edited.append(args.new_string);
    from = at + args.old_string.size();
  }
  edited.append(body, from, std::string::npos);
  std::string().swap(body);

  auto written = write_body(vault, args.path, note->location, edited);
  if (!written) return mcp_fail(std::move(written).error());
  Json out = ok_path(*written);
  out["replacements"] = replace_all ? count : std::size_t{1};
  return ok_json(out);
}

McpResult<CallToolResult> VaultMcp::append_note(AppendArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto note = open_for_change(vault, args.path);
  if (!note) return mcp_fail(std::move(note).error());
  if (!note->body) return mcp_fail(not_found_create_hint(args.path));
  // The version is kept before the body grows in place: no second copy of the note.
  std::string& body = *note->body;
  keep_version(vault, args.path, note->location, body);
  if (!body.empty() && body.back() != '\n') body.push_back('\n');
  body += args.content;
  auto written = write_body(vault, args.path, note->location, body);
  if (!written) return mcp_fail(std::move(written).error());
  return ok_json(ok_path(*written));
}

McpResult<CallToolResult> VaultMcp::delete_note(PathArg args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto location = locate_note(vault, args.path);
  if (!location) return mcp_fail(std::move(location).error());
  auto guard = guard_note(vault, *location);
  if (!guard) return mcp_fail(std::move(guard).error());
  if (!exists_following_links(location->joined)) return mcp_fail(not_found_locate_hint(args.path));
  // A link named itself is what moves; the row is the one of the path as named. Any
  // other file is the one found, with the row that stands for it (never the row of a
  // twin spelled in another normalisation).
  const bool names_link = fs::is_symlink(location->joined);
  std::string id;
  std::string row_path = location->real_rel;
  if (names_link) {
    auto named = note_id_for_path(vault.pool, args.path);
    if (!named) return mcp_fail(std::move(named).error());
    id = std::move(*named);
    row_path = lookup_form(args.path);
  } else {
    auto found = row_id_of(vault.pool, *location);
    if (!found) return mcp_fail(std::move(found).error());
    if (!*found) return mcp_fail(note_not_found_error(args.path));
    id = std::move(**found);
  }
  auto trash = ensure_trash_folder(vault);
  if (!trash) return mcp_fail(std::move(trash).error());
  if (auto error = files::rename_replace(location->joined, *trash / (id + ".md"))) {
    return mcp_fail(
        McpError::internal_error(fmt::format("move to trash {}: {}", args.path, files::os_error_text(error))));
  }
  VaultChanges batch;
  batch.deleted.push_back(row_path);
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  return ok_json(ok_path(args.path));
}

McpResult<CallToolResult> VaultMcp::rename_note(RenameArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  if (auto unlocked = ensure_path_unlocked(vault, args.new_path); !unlocked) {
    return mcp_fail(std::move(unlocked).error());
  }
  auto source = locate_note(vault, args.path);
  if (!source) return mcp_fail(std::move(source).error());
  auto destination = locate_note(vault, args.new_path);
  if (!destination) return mcp_fail(std::move(destination).error());
  const std::string both[] = {source->real_rel, destination->real_rel};
  auto guard = guard_notes(vault, both);
  if (!guard) return mcp_fail(std::move(guard).error());

  if (!exists_following_links(source->joined)) return mcp_fail(not_found_locate_hint(args.path));
  // A link named itself moves as a link: its row, if any, is the one of its own path.
  const bool moves_link = fs::is_symlink(source->joined);
  // The lookup finds names spelled in another Unicode normalisation too: such a name
  // is taken as well.
  if (entry_exists(destination->joined)) return mcp_fail(rename_exists_error(args.new_path));
  if (const fs::path parent = destination->joined.parent_path(); !parent.empty()) {
    std::error_code ec;
    fs::create_directories(parent, ec);
    if (ec) return mcp_fail(McpError::internal_error("mkdir: " + files::os_error_text(ec)));
  }
  if (auto error = files::rename_no_replace(source->joined, destination->joined)) {
    // Something appeared at the destination since the check: it stays as it is.
    if (error == std::errc::file_exists) return mcp_fail(rename_exists_error(args.new_path));
    return mcp_fail(McpError::internal_error("rename: " + files::os_error_text(error)));
  }
  // Given as a move, the note keeps its id (and with it history and star) even when the
  // file changed since it was last indexed, which content matching would not see. A
  // file without a row of its own (a second spelling of an indexed name) arrives as a
  // new note and leaves the other note's row alone.
  const std::string from = moves_link ? lookup_form(args.path) : source->real_rel;
  const std::string to = destination->real_rel.empty() ? lookup_form(args.new_path) : destination->real_rel;
  VaultChanges batch;
  if (source->owns_row) {
    batch.renamed.push_back({from, to});
  } else {
    batch.inserted.push_back(to);
  }
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  return ok_json(ok_path(answered_path(args.new_path, *destination)));
}

}  // namespace vantorel_mcp::server
