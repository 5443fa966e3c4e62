// The name and link reads of notes_names.hpp.
#include "vantorel_core/notes_names.hpp"

#include "query_support.hpp"
#include "escape_like.hpp"

namespace vantorel_core::notes {

namespace {

namespace qs = query_support;

// Expects id, path and title as columns 0 to 2, so the SELECT lists of the queries that use it
// must keep that order. Only the title may be NULL.
NoteName read_name(const db::Statement& stmt) { return NoteName{stmt.text(0), stmt.text(1), stmt.opt_text(2)}; }

// Every rule at once; shorter paths first whatever rule matched.
constexpr std::string_view kCandidatesSql =
    "SELECT id, path, title FROM notes WHERE deleted_at IS NULL AND ( path = ?1 OR path = ?1 || '.md' OR path = ?1 || "
    "'.markdown' OR path LIKE '%/' || ?2 || '.md' ESCAPE '\\' OR path LIKE '%/' || ?2 || '.markdown' ESCAPE '\\' OR "
    "frontmatter_id = ?1 OR lower(title) = lower(?1) OR id IN (SELECT note_id FROM note_aliases WHERE alias_lc = "
    "lower(?1)) ) ORDER BY length(path), path LIMIT 20";

}  // namespace

// Returns up to 20 candidates and leaves the choice to the caller. For "plan", both "plan.md" (7
// characters) and "work/plan.md" (12) match, and the shorter comes first; a note matched only by
// title or alias is ranked by its path length too.
Result<std::vector<NoteName>> name_candidates(const db::Pool& pool, std::string_view name) {
  // The escaped form is for the LIKE rules alone, so a "%" or "_" in the name matches only itself;
  // the equality rules need the raw name. Hence two parameters, bound as ?1 and ?2.
  const std::string pattern = escape_like(name);
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::vector<NoteName>> {
    std::vector<NoteName> names;
    auto done = qs::query_rows(
        conn, kCandidatesSql, [&](db::Statement& stmt) { stmt.bind_all(name, pattern); },
        [&](const db::Statement& stmt) { names.push_back(read_name(stmt)); });
    if (!done) return fail(std::move(done).error());
    return names;
  });
}

// Rows come in no promised order, and ids without a live note are left out, so match results by id
// and not by position. Ids are not made distinct first: one repeated in two batches gives two
// entries.
Result<std::vector<NoteName>> names_by_ids(db::Connection& conn, std::span<const std::string> note_ids) {
  std::vector<NoteName> names;
  auto done = qs::for_each_id_batch(note_ids, [&](std::span<const std::string> batch) {
    // The unary plus keeps SQLite on the primary key (see notes_rows.cpp).
    return qs::query_rows(
        conn, "SELECT id, path, title FROM notes WHERE id IN (" + qs::placeholders(batch.size()) +
                  ") AND +deleted_at IS NULL",
        [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); },
        [&](const db::Statement& stmt) { names.push_back(read_name(stmt)); });
  });
  if (!done) return fail(std::move(done).error());
  return names;
}

// DISTINCT gives a note that links here several times one entry. Links with a NULL target_id are
// not found.
Result<std::vector<NoteName>> linking_notes(db::Connection& conn, std::string_view note_id) {
  std::vector<NoteName> names;
  auto done = qs::query_rows(
      conn,
      "SELECT DISTINCT n.id, n.path, n.title FROM links l JOIN notes n ON n.id = l.source_id WHERE l.target_id = ? "
      "AND n.deleted_at IS NULL ORDER BY n.path",
      [&](db::Statement& stmt) { stmt.bind_all(note_id); },
      [&](const db::Statement& stmt) { names.push_back(read_name(stmt)); });
  if (!done) return fail(std::move(done).error());
  return names;
}

// Unresolved links are kept, with an empty target id, and repeated links stay separate entries.
// The source note's deleted_at is not looked at.
Result<std::vector<OutgoingLink>> outgoing_links(db::Connection& conn, std::string_view note_id) {
  std::vector<OutgoingLink> links;
  auto done = qs::query_rows(
      conn, "SELECT target_text, target_id FROM links WHERE source_id = ? ORDER BY target_text",
      [&](db::Statement& stmt) { stmt.bind_all(note_id); },
      [&](const db::Statement& stmt) { links.push_back(OutgoingLink{stmt.text(0), stmt.opt_text(1)}); });
  if (!done) return fail(std::move(done).error());
  return links;
}

}  // namespace vantorel_core::notes
