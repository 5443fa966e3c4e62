#pragma once

#include "vantorel_core/notes.hpp"
#include "vantorel_lib/ipc_records.hpp"
#include "vantorel_query/note_facts.hpp"

// Note rows of the index turned into what the commands hand on.
namespace vantorel_lib::commands {

// What the query language tests about a note row.
vantorel_query::NoteFacts note_row_to_facts(const vantorel_core::notes::NoteRow& row);

// The page's summary of a note row; the times become floating-point milliseconds.
ipc::NoteSummary note_summary_of(const vantorel_core::notes::NoteRow& row);
// The same, taking the row's texts over instead of copying them (long lists).
ipc::NoteSummary note_summary_of(vantorel_core::notes::NoteRow&& row);

}  // namespace vantorel_lib::commands
