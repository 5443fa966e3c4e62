// Indexer step: resolving wikilink targets to note ids and storing the note's links
#include <algorithm>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "link_name_lookup.hpp"
#include "link_names.hpp"
#include "query_support.hpp"
#include "escape_like.hpp"
#include "vantorel_core/indexer_links.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_core::indexer {

namespace {

namespace unicode = vantorel_storage::unicode;

struct UnresolvedLink {
  std::string source_id;
  std::string target_text;
  std::string link_type;
  std::int64_t rowid = 0;  // where the row is, so that its update needs no key search
};

using link_names::after_last_slash;
using link_names::stem_of;

Result<std::optional<std::string>> first_id(db::Connection& conn, std::string_view sql,
                                            std::initializer_list<std::string_view> params) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt).error());
  int index = 0;
  for (auto p : params) stmt->bind(++index, p);
  auto row = stmt->step();
  if (!row) return fail(std::move(row).error());
  if (!*row) return std::optional<std::string>();
  return std::optional<std::string>(stmt->text(0));
}

// Found by its row number, which spares a search of the key index; the key columns
// are still compared, so a row that changed since it was read is left alone.
Result<void> set_target(db::Connection& conn, std::string_view target_id, const UnresolvedLink& link) {
  return conn.execute(
      "UPDATE links SET target_id = ? WHERE rowid = ? AND source_id = ? AND target_text = ? AND link_type = ?",
      target_id, link.rowid, link.source_id, link.target_text, link.link_type);
}

Result<std::vector<UnresolvedLink>> read_links(db::Statement& stmt, std::optional<std::string_view> source_id) {
  std::vector<UnresolvedLink> links;
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail(std::move(row).error());
    if (!*row) break;
    if (source_id) {
      links.push_back(UnresolvedLink{std::string(*source_id), stmt.text(0), stmt.text(1), stmt.int64(2)});
    } else {
      links.push_back(UnresolvedLink{stmt.text(0), stmt.text(1), stmt.text(2), stmt.int64(3)});
    }
  }
  return links;
}

// Whether a link's text names a note by `name`: the name itself, or the name followed by
// a "#" heading or "^" block suffix; ASCII letters compare without regard to case, as
// SQLite's NOCASE and LIKE do.
bool names_note(std::string_view text, std::string_view name) {
  if (text.size() < name.size()) return false;
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (fold(text[i]) != fold(name[i])) return false;
  }
  return text.size() == name.size() || text[name.size()] == '#' || text[name.size()] == '^';
}

// Which way resolve_listed reads the notes: the full pass always builds its tables; the
// passes around one note look a few names up through the indexes instead.
enum class Reading { Tables, LookupsWhenFew };

Result<void> resolve_listed(db::Connection& conn, const std::vector<UnresolvedLink>& links,
                            Reading reading = Reading::Tables);

}  // namespace

Result<void> insert_links_and_tags(db::Connection& conn, std::string_view note_id, const parser::ParsedNote& note) {
  for (const auto& link : note.links) {
    if (auto done = conn.execute(
            "INSERT OR IGNORE INTO links (source_id, target_id, target_text, link_type) VALUES (?, NULL, ?, ?)", note_id,
            link.target_text, link.is_embed ? "embed" : "wikilink");
        !done) {
      return done;
    }
  }
  for (const auto& tag : note.tags) {
    if (auto done = conn.execute("INSERT OR IGNORE INTO tags (note_id, tag) VALUES (?, ?)", note_id, tag); !done) {
      return done;
    }
  }
  if (auto done = conn.execute("DELETE FROM note_aliases WHERE note_id = ?", note_id); !done) return done;
  for (const auto& alias : note.aliases) {
    if (auto done = conn.execute("INSERT OR IGNORE INTO note_aliases (note_id, alias, alias_lc) VALUES (?, ?, ?)",
                                 note_id, alias, unicode::to_lower(alias));
        !done) {
      return done;
    }
  }
  if (auto done = conn.execute("DELETE FROM note_blocks WHERE note_id = ?", note_id); !done) return done;
  for (const auto& block : note.blocks) {
    if (auto done = conn.execute("INSERT OR IGNORE INTO note_blocks (note_id, block_id, byte_offset) VALUES (?, ?, ?)",
                                 note_id, block.block_id, static_cast<std::int64_t>(block.byte_offset));
        !done) {
      return done;
    }
  }
  return {};
}

Result<void> insert_links_and_tags(const db::Pool& pool, std::string_view note_id, const parser::ParsedNote& note) {
  return db::with_connection(pool, [&](db::Connection& conn) { return insert_links_and_tags(conn, note_id, note); });
}

std::string_view link_name(std::string_view target_text) {
  const auto cut = target_text.find_first_of("#^");
  return unicode::trim(cut == std::string_view::npos ? target_text : target_text.substr(0, cut));
}

Result<std::optional<std::string>> resolve_one_target(db::Connection& conn, std::string_view target_text) {
  const std::string_view name = link_name(target_text);
  if (name.empty()) return std::optional<std::string>();

  auto exact = first_id(conn, "SELECT id FROM notes WHERE path = ? AND deleted_at IS NULL", {name});
  if (!exact || *exact) return exact;

  auto without_ext = first_id(
      conn, "SELECT id FROM notes WHERE (path = ? || '.md' OR path = ? || '.markdown') AND deleted_at IS NULL",
      {name, name});
  if (!without_ext || *without_ext) return without_ext;

  const std::string escaped = escape_like(name);
  auto file_name = first_id(conn,
                            "SELECT id FROM notes WHERE deleted_at IS NULL AND (path LIKE '%/' || ? || '.md' ESCAPE '\\' "
                            "OR path = ? || '.md' OR path LIKE '%/' || ? || '.markdown' ESCAPE '\\' OR path = ? || "
                            "'.markdown') ORDER BY length(path), path LIMIT 1",
                            {escaped, name, escaped, name});
  if (!file_name || *file_name) return file_name;

  auto fmid = first_id(conn, "SELECT id FROM notes WHERE frontmatter_id = ? AND deleted_at IS NULL", {name});
  if (!fmid || *fmid) return fmid;

  const std::string lower = unicode::to_lower(name);
  auto title = first_id(conn, "SELECT id FROM notes WHERE lower(title) = ? AND deleted_at IS NULL ORDER BY id LIMIT 1",
                        {lower});
  if (!title || *title) return title;

  return first_id(conn, "SELECT note_id FROM note_aliases WHERE alias_lc = ? LIMIT 1", {lower});
}

Result<std::optional<std::string>> resolve_one_target(const db::Pool& pool, std::string_view target_text) {
  return db::with_connection(pool, [&](db::Connection& conn) { return resolve_one_target(conn, target_text); });
}

namespace {

// Stores target_of(name) for each listed link that has one. All updates of one pass commit
// together: one commit instead of one per link.
template <class TargetOf>
Result<void> store_targets(db::Connection& conn, const std::vector<UnresolvedLink>& links,
                           const std::vector<std::string_view>& names, TargetOf&& target_of) {
  auto tx = db::Transaction::begin(conn);
  if (!tx) return fail(std::move(tx).error());
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (names[i].empty()) continue;
    const std::string* target = target_of(names[i]);
    if (!target) continue;
    if (auto done = set_target(conn, *target, links[i]); !done) return done;
  }
  return tx->commit();
}

// Resolves the listed links by the full lookup order and stores the targets found, with
// one pass over the live notes and one over the aliases however many links there are.
// The links' names come first: only those can ever be looked up, so the tables below
// keep just the rows whose key is one of them. Each table's rule (first row wins, later
// row wins, shortest path wins) works per key, so leaving the other keys out changes no
// answer. Around one note, a few names are looked up through the indexes instead
// (link_name_lookup), with the same rules.
Result<void> resolve_listed(db::Connection& conn, const std::vector<UnresolvedLink>& links, Reading reading) {
  if (links.empty()) return {};

  // Views into `links`, which no longer changes.
  std::vector<std::string_view> names;
  names.reserve(links.size());
  std::unordered_set<std::string_view> wanted;
  wanted.reserve(links.size());
  for (const auto& link : links) {
    names.push_back(link_name(link.target_text));
    if (!names.back().empty()) wanted.insert(names.back());
  }
  if (wanted.empty()) return {};
  std::vector<std::string> lowered_names;
  lowered_names.reserve(wanted.size());
  std::unordered_map<std::string_view, const std::string*> lower_of;
  lower_of.reserve(wanted.size());
  for (const auto name : wanted) {
    lowered_names.push_back(unicode::to_lower(name));
    lower_of.emplace(name, &lowered_names.back());
  }
  if (reading == Reading::LookupsWhenFew && wanted.size() <= link_name_lookup::kMostNames) {
    const std::vector<std::string_view> distinct(wanted.begin(), wanted.end());
    auto found = link_name_lookup::resolve_names(conn, distinct, lower_of);
    if (!found) return fail(std::move(found).error());
    return store_targets(conn, links, names, [&](std::string_view name) -> const std::string* {
      auto it = found->find(name);
      return it == found->end() ? nullptr : &it->second;
    });
  }
  const std::unordered_set<std::string_view> wanted_lower(lowered_names.begin(), lowered_names.end());

  using Table = std::unordered_map<std::string_view, std::string>;
  Table by_path, by_stem, by_fmid, by_title, by_alias;
  // File name -> (path, id) of the note with the shortest path, then the smallest.
  std::unordered_map<std::string_view, std::pair<std::string, std::string>> by_file_name;
  {
    auto stmt = conn.prepare("SELECT id, path, frontmatter_id, title FROM notes WHERE deleted_at IS NULL");
    if (!stmt) return fail(std::move(stmt).error());
    std::string lower_title;
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      const std::string_view id = stmt->text_view(0);
      const std::string_view path = stmt->text_view(1);
      if (auto stem = stem_of(path)) {
        if (auto key = wanted.find(*stem); key != wanted.end()) by_stem.insert_or_assign(*key, std::string(id));
        if (auto key = wanted.find(after_last_slash(*stem)); key != wanted.end()) {
          auto [it, fresh] = by_file_name.try_emplace(*key, path, id);
          if (!fresh) {
            const auto& [best_path, best_id] = it->second;
            if (std::make_tuple(path.size(), path) < std::make_tuple(best_path.size(), std::string_view(best_path))) {
              it->second = {std::string(path), std::string(id)};
            }
          }
        }
      }
      if (!stmt->is_null(2)) {
        if (auto key = wanted.find(stmt->text_view(2)); key != wanted.end()) by_fmid.insert_or_assign(*key, std::string(id));
      }
      if (const std::string_view title = stmt->text_view(3); !title.empty()) {
        link_names::lower_title_into(lower_title, title);
        if (auto key = wanted_lower.find(lower_title); key != wanted_lower.end()) by_title.try_emplace(*key, id);
      }
      if (auto key = wanted.find(path); key != wanted.end()) by_path.try_emplace(*key, id);
    }
  }
  {
    auto stmt = conn.prepare("SELECT note_id, alias_lc FROM note_aliases");
    if (!stmt) return fail(std::move(stmt).error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      if (auto key = wanted_lower.find(stmt->text_view(1)); key != wanted_lower.end()) {
        by_alias.try_emplace(*key, stmt->text_view(0));
      }
    }
  }

  auto lookup = [](const Table& table, std::string_view key) -> const std::string* {
    auto it = table.find(key);
    return it == table.end() ? nullptr : &it->second;
  };
  return store_targets(conn, links, names, [&](std::string_view name) {
    const std::string* target = lookup(by_path, name);
    if (!target) target = lookup(by_stem, name);
    if (!target) {
      auto it = by_file_name.find(name);
      if (it != by_file_name.end()) target = &it->second.second;
    }
    if (!target) target = lookup(by_fmid, name);
    if (!target) {
      const std::string& lower = *lower_of.at(name);
      target = lookup(by_title, lower);
      if (!target) target = lookup(by_alias, lower);
    }
    return target;
  });
}

}  // namespace

Result<void> resolve_link_targets(db::Connection& conn) {
  std::vector<UnresolvedLink> links;
  {
    auto stmt = conn.prepare("SELECT source_id, target_text, link_type, rowid FROM links WHERE target_id IS NULL");
    if (!stmt) return fail(std::move(stmt).error());
    auto read = read_links(*stmt, std::nullopt);
    if (!read) return fail(std::move(read).error());
    links = std::move(*read);
  }
  return resolve_listed(conn, links);
}

Result<void> resolve_link_targets(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) { return resolve_link_targets(conn); });
}

Result<void> resolve_link_targets_for_note(db::Connection& conn, std::string_view note_id, std::string_view rel_path) {
  // 1. The note's own links.
  {
    std::vector<UnresolvedLink> own;
    {
      auto stmt = conn.prepare("SELECT target_text, link_type, rowid FROM links WHERE source_id = ? AND target_id IS NULL");
      if (!stmt) return fail(std::move(stmt).error());
      stmt->bind_all(note_id);
      auto read = read_links(*stmt, note_id);
      if (!read) return fail(std::move(read).error());
      own = std::move(*read);
    }
    if (auto done = resolve_listed(conn, own, Reading::LookupsWhenFew); !done) return done;
  }

  // 2. Every name by which other notes may name this one.
  std::vector<std::string> names{std::string(rel_path)};
  if (auto stem = stem_of(rel_path)) {
    names.emplace_back(*stem);
    names.emplace_back(after_last_slash(*stem));
  }
  {
    auto stmt = conn.prepare("SELECT frontmatter_id, title FROM notes WHERE id = ?");
    if (!stmt) return fail(std::move(stmt).error());
    stmt->bind_all(note_id);
    auto row = stmt->step();
    if (!row) return fail(std::move(row).error());
    if (*row) {
      if (!stmt->is_null(0)) names.push_back(stmt->text(0));
      if (!stmt->is_null(1) && !stmt->text_view(1).empty()) names.push_back(stmt->text(1));
    }
  }
  auto aliases = query_support::text_column(conn, "SELECT alias_lc FROM note_aliases WHERE note_id = ?", note_id);
  if (!aliases) return fail(std::move(aliases).error());
  names.insert(names.end(), std::make_move_iterator(aliases->begin()), std::make_move_iterator(aliases->end()));
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());

  // 3-4. Unresolved links anywhere that may name it, each resolved by the full order.
  // One pass over the unresolved links serves every name.
  std::vector<UnresolvedLink> candidates;
  {
    auto stmt = conn.prepare("SELECT source_id, target_text, link_type, rowid FROM links WHERE target_id IS NULL");
    if (!stmt) return fail(std::move(stmt).error());
    for (;;) {
      auto row = stmt->step();
      if (!row) return fail(std::move(row).error());
      if (!*row) break;
      const std::string_view text = stmt->text_view(1);
      const auto named = [&](const std::string& name) { return names_note(text, name); };
      if (std::any_of(names.begin(), names.end(), named)) {
        candidates.push_back(UnresolvedLink{stmt->text(0), std::string(text), stmt->text(2), stmt->int64(3)});
      }
    }
  }
  return resolve_listed(conn, candidates, Reading::LookupsWhenFew);
}

Result<void> resolve_link_targets_for_note(const db::Pool& pool, std::string_view note_id, std::string_view rel_path) {
  return db::with_connection(pool,
                             [&](db::Connection& conn) { return resolve_link_targets_for_note(conn, note_id, rel_path); });
}

}  // namespace vantorel_core::indexer
