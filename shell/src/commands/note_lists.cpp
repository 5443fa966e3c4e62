// The read-only note lists: pages of live notes, query-language filtering, paths for
// link completion, tag counts and backlinks.
#include <algorithm>
#include <unordered_map>

#include "vantorel_core/notes.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/commands.hpp"
#include "vantorel_lib/note_rows.hpp"
#include "vantorel_query/query.hpp"

namespace vantorel_lib::commands {

namespace {

namespace notes = vantorel_core::notes;

// Reads notes through vantorel_core::notes and converts the rows into the types the page receives.
// The commands ask for the session handles and pass on that failure when there are none; only
// query_notes has a step before this, the parsing of its argument. A failed read becomes an
// IpcError, otherwise the rows are converted one by one in the order they came. Rows are moved
// from where they are done with, but query_notes keeps them whole because it reads them twice. The
// sort order chosen here is applied by notes::list, not in this code.
notes::SortOrder sort_order_of(NoteSort sort) {
  switch (sort) {
    case NoteSort::UpdatedDesc: return notes::SortOrder::UpdatedDesc;
    case NoteSort::CreatedDesc: return notes::SortOrder::CreatedDesc;
    case NoteSort::TitleAsc: return notes::SortOrder::TitleAsc;
    case NoteSort::WordCountDesc: return notes::SortOrder::WordCountDesc;
  }
  // Reached only by a value none of the cases names, such as an integer cast to NoteSort; without
  // it control would run off the end, which is undefined behaviour.
  return notes::SortOrder::UpdatedDesc;
}

// Takes the rows by value and walks them by non-const reference, so that std::move picks the
// overload of note_summary_of that steals the strings. With a const reference the same line would
// still compile, but copy.
std::vector<NoteSummary> summaries_of(std::vector<notes::NoteRow> rows) {
  std::vector<NoteSummary> summaries;
  summaries.reserve(rows.size());
  for (auto& row : rows) summaries.push_back(note_summary_of(std::move(row)));
  return summaries;
}

}  // namespace

// Sorting and paging happen inside notes::list, so the rows arrive as one finished page. A limit
// of -5 with an offset of 20 is passed as (0, 20): all notes after the first twenty.
IpcResult<std::vector<NoteSummary>> notes_list(AppState& state, NoteSort sort, std::int32_t limit,
                                               std::int32_t offset) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // Negative values count as 0; a limit of 0 asks for every note from the offset on.
  auto rows = notes::list(handles->pool, sort_order_of(sort), std::max(limit, 0), std::max(offset, 0));
  if (!rows) return ipc_fail(IpcError::from(rows.error()));
  return summaries_of(std::move(*rows));
}

IpcResult<std::vector<NoteSummary>> query_notes(AppState& state, std::string query) {
  // A query that does not parse is the caller's mistake whether or not a vault is open.
  auto parsed = vantorel_query::Query::parse(query);
  if (!parsed) return ipc_fail(ipc_error::make_error("QuerySyntax", parsed.error(), false));
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  // The filter runs in memory afterwards, so the whole set is read; a limit here would drop notes
  // before the query could match them.
  auto rows = notes::list(handles->pool, notes::SortOrder::UpdatedDesc, 0, 0);
  if (!rows) return ipc_fail(IpcError::from(rows.error()));

  std::vector<vantorel_query::NoteFacts> facts;
  facts.reserve(rows->size());
  // Keys are views of the ids inside *rows and values point at its elements: the vector must not
  // grow, nor its rows be moved from, until the last summary is built.
  std::unordered_map<std::string_view, const notes::NoteRow*> row_of;
  row_of.reserve(rows->size());
  for (const auto& row : *rows) {
    facts.push_back(note_row_to_facts(row));
    row_of.emplace(row.id, &row);
  }
  std::vector<NoteSummary> summaries;
  // The facts lack the excerpt, cover and star, so each kept id leads back to its full row. at()
  // throws for an id that was not among the rows, so apply must hand back ids it was given.
  for (const auto& kept : parsed->apply(std::move(facts))) summaries.push_back(note_summary_of(*row_of.at(kept.id)));
  return summaries;
}

IpcResult<std::vector<NoteSlug>> notes_paths(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto entries = notes::all_paths(handles->pool);
  if (!entries) return ipc_fail(IpcError::from(entries.error()));
  std::vector<NoteSlug> slugs;
  slugs.reserve(entries->size());
  for (auto& entry : *entries) slugs.push_back(NoteSlug{std::move(entry.id), std::move(entry.path), std::move(entry.title)});
  return slugs;
}

IpcResult<std::vector<TagCount>> vault_tags(AppState& state) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto counts = notes::tag_counts(handles->pool);
  if (!counts) return ipc_fail(IpcError::from(counts.error()));
  std::vector<TagCount> tags;
  tags.reserve(counts->size());
  // The page's field is 32 bits wide: a count is carried over unchanged up to 2147483647.
  for (auto& count : *counts) tags.push_back(TagCount{std::move(count.tag), static_cast<std::int32_t>(count.count)});
  return tags;
}

// The note itself is not looked up first, so there is no NotFound answer of its own here; when
// backlinks_of gives no rows the page gets an empty list.
IpcResult<std::vector<NoteSummary>> note_backlinks(AppState& state, std::string id) {
  auto handles = session_handles(state);
  if (!handles) return ipc_fail(std::move(handles).error());
  auto rows = notes::backlinks_of(handles->pool, id);
  if (!rows) return ipc_fail(IpcError::from(rows.error()));
  return summaries_of(std::move(*rows));
}

}  // namespace vantorel_lib::commands
