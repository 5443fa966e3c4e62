#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The full-text index of a vault: the FTS5 table notes_fts (title with aliases, body,
// tags) keyed through notes_fts_map, and the text rules shared by indexing and search.
namespace vantorel_core::fts {

struct SearchHit {
  std::string note_id;
  double score = 0;  // bm25 with its sign reversed: larger is better
};

// Normalises a text for the index and for queries: CJK runs become overlapping
// character pairs, English stop words are dropped (each leaves its space), every kept
// word is preceded by one space.
std::string preprocess(std::string_view text);

// `preprocess(text)` appended to `out`. Texts joined by white space preprocess to the
// concatenation of their own forms, so a long text can be done a section at a time.
void preprocess_append(std::string& out, std::string_view text);

// A user's search text as an FTS5 query: every remaining word a quoted phrase, joined
// with " OR "; empty when no word is left.
std::string build_match_expression(std::string_view search_text);

// Rebuilds one note's row from its note, chunk, tag and alias rows. False, writing
// nothing, when no live note has this id.
Result<bool> sync_note(const db::Pool& pool, std::string_view note_id);
Result<bool> sync_note(db::Connection& conn, std::string_view note_id);
// The same for a caller that has just written the note's chunks and knows the body
// already: `preprocessed_body` is `preprocess` of the live chunk texts joined with "\n",
// which is then not read back from the database.
Result<bool> sync_note(db::Connection& conn, std::string_view note_id, std::string_view preprocessed_body);

// Replaces the note's row with the given texts (preprocessed here), in one transaction.
Result<void> upsert(const db::Pool& pool, std::string_view note_id, std::string_view title, std::string_view body,
                    std::string_view tags);
Result<void> upsert(db::Connection& conn, std::string_view note_id, std::string_view title, std::string_view body,
                    std::string_view tags);

// Removes the note's row, if any; its number in notes_fts_map stays for a later return.
Result<void> remove(const db::Pool& pool, std::string_view note_id);
Result<void> remove(db::Connection& conn, std::string_view note_id);

// Fills the index for every live note once per database (flag `fts_backfilled`);
// returns the number of notes written, 0 when it had been done.
Result<std::uint32_t> backfill_if_needed(const db::Pool& pool);

// Best-ranked notes of the whole index, at most `limit`, best first. Rows are not
// matched against the notes: a row of a note no longer live is a hit too.
Result<std::vector<SearchHit>> search(const db::Pool& pool, std::string_view search_text, std::uint32_t limit);
Result<std::vector<SearchHit>> search(db::Connection& conn, std::string_view search_text, std::uint32_t limit);
// The same, restricted to the given note ids (sent in statements of at most 900 ids).
Result<std::vector<SearchHit>> search_within(const db::Pool& pool, std::string_view search_text,
                                             std::span<const std::string> note_ids, std::uint32_t limit);
Result<std::vector<SearchHit>> search_within(db::Connection& conn, std::string_view search_text,
                                             std::span<const std::string> note_ids, std::uint32_t limit);

}  // namespace vantorel_core::fts
