// Applying a parsed search-box query to note facts: filters, comparisons, sort and limit
#include <algorithm>
#include <numeric>

#include "vantorel_query/query.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_query {

namespace unicode = vantorel_storage::unicode;
using Kind = QueryFilter::Kind;

namespace {

// Filters, sorts and cuts a list of notes for a parsed query, and can split the free text off a
// query. The filter values are folded once up front; each note is then tested against them, with
// its lowered title and path kept for reuse between filters. Notes that pass are compacted in
// place before the sort and the limit. The matching code lowers only the note's side of path and
// title tests, so it relies on filters that were prepared first.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Tags match when equal after folding ASCII letters only ('tag:Übung' ≠ 'übung').
bool tag_equals(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

bool compare(std::int64_t fact, CmpOp op, std::int64_t value) {
  switch (op) {
    case CmpOp::Gt: return fact > value;
    case CmpOp::Lt: return fact < value;
    case CmpOp::Ge: return fact >= value;
    case CmpOp::Le: return fact <= value;
  }
  return false;
}

// Filters with their values in the form compared: lower-cased texts, folders with "/".
std::vector<QueryFilter> prepare(const std::vector<QueryFilter>& filters) {
  std::vector<QueryFilter> prepared = filters;
  for (QueryFilter& filter : prepared) {
    switch (filter.kind) {
      // The slash ends the match at a folder boundary: "Projects" becomes "projects/", which fits
      // "projects/a.md" and "projects/x/b.md" but not "projects2/a.md".
      case Kind::Folder: filter.text = unicode::to_lower(filter.text) + "/"; break;
      case Kind::Path:
      case Kind::Title:
      case Kind::Text: filter.text = unicode::to_lower(filter.text); break;
      default: break;
    }
  }
  return prepared;
}

// One note's lower-cased path and title, made on first use.
class LoweredFacts {
 public:
  explicit LoweredFacts(const NoteFacts& note) : note_(note) {}
  const std::string& path() {
    if (!path_) path_ = unicode::to_lower(note_.path);
    return *path_;
  }
  const std::string& title() {
    if (!title_) title_ = unicode::to_lower(note_.title);
    return *title_;
  }
  // Empties the cached title while the optional stays set, so a later title() would return the
  // moved-from string. Call it last.
  std::string take_title() {
    title();
    return std::move(*title_);
  }

 private:
  // Lowering happens on demand, so the note must stay in place and unmoved until the last call
  // that may read it.
  const NoteFacts& note_;
  std::optional<std::string> path_;
  std::optional<std::string> title_;
};

bool holds(const QueryFilter& filter, const NoteFacts& note, LoweredFacts& lowered) {
  switch (filter.kind) {
    case Kind::Tag:
      return std::any_of(note.tags.begin(), note.tags.end(),
                         [&](const std::string& tag) { return tag_equals(tag, filter.text); });
    case Kind::Folder: return lowered.path().starts_with(filter.text);
    case Kind::Path: return lowered.path().find(filter.text) != std::string::npos;
    case Kind::Title: return lowered.title().find(filter.text) != std::string::npos;
    case Kind::Text:
      // An empty text holds for any note; testing that first avoids lowering the title.
      return filter.text.empty() || lowered.title().find(filter.text) != std::string::npos ||
             lowered.path().find(filter.text) != std::string::npos;
    case Kind::Created: return compare(note.created, filter.op, filter.value);
    case Kind::Updated: return compare(note.updated, filter.op, filter.value);
    case Kind::Words: return compare(note.words, filter.op, filter.value);
    case Kind::Links: return compare(note.links, filter.op, filter.value);
  }
  return false;
}

std::int64_t numeric_key(const NoteFacts& note, SortField field) {
  switch (field) {
    case SortField::Created: return note.created;
    case SortField::Updated: return note.updated;
    case SortField::Words: return note.words;
    case SortField::Links: return note.links;
    case SortField::Title: break;
  }
  return 0;
}

// Stable, so equal keys keep their input order in both directions. Titles compare
// by their lower-cased forms (`title_keys`, one per note), byte by byte.
void sort_notes(std::vector<NoteFacts>& notes, SortOrder order, const std::vector<std::string>& title_keys) {
  // Sorting positions instead of notes keeps title_keys lined up with them, and each note is moved
  // just once at the end.
  std::vector<std::size_t> index(notes.size());
  std::iota(index.begin(), index.end(), std::size_t{0});
  if (order.field == SortField::Title) {
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
      // Descending swaps the operands rather than negating the result, which would make equal keys
      // compare as less and break the strict ordering the sort requires.
      return order.descending ? title_keys[b] < title_keys[a] : title_keys[a] < title_keys[b];
    });
  } else {
    std::stable_sort(index.begin(), index.end(), [&](std::size_t a, std::size_t b) {
      const std::int64_t ka = numeric_key(notes[a], order.field);
      const std::int64_t kb = numeric_key(notes[b], order.field);
      return order.descending ? kb < ka : ka < kb;
    });
  }
  std::vector<NoteFacts> sorted;
  sorted.reserve(notes.size());
  for (std::size_t i : index) sorted.push_back(std::move(notes[i]));
  notes = std::move(sorted);
}

}  // namespace

std::vector<NoteFacts> Query::apply(std::vector<NoteFacts> notes) const {
  const std::vector<QueryFilter> prepared = prepare(filters);
  const bool title_sort = sort && sort->field == SortField::Title;
  std::vector<std::string> title_keys;
  // Kept notes move to the front in their input order.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < notes.size(); ++i) {
    LoweredFacts lowered(notes[i]);
    // With no filters this is true, so a blank query keeps the whole list.
    const bool keep = std::all_of(prepared.begin(), prepared.end(),
                                  [&](const QueryFilter& filter) { return holds(filter, notes[i], lowered); });
    if (!keep) continue;
    // Must come before the move below, since the title may only now be lowered from notes[i]. Only
    // kept notes add a key, so key k belongs to notes[k] after compaction.
    if (title_sort) title_keys.push_back(lowered.take_title());
    // If notes 0 and 2 pass, note 2 moves into slot 1. The check avoids moving a note onto itself.
    if (kept != i) notes[kept] = std::move(notes[i]);
    ++kept;
  }
  notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(kept), notes.end());
  if (sort) sort_notes(notes, *sort, title_keys);
  // Cutting after the sort keeps the first notes in sorted order. The size test matters because
  // resize would otherwise pad a short list with default notes; a limit of 0 leaves none.
  if (limit && notes.size() > *limit) notes.resize(static_cast<std::size_t>(*limit));
  return notes;
}

std::pair<std::string, Query> Query::partition_text() && {
  std::string free_text;
  bool first = true;
  Query structured;
  structured.sort = sort;
  structured.limit = limit;
  for (QueryFilter& filter : filters) {
    if (filter.kind == Kind::Text) {
      // A flag rather than a test for empty text, so an empty first value still gets its
      // separator: "" and "a" join to " a".
      if (!first) free_text += ' ';
      free_text += filter.text;
      first = false;
    } else {
      structured.filters.push_back(std::move(filter));
    }
  }
  return {std::move(free_text), std::move(structured)};
}

}  // namespace vantorel_query
