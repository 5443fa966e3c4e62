// note_links: a note's backlinks and outgoing links, locked notes hidden.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "tools/resolution.hpp"
#include "tools/search_rows.hpp"
#include "tools/write_path.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_core/notes_names.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
namespace notes = vantorel_core::notes;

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
  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  Json backlinks = Json::array();
  std::vector<notes::OutgoingLink> outgoing;
  std::unordered_map<std::string, Target> targets;
  auto done = db::with_snapshot(state.pool, [&](db::Connection& conn) -> vantorel_core::Result<void> {
    // A note that links several times, in any way, is listed once.
    auto linking = notes::linking_notes(conn, *id);
    if (!linking) return vantorel_core::fail(std::move(linking).error());
    for (const auto& note : *linking) {
      if (!locked->contains(note.id)) backlinks.push_back(path_and_title(note.path, note.title));
    }
    auto links = notes::outgoing_links(conn, *id);
    if (!links) return vantorel_core::fail(std::move(links).error());
    outgoing = std::move(*links);

    std::vector<std::string> target_ids;
    for (const auto& link : outgoing) {
      if (link.target_id) target_ids.push_back(*link.target_id);
    }
    if (target_ids.empty()) return {};
    auto named = notes::names_by_ids(conn, target_ids);
    if (!named) return vantorel_core::fail(std::move(named).error());
    for (auto& note : *named) targets.insert_or_assign(std::move(note.id), Target{std::move(note.path), std::move(note.title)});
    return {};
  });
  if (!done) return mcp_fail(rows::db_failure(done.error()));

  // A locked, trashed or missing target shows only its link text.
  Json links = Json::array();
  for (const auto& link : outgoing) {
    Json entry = Json::object();
    entry["text"] = link.text;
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
  answer["backlink_count"] = backlinks.size();
  answer["backlinks"] = std::move(backlinks);
  answer["outgoing_count"] = links.size();
  answer["outgoing"] = std::move(links);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
