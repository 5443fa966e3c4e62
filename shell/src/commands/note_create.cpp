// note_create and note_import: new note files from a title, a path or a dropped file,
// each created without replacing anything and indexed at once.
#include <algorithm>

#include <fmt/format.h>

#include "vantorel_core/free_name.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_path.hpp"
#include "vantorel_core/note_write_guard.hpp"
#include "vantorel_core/notes_lookup.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace files = vantorel_core::note_files;
namespace location = vantorel_core::note_location;
using vantorel_storage::unicode::trim;

bool is_blank(std::string_view text) { return trim(text).empty(); }

// The folder a new note goes into, found through the path guard: the real folder on
// disk and its vault-relative form. The vault root itself for a note at the top.
struct TargetFolder {
  fs::path real;
  std::string real_rel;
};

IpcResult<TargetFolder> target_folder(const fs::path& root, std::string_view folder_rel) {
  if (folder_rel.empty()) {
    auto real_root = files::real_location(fs::absolute(root));
    if (!real_root) return ipc_fail(file_error("mkdir", root, real_root.error()));
    return TargetFolder{std::move(*real_root), {}};
  }
  auto found = guarded_location(root, folder_rel);
  if (!found) return ipc_fail(std::move(found).error());
  return TargetFolder{std::move(found->real), std::move(found->real_rel)};
}

std::string joined_rel(std::string_view folder_rel, std::string_view name) {
  return folder_rel.empty() ? std::string(name) : fmt::format("{}/{}", folder_rel, name);
}

// The requested folders that exist must stay inside the vault: a link out of it would
// otherwise end the walk of the new name and put the note at the top under a name
// made of the folder's and the note's ("link/secret" as "linksecret.md").
IpcResult<void> refuse_folders_leading_out(const fs::path& root, std::string_view requested) {
  std::string text(trim(requested));
  std::replace(text.begin(), text.end(), '\\', '/');
  const std::string nfc = vantorel_storage::path::to_nfc(text);
  const auto components = location::split_path(nfc);
  std::string prefix;
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    const std::string_view component = trim(components[i]);
    if (component.empty()) continue;
    if (component.starts_with('.')) return {};  // the walk of the new name stops here too
    if (!prefix.empty()) prefix.push_back('/');
    prefix.append(component);
    auto found = location::locate(root, prefix);
    if (!found) {
      const auto refusal = found.error().refusal;
      if (refusal == location::Refusal::Outside || refusal == location::Refusal::Unresolvable) {
        return ipc_fail(ipc_error::make_error("InvalidArg", location::refusal_text(found.error(), requested), false));
      }
      return {};
    }
    std::error_code ec;
    if (!fs::is_directory(found->real, ec)) return {};
  }
  return {};
}

}  // namespace

IpcResult<CreatedNote> create_note_with_body(const AppState& state, std::string_view requested, std::string_view body) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const fs::path& root = handles->root;
  if (auto inside = refuse_folders_leading_out(root, requested); !inside) return ipc_fail(std::move(inside).error());
  const std::string rel = vantorel_core::note_path::resolve_new_note_rel(root, requested);
  // Checked before any number is added: the numbered name is not checked again.
  if (auto length = validate_path_length(rel); !length) return ipc_fail(std::move(length).error());
  if (auto refused = location::check_relative(rel)) {
    return ipc_fail(ipc_error::make_error("InvalidArg", location::refusal_text({*refused, {}}, rel), false));
  }
  const std::size_t slash = rel.rfind('/');
  const std::string_view folder_rel = slash == std::string::npos ? std::string_view() : std::string_view(rel).substr(0, slash);
  const std::string_view name = std::string_view(rel).substr(slash == std::string::npos ? 0 : slash + 1);
  auto folder = target_folder(root, folder_rel);
  if (!folder) return ipc_fail(std::move(folder).error());

  // The requested name's guard, as the MCP tool takes it: creations of one name run in turn.
  auto guard = vantorel_core::NoteWriteGuard::acquire(handles->pool.workspace_dir(), joined_rel(folder->real_rel, name));
  if (!guard) return ipc_fail(IpcError::from(guard.error()));

  std::error_code ec;
  fs::create_directories(folder->real, ec);
  if (ec) return ipc_fail(file_error("mkdir", root / folder_rel, ec));
  // Exclusive creation: a name taken meanwhile, also in another Unicode spelling, moves
  // on to the next number instead of being overwritten.
  auto placed = vantorel_core::free_name::place_at_free_name(name, [&](const std::string& candidate) {
    if (!location::entries_with_nfc(folder->real, candidate).empty()) {
      return std::make_error_code(std::errc::file_exists);
    }
    return files::create_new_file(folder->real / candidate, body);
  });
  if (!placed) {
    if (placed.error() == std::errc::file_exists) return ipc_fail(no_free_name_error(rel));
    return ipc_fail(file_error("write", root / rel, placed.error()));
  }
  const std::string written = joined_rel(folder->real_rel, *placed);
  mark_path_written(state, written);

  auto reindexed = vantorel_core::indexer::reindex_note(handles->pool, root, written, image_map_for_reindex(state));
  if (!reindexed) return ipc_fail(IpcError::from(reindexed.error()));
  std::string id = reindexed->note_id;
  if (id.empty()) {
    auto found = vantorel_core::notes::live_id_at_path(handles->pool, written);
    if (!found) return ipc_fail(IpcError::from_database_error(found.error()));
    if (*found) id = std::move(**found);
  }
  // A created note that the index does not hold is no success.
  if (id.empty()) return ipc_fail(ipc_error::make_error("NotFound", fmt::format("note {} not found", written), false));
  return CreatedNote{std::move(id), written};
}

IpcResult<CreatedNote> note_create(AppState& state, std::string title, std::optional<std::string> relative_path) {
  // A blank path (tabs included) stands for "from the title".
  if (relative_path && !is_blank(*relative_path)) {
    if (auto clean = refuse_control_characters(*relative_path); !clean) return ipc_fail(std::move(clean).error());
  }
  const std::string& requested = relative_path && !is_blank(*relative_path) ? *relative_path : title;
  return create_note_with_body(state, requested, "");
}

IpcResult<CreatedNote> note_import(AppState& state, std::string filename, std::string content,
                                   std::optional<std::string> folder) {
  if (auto clean = refuse_control_characters(filename); !clean) return ipc_fail(std::move(clean).error());
  if (folder && !is_blank(*folder)) {
    if (auto clean = refuse_control_characters(*folder); !clean) return ipc_fail(std::move(clean).error());
  }
  const std::string requested =
      folder && !is_blank(*folder) ? fmt::format("{}/{}", trimmed_folder(*folder), filename) : filename;
  return create_note_with_body(state, requested, content);
}

}  // namespace vantorel_lib::commands
