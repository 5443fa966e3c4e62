// Conversions of note rows for the query language and the page.
#include "vantorel_lib/note_rows.hpp"

namespace vantorel_lib::commands {

// Converts a NoteRow into the facts a query filters on or the summary the page shows. The values
// are given by position, so they must follow the field order of the target type: the facts take
// created_at before updated_at, the summaries the reverse, and a swap would still compile.
// query_notes uses this function and then the copying summary on the same row, so neither may
// change it.
vantorel_query::NoteFacts note_row_to_facts(const vantorel_core::notes::NoteRow& row) {
  return vantorel_query::NoteFacts{row.id,         row.path,       row.title,      row.tags,
                                   row.created_at, row.updated_at, row.word_count, row.backlink_count};
}

// The casts are required because an integer variable may not narrow to double inside braces. Times
// stay exact up to 2^53, far above today's milliseconds.
ipc::NoteSummary note_summary_of(const vantorel_core::notes::NoteRow& row) {
  return ipc::NoteSummary{row.id,
                          row.path,
                          row.title,
                          row.excerpt,
                          row.tags,
                          static_cast<double>(row.updated_at),
                          static_cast<double>(row.created_at),
                          row.word_count,
                          row.backlink_count,
                          row.cover_url,
                          row.starred};
}

// Chosen for rows given up with std::move; their strings and tags must not be read afterwards. Its
// field order has to stay in step with the copying overload.
ipc::NoteSummary note_summary_of(vantorel_core::notes::NoteRow&& row) {
  return ipc::NoteSummary{std::move(row.id),
                          std::move(row.path),
                          std::move(row.title),
                          std::move(row.excerpt),
                          std::move(row.tags),
                          static_cast<double>(row.updated_at),
                          static_cast<double>(row.created_at),
                          row.word_count,
                          row.backlink_count,
                          std::move(row.cover_url),
                          row.starred};
}

}  // namespace vantorel_lib::commands
