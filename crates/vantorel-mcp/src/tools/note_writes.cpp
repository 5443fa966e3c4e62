#include "tools/note_writes.hpp"

#include <fmt/format.h>

#include "tools/write_path.hpp"
#include "tools/write_path_files.hpp"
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

McpResult<fs::path> ensure_trash_folder(const VaultMcpState& state) {
  const fs::path trash = state.vault_root / ".trash";
  std::error_code ec;
  fs::create_directories(trash, ec);
  if (ec) return mcp_fail(McpError::internal_error("mkdir .trash: " + files::os_error_text(ec)));
  auto root = files::real_location(fs::absolute(state.vault_root));
  auto real = files::real_location(fs::absolute(trash));
  if (!root || !real || !files::is_within(*root, *real)) {
    return mcp_fail(McpError::internal_error("mkdir .trash: the trash folder leads outside the vault"));
  }
  return trash;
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
  VaultChanges batch;
  batch.inserted.push_back(lookup_form(rel));
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  return ok_json(ok_path(rel));
}

McpResult<CallToolResult> VaultMcp::update_note(WriteArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto body = read_existing_body(vault, args.path);
  if (!body) return mcp_fail(std::move(body).error());
  if (!*body) return mcp_fail(not_found_create_hint(args.path));
  if (auto written = write_body_with_history(vault, args.path, args.content, **body); !written) {
    return mcp_fail(std::move(written).error());
  }
  return ok_json(ok_path(args.path));
}

McpResult<CallToolResult> VaultMcp::edit_note(EditArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  if (args.old_string.empty()) return mcp_fail(McpError::invalid_params("old_string must not be empty"));
  auto read = read_existing_body(vault, args.path);
  if (!read) return mcp_fail(std::move(read).error());
  if (!*read) return mcp_fail(not_found_locate_hint(args.path));
  const std::string& body = **read;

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
  std::string edited;
  edited.reserve(body.size());
  std::size_t from = 0;
  for (std::size_t at = body.find(args.old_string); at != std::string::npos; at = body.find(args.old_string, from)) {
    edited.append(body, from, at - from);
    edited.append(args.new_string);
    from = at + args.old_string.size();
  }
  edited.append(body, from, std::string::npos);
  if (edited == body) return mcp_fail(McpError::invalid_params("no change: old_string equals new_string"));

  if (auto written = write_body_with_history(vault, args.path, edited, body); !written) {
    return mcp_fail(std::move(written).error());
  }
  Json out = ok_path(args.path);
  out["replacements"] = replace_all ? count : std::size_t{1};
  return ok_json(out);
}

McpResult<CallToolResult> VaultMcp::append_note(AppendArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto read = read_existing_body(vault, args.path);
  if (!read) return mcp_fail(std::move(read).error());
  if (!*read) return mcp_fail(not_found_create_hint(args.path));
  const std::string& body = **read;
  std::string appended = body;
  if (!appended.empty() && appended.back() != '\n') appended.push_back('\n');
  appended += args.content;
  if (auto written = write_body_with_history(vault, args.path, appended, body); !written) {
    return mcp_fail(std::move(written).error());
  }
  return ok_json(ok_path(args.path));
}

McpResult<CallToolResult> VaultMcp::delete_note(PathArg args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  if (!has_md_extension(args.path)) return mcp_fail(not_md_error());
  auto location = locate_in_vault(vault.vault_root, args.path);
  if (!location) return mcp_fail(std::move(location).error());
  if (!exists_following_links(location->joined)) return mcp_fail(not_found_locate_hint(args.path));
  auto id = note_id_for_path(vault.pool, args.path);
  if (!id) return mcp_fail(std::move(id).error());
  auto trash = ensure_trash_folder(vault);
  if (!trash) return mcp_fail(std::move(trash).error());
  if (auto error = files::rename_replace(location->joined, *trash / (*id + ".md"))) {
    return mcp_fail(
        McpError::internal_error(fmt::format("move to trash {}: {}", args.path, files::os_error_text(error))));
  }
  VaultChanges batch;
  batch.deleted.push_back(lookup_form(args.path));
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  return ok_json(ok_path(args.path));
}

McpResult<CallToolResult> VaultMcp::rename_note(RenameArgs args) const {
  const VaultMcpState& vault = state();
  if (auto unlocked = ensure_path_unlocked(vault, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  if (auto unlocked = ensure_path_unlocked(vault, args.new_path); !unlocked) {
    return mcp_fail(std::move(unlocked).error());
  }
  if (!has_md_extension(args.path)) return mcp_fail(not_md_error());
  auto source = locate_in_vault(vault.vault_root, args.path);
  if (!source) return mcp_fail(std::move(source).error());
  if (!has_md_extension(args.new_path)) return mcp_fail(not_md_error());
  auto destination = locate_in_vault(vault.vault_root, args.new_path);
  if (!destination) return mcp_fail(std::move(destination).error());

  if (!exists_following_links(source->joined)) return mcp_fail(not_found_locate_hint(args.path));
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
  // file changed since it was last indexed, which content matching would not see.
  VaultChanges batch;
  batch.renamed.push_back({lookup_form(args.path), lookup_form(args.new_path)});
  if (auto synced = sync_after_write(vault, batch); !synced) return mcp_fail(std::move(synced).error());
  return ok_json(ok_path(args.new_path));
}

}  // namespace vantorel_mcp::server
