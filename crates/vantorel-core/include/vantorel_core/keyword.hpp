#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The plain keyword search: query words matched as case-insensitive substrings of note
// titles, paths and chunk texts, notes ranked by the number of words they match.
namespace vantorel_core::keyword {

struct KeywordHit {
  std::string id;
  std::string path;
  // The stored title; when empty, the file name with a trailing lower-case ".md" cut.
  std::string title;
  std::string snippet;
  std::uint32_t matched_terms = 0;
  bool operator==(const KeywordHit&) const = default;
};

// The forms a word is looked for in: NFC first, then NFD when it differs. No case
// folding or trimming.
std::vector<std::string> norm_forms(std::string_view word);

// A snippet of about 40 bytes either side of the first case-insensitive occurrence of
// `word` (or of the start of the text when there is none), cut at character
// boundaries, line feeds as spaces, trimmed, with "…" where text was cut off.
std::string excerpt(std::string_view text, std::string_view word);

// Notes matching any word of the query, most words matched first, then most recently
// updated; each hit paired with its updated_at (ms, NULL as 0). At most max_hits.
Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search(const db::Pool& pool, std::string_view query,
                                                                        std::size_t max_hits);
Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search(db::Connection& conn, std::string_view query,
                                                                        std::size_t max_hits);

// The same among the notes of `scope` only; notes outside it never take a place
// within max_hits.
Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search_within(
    const db::Pool& pool, std::string_view query, const std::unordered_set<std::string>& scope, std::size_t max_hits);
Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search_within(
    db::Connection& conn, std::string_view query, const std::unordered_set<std::string>& scope, std::size_t max_hits);

// The preview of each note's first live chunk, for those of the ids that have a live
// chunk (a NULL preview reads as empty); one statement per 900 ids.
Result<std::unordered_map<std::string, std::string>> first_chunk_previews(db::Connection& conn,
                                                                         std::span<const std::string> note_ids);

// The snippet shown for a note: an excerpt of its first chunk that contains a word
// (words and forms in order), else the preview of its first chunk. Never fails: a
// failing query counts as no row.
std::string note_snippet(const db::Pool& pool, std::string_view note_id, std::span<const std::string> words);

}  // namespace vantorel_core::keyword
