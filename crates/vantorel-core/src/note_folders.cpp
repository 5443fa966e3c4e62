// The byte-exact selection of the notes below a folder.
#include "vantorel_core/note_folders.hpp"

#include "escape_like.hpp"
#include "vantorel_core/sqlite.hpp"

namespace vantorel_core::note_folders {

Result<std::vector<FolderNote>> notes_below(const db::Pool& pool, std::string_view folder) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<FolderNote>> {
    auto statement = conn.prepare("SELECT id, path FROM notes WHERE deleted_at IS NULL AND path LIKE ? ESCAPE '\\'");
    if (!statement) return fail(std::move(statement).error());
    const std::string prefix = std::string(folder) + "/";
    statement->bind(1, escape_like(std::string(folder)) + "/%");
    std::vector<FolderNote> out;
    for (;;) {
      auto row = statement->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) return out;
      // LIKE ignores ASCII case; the prefix is compared again byte for byte.
      if (statement->text_view(1).starts_with(prefix)) out.push_back({statement->text(0), statement->text(1)});
    }
  });
}

}  // namespace vantorel_core::note_folders
