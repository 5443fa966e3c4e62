#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// Single-note lookups of the live note rows: the id at a path, and what the editor
// shows of a note beside its text.
namespace vantorel_core::notes {

// What a live note row says about the note beside its file text.
struct NoteMeta {
  std::optional<std::string> title;             // null when the row has none
  std::optional<std::string> frontmatter_json;  // null when the note has no front matter
  bool starred = false;
  bool operator==(const NoteMeta&) const = default;
};

// The id of the live note stored at this vault-relative path; none when there is none.
Result<std::optional<std::string>> live_id_at_path(const db::Pool& pool, std::string_view rel_path);

// The live note's title, front matter and star; none when no live note has the id.
Result<std::optional<NoteMeta>> meta_of(const db::Pool& pool, std::string_view note_id);

}  // namespace vantorel_core::notes
