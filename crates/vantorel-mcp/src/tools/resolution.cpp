// resolve_note: the live notes a name, title, alias or wikilink may mean.
#include <string>
#include <string_view>

#include "tools/resolution.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/notes_names.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace unicode = vantorel_storage::unicode;

// "[[Projects/Plan#Goals|the plan]]" -> "Projects/Plan": the note part of a wikilink,
// a title or a path.
std::string clean_name(std::string_view name) {
  name = unicode::trim(name);
  while (name.starts_with("[[")) name.remove_prefix(2);
  while (name.ends_with("]]")) name.remove_suffix(2);
  name = name.substr(0, name.find('|'));
  name = name.substr(0, name.find_first_of("#^"));
  name = unicode::trim(name);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return unicode::to_nfc(name);
}

}  // namespace

McpResult<CallToolResult> VaultMcp::resolve_note(ResolveArgs args) const {
  const VaultMcpState& state = *shared_state();
  const std::string name = clean_name(args.name);
  if (name.empty()) return mcp_fail(McpError::invalid_params("name must not be empty"));

  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  auto named = vantorel_core::notes::name_candidates(state.pool, name);
  if (!named) return mcp_fail(rows::db_failure(named.error()));
  Json candidates = Json::array();
  for (const auto& note : *named) {
    // The cap of 20 applies first: locked rows are not replaced by later ones.
    if (locked->contains(note.id)) continue;
    candidates.push_back(path_and_title(note.path, note.title));
  }
  if (candidates.empty()) {
    return mcp_fail(McpError::invalid_params("no note matches \"" + name +
                                             "\" \xE2\x80\x94 use search_notes to find it by content"));
  }

  Json answer = Json::object();
  answer["path"] = candidates.front()["path"];
  answer["ambiguous"] = candidates.size() > 1;
  answer["candidates"] = std::move(candidates);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
