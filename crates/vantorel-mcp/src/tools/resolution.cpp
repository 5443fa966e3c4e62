// The resolve_note tool: a wikilink, title or path to the matching notes
#include <string>
#include <string_view>

#include "tools/resolution.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_core/escape_like.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;
namespace unicode = vantorel_storage::unicode;

// "[[Projects/Plan#Goals|the plan]]" -> "Projects/Plan": the note part of a wikilink,
// a title or a path.
std::string clean_name(std::string_view name) {
  // Trimmed first, because white space around the brackets would hide them from the two loops
  // below.
  name = unicode::trim(name);
  while (name.starts_with("[[")) name.remove_prefix(2);
  while (name.ends_with("]]")) name.remove_suffix(2);
  // Without a '|' find gives npos and the whole name is kept; the next cut relies on the same
  // rule.
  name = name.substr(0, name.find('|'));
  // A link to a place in the same note, such as "[[#Goals]]", becomes empty here, and resolve_note
  // refuses it.
  name = name.substr(0, name.find_first_of("#^"));
  // Trimmed again for the space a cut can leave: "Plan | the plan" is "Plan " at this point.
  name = unicode::trim(name);
  while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  return unicode::to_nfc(name);
}

// All rules at once; shorter paths first whatever rule matched.
constexpr std::string_view kResolveSql =
    "SELECT id, path, title FROM notes WHERE deleted_at IS NULL AND ( path = ?1 OR path = ?1 || '.md' OR path = ?1 || "
    "'.markdown' OR path LIKE '%/' || ?2 || '.md' ESCAPE '\\' OR path LIKE '%/' || ?2 || '.markdown' ESCAPE '\\' OR "
    "frontmatter_id = ?1 OR lower(title) = lower(?1) OR id IN (SELECT note_id FROM note_aliases WHERE alias_lc = "
    "lower(?1)) ) ORDER BY length(path), path LIMIT 20";

}  // namespace

McpResult<CallToolResult> VaultMcp::resolve_note(ResolveArgs args) const {
  const VaultMcpState& state = *shared_state();
  const std::string name = clean_name(args.name);
  if (name.empty()) return mcp_fail(McpError::invalid_params("name must not be empty"));

  auto locked = vantorel_core::lock::locked_note_ids(state.pool);
  // Without the locked set the rows could not be filtered, so failing to read it ends the call.
  if (!locked) return mcp_fail(rows::internal("locked_note_ids: ", locked.error()));

  // The LIKE rules get the escaped form, in which '%' and '_' stand for themselves; the equality
  // rules need the name as it is.
  const std::string pattern = vantorel_core::escape_like(name);
  Json candidates = Json::array();
  auto done = rows::each_row(
      state.pool, kResolveSql, [&](db::Statement& s) { s.bind(1, name).bind(2, pattern); },
      [&](db::Statement& row) {
        // The cap of 20 applies first: locked rows are not replaced by later ones.
        if (locked->contains(row.text(0))) return;
        candidates.push_back(path_and_title(row.text(1), row.opt_text(2)));
      });
  if (!done) return mcp_fail(rows::db_failure(done.error()));
  // Locked matches were dropped above, so a name that only fits locked notes gets the same message
  // as one that fits nothing.
  if (candidates.empty()) {
    return mcp_fail(McpError::invalid_params("no note matches \"" + name +
                                             "\" \xE2\x80\x94 use search_notes to find it by content"));
  }

  Json answer = Json::object();
  // The query sorts by path length, so the front is the shortest path: "Plan.md" wins over
  // "Work/Plan.md". It is offered even when the name is ambiguous, and must be read before the
  // candidates are moved below.
  answer["path"] = candidates.front()["path"];
  answer["ambiguous"] = candidates.size() > 1;
  answer["candidates"] = std::move(candidates);
  return ok_json(answer);
}

}  // namespace vantorel_mcp::server
