// note_read and note_write: the editor loads a note's text and saves it back, keeping the
// file's line endings and the replaced text as a version.
#include <array>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "vantorel_core/history.hpp"
#include "vantorel_core/index_writable.hpp"
#include "vantorel_core/note_files.hpp"
#include "vantorel_core/note_write_guard.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_core/notes_lookup.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/note_file_steps.hpp"
#include "vantorel_lib/note_rows.hpp"
#include "vantorel_lib/vault_session.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::commands {

namespace {

namespace fs = std::filesystem;
namespace files = vantorel_core::note_files;
namespace notes = vantorel_core::notes;

IpcResult<notes::NotePath> live_note(const vantorel_core::db::Pool& pool, std::string_view id) {
  auto found = notes::path_of(pool, id);
  if (!found) return ipc_fail(IpcError::from(found.error()));
  if (!*found) return ipc_fail(ipc_error::make_error("NotFound", fmt::format("note {} not found", id), false));
  return std::move(**found);
}

// The file name without every trailing ".md" ("a/b.md.md" gives "b"); other extensions stay.
std::string title_from_path(std::string_view path) {
  std::string_view name = path.substr(path.rfind('/') + 1);
  while (name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

// The file's text as versions keep it; none when it is missing or not UTF-8 text.
std::optional<std::string> previous_text(const fs::path& path) {
  auto bytes = files::read_bytes(path);
  if (!bytes || !vantorel_storage::unicode::is_valid_utf8(*bytes)) return std::nullopt;
  files::normalize_body_in_place(*bytes);
  return std::move(*bytes);
}

std::int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// Stored before the file changes: a failed write or re-index never loses the text. A
// text the page did not write itself (an assistant's edit, another program's) is kept
// whatever the age of the newest version.
void keep_version(const vantorel_core::db::Pool& pool, const std::string& id, std::string_view previous,
                  const vantorel_core::history::WriterRecord& page_texts, std::string_view real_rel) {
  auto kept = vantorel_core::history::record_replaced(pool, id, previous, now_secs(), page_texts, real_rel);
  if (!kept) {
    logging::logger("vantorel_lib::commands")
        ->warn("note_history snapshot failed for {}: {}", id, kept.error().message());
  }
}

std::shared_ptr<vantorel_core::history::WriterRecord> session_page_texts(const AppState& state) {
  std::shared_lock lock(state.lock);
  return state.session ? state.session->page_texts : std::make_shared<vantorel_core::history::WriterRecord>();
}

// The watcher's echo of a write whose re-index failed is not dropped: it indexes the
// file again.
void forget_written(const AppState& state, const std::string& rel_path) {
  std::shared_lock lock(state.lock);
  if (!state.session) return;
  auto& writes = *state.session->recent_writes;
  std::lock_guard guard(writes.lock);
  writes.paths.erase(rel_path);
}

// The answer for a saved note whose index rows could not be read back: what the save
// itself knows.
NoteSummary written_summary(const notes::NotePath& note) {
  NoteSummary summary;
  summary.id = note.id;
  summary.path = note.path;
  summary.title = title_from_path(note.path);
  return summary;
}

}  // namespace

bool uses_crlf(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::array<char, kLineEndingProbeBytes> head{};
  in.read(head.data(), head.size());
  const std::string_view probe(head.data(), static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return probe.find("\r\n") != std::string_view::npos;
}

std::string with_crlf(std::string_view text) {
  std::string crlf;
  crlf.reserve(text.size() + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')));
  for (const char c : text) {
    if (c == '\n') crlf.push_back('\r');
    crlf.push_back(c);
  }
  return crlf;
}

IpcResult<NoteContent> note_read(AppState& state, std::string id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto note = live_note(handles->pool, id);
  if (!note) return ipc_fail(std::move(note).error());

  // Through the path guard, as every write goes: the file under its own spelling on
  // disk, and never a link that leads out of the vault.
  auto location = guarded_location(handles->root, note->path);
  if (!location) return ipc_fail(std::move(location).error());
  const fs::path& absolute = location->joined;
  auto bytes = files::read_bytes(location->real);
  if (!bytes) return ipc_fail(file_error("read", absolute, bytes.error()));
  if (!vantorel_storage::unicode::is_valid_utf8(*bytes)) {
    return ipc_fail(ipc_error::make_error(
        "Io", fmt::format("read {}: stream did not contain valid UTF-8", absolute.string()), true));
  }
  std::string body(vantorel_storage::path::strip_utf8_bom(*bytes));

  auto meta = notes::meta_of(handles->pool, id);
  if (!meta) return ipc_fail(IpcError::from_database_error(meta.error()));
  NoteContent content{id, note->path, std::move(body), {}, std::nullopt, false};
  if (*meta) {
    content.frontmatter_json = (*meta)->frontmatter_json;
    content.starred = (*meta)->starred;
    if ((*meta)->title) content.title = *(*meta)->title;
  }
  if (!*meta || !(*meta)->title) content.title = title_from_path(note->path);
  return content;
}

IpcResult<NoteSummary> note_write(AppState& state, std::string id, std::string body) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  const auto& pool = handles->pool;
  auto note = live_note(pool, id);
  if (!note) return ipc_fail(std::move(note).error());
  auto location = guarded_location(handles->root, note->path);
  if (!location) return ipc_fail(std::move(location).error());
  // Held through the re-index, as the MCP tools hold it: edits of one note apply in turn.
  auto guard = vantorel_core::NoteWriteGuard::acquire(pool.workspace_dir(), location->real_rel);
  if (!guard) return ipc_fail(IpcError::from(guard.error()));

  // A save the index cannot take is refused before the file changes: once the file
  // holds the new text, the answer is success.
  if (auto writable = vantorel_core::index_writable::check_note_row(pool, note->id); !writable) {
    return ipc_fail(IpcError::from(writable.error()));
  }
  const auto page_texts = session_page_texts(state);
  const fs::path& target = location->real;
  if (auto previous = previous_text(target)) keep_version(pool, note->id, *previous, *page_texts, location->real_rel);

  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return ipc_fail(file_error("mkdir", location->joined.parent_path(), ec));
  // LF first, so that a body sent with "\r\n" into a "\r\n" file never gains "\r\r\n".
  files::normalize_body_in_place(body);
  // Only a "\r\n" file costs a second copy of the body.
  const auto error = uses_crlf(target) ? files::replace_file(target, with_crlf(body)) : files::replace_file(target, body);
  if (error) return ipc_fail(file_error("write", location->joined, error));
  page_texts->remember(location->real_rel, body);
  mark_path_written(state, note->path);
  // The re-index reads the file back: the body is let go first, so that a big note is
  // not held twice while it is indexed.
  std::string().swap(body);

  const auto log = logging::logger("vantorel_lib::commands");
  auto reindexed =
      vantorel_core::indexer::reindex_note(pool, handles->root, note->path, image_map_for_reindex(state));
  if (!reindexed) {
    log->warn("note_write: index not updated for {}: {}", note->path, reindexed.error().message());
    forget_written(state, note->path);
  }

  const std::array<std::string, 1> ids{note->id};
  auto rows = notes::rows_by_ids(pool, ids);
  if (!rows || rows->empty()) {
    if (!rows) log->warn("note_write: index row of {} not read: {}", note->path, rows.error().message());
    return written_summary(*note);
  }
  return note_summary_of(rows->front());
}

}  // namespace vantorel_lib::commands
