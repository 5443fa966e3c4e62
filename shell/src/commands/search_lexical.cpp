// The lexical ranking of the search command: full text first, keywords when that finds
// nothing.
#include <unordered_set>

#include "vantorel_core/fts.hpp"
#include "vantorel_core/keyword.hpp"
#include "vantorel_lib/search_support.hpp"

namespace vantorel_lib::commands {

// Ranks the notes that match a free text and returns their ids in the order the searches gave
// them. Full-text hits bring ids alone, so the snippets stay empty on that path and the caller has
// to take previews from elsewhere; the keyword path fills both. A scope, when given, confines
// either search to its ids. An error from full text ends the call and does not lead on to the
// keywords.
vantorel_core::Result<LexicalRanking> lexical_ranking(vantorel_core::db::Connection& conn, const std::string& text,
                                                      std::size_t pool_size,
                                                      const std::optional<std::vector<std::string>>& scope) {
  namespace fts = vantorel_core::fts;
  namespace keyword = vantorel_core::keyword;
  LexicalRanking ranking;
  const auto limit = static_cast<std::uint32_t>(pool_size);
  if (pool_size > 0 && !fts::build_match_expression(text).empty()) {
    auto hits = scope ? fts::search_within(conn, text, *scope, limit) : fts::search(conn, text, limit);
    if (!hits) return vantorel_core::fail(std::move(hits).error());
    for (auto& hit : *hits) ranking.ids.push_back(std::move(hit.note_id));
    if (!ranking.ids.empty()) return ranking;
  }

  auto hits = [&] {
    if (!scope) return keyword::keyword_search(conn, text, pool_size);
    const std::unordered_set<std::string> allowed(scope->begin(), scope->end());
    return keyword::keyword_search_within(conn, text, allowed, pool_size);
  }();
  if (!hits) return vantorel_core::fail(std::move(hits).error());
  for (auto& [hit, updated_at] : *hits) {
    // Copied, because the next line moves the id out of the hit.
    ranking.ids.push_back(hit.id);
    ranking.snippets.insert_or_assign(std::move(hit.id), std::move(hit.snippet));
  }
  return ranking;
}

}  // namespace vantorel_lib::commands
