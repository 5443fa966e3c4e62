// The note_links tool: a note's outgoing links and its backlinks
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/resolution.hpp"
#include "tools/search_rows.hpp"
#include "tools/write_path.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;

// Gathers the links leaving a note and the notes that link to it. After the lock check on the
// path, the note's id and the set of locked ids are fetched, and then up to three queries on one
// connection collect the backlinks, the outgoing rows and the live notes those rows point to.
// Outgoing rows are matched to their targets in memory afterwards, so several links to one note
// share a single looked-up target. A row with no target id keeps its text and is reported as
// unresolved.
struct Outgoing {
  std::string text;
  std::optional<std::string> target_id;
};

// The title stays optional so that path_and_title can tell a NULL column, shown as the file name,
// from an empty title.
struct Target {
  std::string path;
  std::optional<std::string> title;
};

}  // namespace

McpResult<CallToolResult> VaultMcp::note_links(PathArg args) const {
  const VaultMcpState& state = *shared_state();
  if (auto unlocked = ensure_path_unlocked(state, args.path); !unlocked) return mcp_fail(std::move(unlocked).error());
  auto id = note_id_for_path(state.pool, args.path);
  if (!id) return mcp_fail(std::move(id).error());
  // Read before the connection below is taken, so the row callbacks only consult a set in memory.
  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  Json backlinks = Json::array();
  std::vector<Outgoing> outgoing;
  std::unordered_map<std::string, Target> targets;
  auto done = db::with_connection(state.pool, [&](db::Connection& conn) -> vantorel_core::Result<void> {
    // A note that links several times, in any way, is listed once.
    auto found = rows::each_row(
        conn,
        "SELECT DISTINCT n.id, n.path, n.title FROM links l JOIN notes n ON n.id = l.source_id WHERE l.target_id = ? "
        "AND n.deleted_at IS NULL ORDER BY n.path",
        [&](db::Statement& s) { s.bind(1, *id); },
        [&](db::Statement& row) {
          if (!locked->contains(row.text(0))) backlinks.push_back(path_and_title(row.text(1), row.opt_text(2)));
        });
    // An error leaves the callback at once and is reported after it, so no partly filled list
    // reaches the answer.
    if (!found) return found;
    found = rows::each_row(
        conn, "SELECT target_text, target_id FROM links WHERE source_id = ? ORDER BY target_text",
        [&](db::Statement& s) { s.bind(1, *id); },
        [&](db::Statement& row) { outgoing.push_back(Outgoing{row.text(0), row.opt_text(1)}); });
    if (!found) return found;

    std::vector<std::string> target_ids;
    // Ids may repeat here when the note links to one target several times; the map filled below
    // holds one entry for each id.
    for (const auto& link : outgoing) {
      if (link.target_id) target_ids.push_back(*link.target_id);
    }
    // With no ids to look up this returns success, and the SQL is not built for a count of zero.
    if (target_ids.empty()) return {};
    return rows::each_row(
        conn, rows::live_notes_by_id_sql(target_ids.size()),
        [&](db::Statement& s) { rows::bind_texts(s, target_ids); },
        [&](db::Statement& row) { targets.insert_or_assign(row.text(0), Target{row.text(1), row.opt_text(2)}); });
  });
  if (!done) return mcp_fail(rows::db_failure(done.error()));

  // A locked, trashed or missing target shows only its link text.
  Json links = Json::array();
  for (const auto& link : outgoing) {
    Json entry = Json::object();
    entry["text"] = link.text;
    // The id is tested first, so an absent one is not dereferenced. Absent and locked ids take the
    // same end() that a failed lookup gives, leaving one check below.
    const auto target = link.target_id && !locked->contains(*link.target_id) ? targets.find(*link.target_id)
                                                                             : targets.end();
    if (target != targets.end()) {
      Json shown = path_and_title(target->second.path, target->second.title);
      entry["path"] = std::move(shown["path"]);
      entry["title"] = std::move(shown["title"]);
      entry["resolved"] = true;
    } else {
      entry["resolved"] = false;
    }
    links.push_back(std::move(entry));
  }

  Json answer = Json::object();
  answer["path"] = args.path;
  // Sizes are taken before the arrays are moved into the answer. Locked sources were left out, so
  // the count matches the list shown and not the rows in the table.
  answer["backlink_count"] = backlinks.size();
  answer["backlinks"] = std::move(backlinks);
  answer["outgoing_count"] = links.size();
  answer["outgoing"] = std::move(links);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
