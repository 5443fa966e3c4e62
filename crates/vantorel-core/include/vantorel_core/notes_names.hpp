#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// Notes by name and by link: which live notes a name may mean, which link to a note
// and where a note's links lead, each note with its id, path and stored title.
namespace vantorel_core::notes {

// A live note's id, path and title column as stored (NULL stays absent).
struct NoteName {
  std::string id;
  std::string path;
  std::optional<std::string> title;
  bool operator==(const NoteName&) const = default;
};

// One link row of a note: its text and the note it resolved to, if any.
struct OutgoingLink {
  std::string text;
  std::optional<std::string> target_id;
  bool operator==(const OutgoingLink&) const = default;
};

// The live notes a name may mean, at most 20, shorter paths first (then by path): the
// path itself, with ".md" or ".markdown" added, a file of that name (with one of those
// extensions) in any folder, a front-matter id, a title or an alias (the last two
// ignoring case). The file-name rule compares with LIKE (ASCII case ignored); '%', '_'
// and '\' match themselves.
Result<std::vector<NoteName>> name_candidates(const db::Pool& pool, std::string_view name);

// The live notes among the ids, in the database's order.
Result<std::vector<NoteName>> names_by_ids(db::Connection& conn, std::span<const std::string> note_ids);

// The live notes with a link row (wikilink or embed) resolved to the note, each once,
// by path.
Result<std::vector<NoteName>> linking_notes(db::Connection& conn, std::string_view note_id);

// The note's link rows, by link text.
Result<std::vector<OutgoingLink>> outgoing_links(db::Connection& conn, std::string_view note_id);

}  // namespace vantorel_core::notes
