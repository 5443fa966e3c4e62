// Keyword search over note titles, paths and bodies with match snippets
#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <cstdint>

#include "query_support.hpp"
#include "escape_like.hpp"
#include "vantorel_core/keyword.hpp"
#include "vantorel_core/path_text.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::keyword {

namespace qs = query_support;
namespace unicode = vantorel_storage::unicode;

namespace {

std::vector<std::string> split_words(std::string_view query) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  std::size_t word_start = 0;
  while (pos < query.size()) {
    const std::size_t at = pos;
    const char32_t cp = unicode::decode_at(query, pos);
    if (unicode::is_white_space(cp)) {
      if (at > word_start) words.emplace_back(query.substr(word_start, at - word_start));
      word_start = pos;
    }
  }
  if (query.size() > word_start) words.emplace_back(query.substr(word_start));
  return words;
}

std::string like_pattern(std::string_view form) { return "%" + escape_like(form) + "%"; }

std::string hit_title(const std::optional<std::string>& title, std::string_view path) {
  return path_text::title_or_file_name(title.value_or(""), path);
}

struct Candidate {
  KeywordHit hit;
  std::int64_t updated_at = 0;
  std::size_t last_word = SIZE_MAX;  // the last word counted in matched_terms
};

// The snippet query chain on one connection; any failing query counts as no row.
std::string snippet_on(db::Connection& conn, std::string_view note_id, std::span<const std::string> words) {
  for (const auto& word : words) {
    for (const auto& form : norm_forms(word)) {
      std::optional<std::string> text;
      const std::string pattern = like_pattern(form);
      auto done = qs::query_rows(
          conn,
          "SELECT ce.text FROM chunks c JOIN chunk_embeddings ce ON ce.content_hash = c.content_hash WHERE c.note_id = "
          "? AND c.deleted_at IS NULL AND ce.text LIKE ? ESCAPE '\\' LIMIT 1",
          [&](db::Statement& stmt) { stmt.bind_all(note_id, pattern); },
          [&](const db::Statement& stmt) {
            if (!text) text = stmt.text(0);
          });
      if (done && text) return excerpt(*text, form);
    }
  }
  std::string preview;
  auto done = qs::query_rows(
      conn, "SELECT content_preview FROM chunks WHERE note_id = ? AND deleted_at IS NULL ORDER BY chunk_idx LIMIT 1",
      [&](db::Statement& stmt) { stmt.bind_all(note_id); },
      [&](const db::Statement& stmt) { preview = stmt.text(0); });
  if (!done) return {};
  return preview;
}

// Whether a live note's title, path or any live chunk text matches the pattern ?1.
constexpr std::string_view kNoteMatches =
    "(n.title LIKE ?1 ESCAPE '\\' OR n.path LIKE ?1 ESCAPE '\\' OR EXISTS (SELECT 1 FROM chunks c JOIN "
    "chunk_embeddings ce ON ce.content_hash = c.content_hash WHERE c.note_id = n.id AND c.deleted_at IS NULL AND "
    "ce.text LIKE ?1 ESCAPE '\\'))";

// A query of one word with one form: every note found counts one match, so the order is
// updated_at alone (newest first, ties in the order the notes table is scanned). The
// live notes are walked in that order, a block at a time, until the page is full: a
// frequent word (a stop word the full-text index drops) is settled within the first
// blocks instead of reading every chunk text of the vault. The walk order needs only
// each note's row number and time, read in one pass over the table (the index of live
// notes would cost a seek per note); the hit's columns are read for the matches alone.
Result<std::vector<Candidate>> single_form_candidates(db::Connection& conn, const std::string& pattern,
                                                      const std::unordered_set<std::string>* scope,
                                                      std::size_t max_hits) {
  struct Listed {
    std::int64_t rowid = 0;
    std::int64_t updated_at = 0;
  };
  std::vector<Listed> notes;
  auto listed = qs::query_rows(
      conn,
      scope ? "SELECT n.rowid, n.updated_at, n.id FROM notes n NOT INDEXED WHERE n.deleted_at IS NULL ORDER BY n.rowid"
            : "SELECT n.rowid, n.updated_at FROM notes n NOT INDEXED WHERE n.deleted_at IS NULL ORDER BY n.rowid",
      [](db::Statement&) {},
      [&](const db::Statement& stmt) {
        // Out-of-scope notes never fill the page.
        if (scope && !scope->contains(std::string(stmt.text_view(2)))) return;
        notes.push_back(Listed{stmt.int64(0), stmt.opt_int64(1).value_or(0)});
      });
  if (!listed) return fail(std::move(listed).error());
  std::stable_sort(notes.begin(), notes.end(),
                   [](const Listed& a, const Listed& b) { return a.updated_at > b.updated_at; });

  constexpr std::size_t kBlock = 256;
  std::vector<Candidate> found;
  std::unordered_map<std::int64_t, Candidate> matched;
  for (std::size_t start = 0; start < notes.size() && found.size() < max_hits; start += kBlock) {
    const std::size_t end = std::min(notes.size(), start + kBlock);
    std::string sql = "SELECT n.rowid, n.id, n.path, n.title FROM notes n WHERE n.rowid IN (";
    for (std::size_t k = start; k < end; ++k) sql.append(k == start ? "?" : ",?").append(std::to_string(k - start + 2));
    sql.append(") AND n.deleted_at IS NULL AND ").append(kNoteMatches);
    matched.clear();
    auto done = qs::query_rows(
        conn, sql,
        [&](db::Statement& stmt) {
          stmt.bind(1, pattern);
          int index = 2;
          for (std::size_t k = start; k < end; ++k) stmt.bind(index++, notes[k].rowid);
        },
        [&](const db::Statement& stmt) {
          Candidate c;
          c.hit.id = stmt.text(1);
          c.hit.path = stmt.text(2);
          c.hit.title = hit_title(stmt.opt_text(3), c.hit.path);
          c.hit.matched_terms = 1;
          matched.emplace(stmt.int64(0), std::move(c));
        });
    if (!done) return fail(std::move(done).error());
    for (std::size_t k = start; k < end && found.size() < max_hits; ++k) {
      auto hit = matched.find(notes[k].rowid);
      if (hit == matched.end()) continue;
      hit->second.updated_at = notes[k].updated_at;
      found.push_back(std::move(hit->second));
    }
  }
  return found;
}

// `scope`, when given, is applied before the cut so that in-scope notes ranked behind
// out-of-scope ones are not lost.
Result<std::vector<std::pair<KeywordHit, std::int64_t>>> search_words(db::Connection& conn, std::string_view query,
                                                                      const std::unordered_set<std::string>* scope,
                                                                      std::size_t max_hits) {
  using Hits = std::vector<std::pair<KeywordHit, std::int64_t>>;
  const auto words = split_words(query);
  if (words.empty()) return Hits{};

  // One statement per word form finds the matching live notes together with the
  // columns of their hits, so no second fetch by id is needed. EXISTS stops at the
  // first matching chunk of a note instead of joining every chunk and de-duplicating.
  std::vector<Candidate> candidates;
  std::unordered_map<std::string, std::size_t> candidate_of;
  auto matched = [&]() -> Result<void> {
    if (words.size() == 1) {
      if (auto forms = norm_forms(words.front()); forms.size() == 1) {
        auto found = single_form_candidates(conn, like_pattern(forms.front()), scope, max_hits);
        if (!found) return fail(std::move(found).error());
        candidates = std::move(*found);
        return {};
      }
    }
    for (std::size_t w = 0; w < words.size(); ++w) {
      for (const auto& form : norm_forms(words[w])) {
        const std::string pattern = like_pattern(form);
        auto done = qs::query_rows(
            conn, std::string("SELECT n.id, n.path, n.title, n.updated_at FROM notes n WHERE n.deleted_at IS NULL AND ")
                      .append(kNoteMatches),
            [&](db::Statement& stmt) { stmt.bind_all(pattern); },
            [&](const db::Statement& stmt) {
              auto [it, inserted] = candidate_of.try_emplace(stmt.text(0), candidates.size());
              if (inserted) {
                Candidate c;
                c.hit.id = it->first;
                c.hit.path = stmt.text(1);
                c.hit.title = hit_title(stmt.opt_text(2), c.hit.path);
                c.updated_at = stmt.opt_int64(3).value_or(0);
                candidates.push_back(std::move(c));
              }
              // A note found through several forms of one word counts once for it.
              Candidate& c = candidates[it->second];
              if (c.last_word != w) {
                c.last_word = w;
                ++c.hit.matched_terms;
              }
            });
        if (!done) return done;
      }
    }
    return {};
  }();
  if (!matched) return fail(std::move(matched).error());

  std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
    if (a.hit.matched_terms != b.hit.matched_terms) return a.hit.matched_terms > b.hit.matched_terms;
    return a.updated_at > b.updated_at;
  });
  if (scope) std::erase_if(candidates, [&](const Candidate& c) { return !scope->contains(c.hit.id); });
  if (candidates.size() > max_hits) candidates.resize(max_hits);

  // Snippets only for the hits that are returned: they do not take part in the order.
  Hits hits;
  hits.reserve(candidates.size());
  for (auto& c : candidates) {
    c.hit.snippet = snippet_on(conn, c.hit.id, words);
    hits.emplace_back(std::move(c.hit), c.updated_at);
  }
  return hits;
}

}  // namespace

Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search(db::Connection& conn, std::string_view query,
                                                                        std::size_t max_hits) {
  return search_words(conn, query, nullptr, max_hits);
}

Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search_within(
    db::Connection& conn, std::string_view query, const std::unordered_set<std::string>& scope, std::size_t max_hits) {
  return search_words(conn, query, &scope, max_hits);
}

Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search(const db::Pool& pool, std::string_view query,
                                                                        std::size_t max_hits) {
  if (split_words(query).empty()) return std::vector<std::pair<KeywordHit, std::int64_t>>{};
  return db::with_connection(pool, [&](db::Connection& conn) { return search_words(conn, query, nullptr, max_hits); });
}

Result<std::vector<std::pair<KeywordHit, std::int64_t>>> keyword_search_within(
    const db::Pool& pool, std::string_view query, const std::unordered_set<std::string>& scope, std::size_t max_hits) {
  if (split_words(query).empty()) return std::vector<std::pair<KeywordHit, std::int64_t>>{};
  return db::with_connection(pool, [&](db::Connection& conn) { return search_words(conn, query, &scope, max_hits); });
}

Result<std::unordered_map<std::string, std::string>> first_chunk_previews(db::Connection& conn,
                                                                         std::span<const std::string> note_ids) {
  std::unordered_map<std::string, std::string> previews;
  auto done = qs::for_each_id_batch(note_ids, [&](std::span<const std::string> batch) {
    return qs::query_rows(
        conn,
        "SELECT note_id, content_preview, MIN(chunk_idx) FROM chunks WHERE note_id IN (" +
            qs::placeholders(batch.size()) + ") AND deleted_at IS NULL GROUP BY note_id",
        [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); },
        [&](const db::Statement& stmt) { previews.insert_or_assign(stmt.text(0), stmt.opt_text(1).value_or("")); });
  });
  if (!done) return fail(std::move(done).error());
  return previews;
}

std::string note_snippet(const db::Pool& pool, std::string_view note_id, std::span<const std::string> words) {
  auto lease = pool.acquire();
  if (!lease) return {};
  return snippet_on(**lease, note_id, words);
}

}  // namespace vantorel_core::keyword

