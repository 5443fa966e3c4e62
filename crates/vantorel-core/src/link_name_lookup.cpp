// Indexed look-ups for a few link names, rule for rule those of the full pass: path, stem
// (later row wins), file name (shortest path, then smallest), front-matter id (later row
// wins), lower-case title (first row wins), alias (first row of the alias index).
#include "link_name_lookup.hpp"

#include <tuple>
#include <unordered_set>
#include <vector>

#include "link_names.hpp"
#include "query_support.hpp"

namespace vantorel_core::indexer::link_name_lookup {

namespace {

namespace qs = query_support;

using Found = std::unordered_map<std::string_view, std::string>;

// The first id a single-row query returns, if any.
template <class... A>
Result<std::optional<std::string>> first_id(db::Connection& conn, std::string_view sql, const A&... args) {
  auto ids = qs::text_column(conn, sql, args...);
  if (!ids) return fail(std::move(ids).error());
  if (ids->empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(ids->front()));
}

// Step by step, each with the names the earlier steps left open.
class Lookup {
 public:
  Lookup(db::Connection& conn, std::span<const std::string_view> names) : conn_(conn), open_(names.begin(), names.end()) {}

  // Runs `query(name)` for every open name and closes those it answers.
  template <class Q>
  Result<void> each(Q&& query) {
    std::vector<std::string_view> still_open;
    for (const auto name : open_) {
      auto id = query(name);
      if (!id) return fail(std::move(id).error());
      if (*id) {
        found_.emplace(name, std::move(**id));
      } else {
        still_open.push_back(name);
      }
    }
    open_ = std::move(still_open);
    return {};
  }

  // File names: one pass over the live paths (the path index alone) for every open name.
  // A name with "/" never matches a file name.
  Result<void> file_names() {
    std::unordered_map<std::string_view, std::tuple<std::size_t, std::string, std::int64_t>> best;
    for (const auto name : open_) {
      if (name.find('/') == std::string_view::npos) best.emplace(name, std::tuple<std::size_t, std::string, std::int64_t>{});
    }
    if (best.empty()) return {};
    auto scanned = qs::query_rows(
        conn_, "SELECT rowid, path FROM notes INDEXED BY idx_notes_path_alive WHERE deleted_at IS NULL",
        [](db::Statement&) {},
        [&](const db::Statement& stmt) {
          const std::string_view path = stmt.text_view(1);
          const auto stem = link_names::stem_of(path);
          if (!stem) return;
          auto it = best.find(link_names::after_last_slash(*stem));
          if (it == best.end()) return;
          auto& [size, best_path, rowid] = it->second;
          if (best_path.empty() || std::make_tuple(path.size(), path) < std::make_tuple(size, std::string_view(best_path))) {
            it->second = {path.size(), std::string(path), stmt.int64(0)};
          }
        });
    if (!scanned) return scanned;
    return each([&](std::string_view name) -> Result<std::optional<std::string>> {
      auto it = best.find(name);
      if (it == best.end() || std::get<1>(it->second).empty()) return std::optional<std::string>();
      return first_id(conn_, "SELECT id FROM notes WHERE rowid = ?", std::get<2>(it->second));
    });
  }

  // Titles: one pass over the live notes, in the full pass's row order, for every open name.
  Result<void> titles(const std::unordered_map<std::string_view, const std::string*>& lower_of) {
    if (open_.empty()) return {};
    std::unordered_set<std::string_view> wanted_lower;
    for (const auto name : open_) wanted_lower.insert(*lower_of.at(name));
    std::unordered_map<std::string_view, std::string> by_lower;
    std::string lower_title;
    auto scanned = qs::query_rows(
        conn_, "SELECT id, title FROM notes WHERE deleted_at IS NULL", [](db::Statement&) {},
        [&](const db::Statement& stmt) {
          const std::string_view title = stmt.text_view(1);
          if (title.empty()) return;
          link_names::lower_title_into(lower_title, title);
          if (auto it = wanted_lower.find(lower_title); it != wanted_lower.end()) {
            by_lower.try_emplace(*it, stmt.text(0));
          }
        });
    if (!scanned) return scanned;
    return each([&](std::string_view name) -> Result<std::optional<std::string>> {
      auto it = by_lower.find(*lower_of.at(name));
      if (it == by_lower.end()) return std::optional<std::string>();
      return std::optional<std::string>(it->second);
    });
  }

  bool done() const { return open_.empty(); }
  Found take() { return std::move(found_); }

 private:
  db::Connection& conn_;
  std::vector<std::string_view> open_;
  Found found_;
};

}  // namespace

Result<Found> resolve_names(db::Connection& conn, std::span<const std::string_view> names,
                            const std::unordered_map<std::string_view, const std::string*>& lower_of) {
  Lookup lookup(conn, names);
  auto steps = [&]() -> Result<void> {
    if (auto done = lookup.each([&](std::string_view name) {
          return first_id(conn, "SELECT id FROM notes WHERE path = ? AND deleted_at IS NULL", name);
        });
        !done) {
      return done;
    }
    // Rows in the order the full pass reads them (by rowid): the last one wins.
    if (auto done = lookup.each([&](std::string_view name) {
          return first_id(conn,
                          "SELECT id FROM notes WHERE (path = ?1 || '.md' OR path = ?1 || '.markdown') AND "
                          "deleted_at IS NULL ORDER BY rowid DESC LIMIT 1",
                          name);
        });
        !done) {
      return done;
    }
    if (auto done = lookup.file_names(); !done) return done;
    if (auto done = lookup.each([&](std::string_view name) {
          return first_id(conn,
                          "SELECT id FROM notes WHERE frontmatter_id = ? AND deleted_at IS NULL ORDER BY rowid DESC "
                          "LIMIT 1",
                          name);
        });
        !done) {
      return done;
    }
    if (auto done = lookup.titles(lower_of); !done) return done;
    // The full pass reads the aliases through their primary key (note id first).
    return lookup.each([&](std::string_view name) {
      return first_id(conn, "SELECT note_id FROM note_aliases WHERE alias_lc = ? ORDER BY note_id LIMIT 1",
                      *lower_of.at(name));
    });
  };
  if (auto done = steps(); !done) return fail(std::move(done).error());
  return lookup.take();
}

}  // namespace vantorel_core::indexer::link_name_lookup
