#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "vantorel_core/error.hpp"
#include "vantorel_core/sqlite.hpp"

// Small helpers shared by the read queries of the note store, graph, locks, keyword
// search and embedding store.
namespace vantorel_core::query_support {

// SQLite refuses statements with more bound parameters than its limit (32,766 in
// current builds, 999 in older ones); statements that bind one parameter per id
// take at most this many.
inline constexpr std::size_t kIdsPerStatement = 900;

// "?,?,?" with `count` placeholders.
inline std::string placeholders(std::size_t count) {
  std::string out;
  out.reserve(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    out.push_back('?');
  }
  return out;
}

// The ids without repeats, first occurrence first.
inline std::vector<std::string> unique_in_order(std::span<const std::string> ids) {
  std::vector<std::string> out;
  out.reserve(ids.size());
  std::unordered_set<std::string_view> seen;
  seen.reserve(ids.size());
  for (const auto& id : ids) {
    if (seen.insert(id).second) out.push_back(id);
  }
  return out;
}

// Calls body(slice) for consecutive slices of at most kIdsPerStatement ids; stops at
// the first failure.
template <class F>
Result<void> for_each_id_batch(std::span<const std::string> ids, F&& body) {
  for (std::size_t start = 0; start < ids.size(); start += kIdsPerStatement) {
    const std::size_t count = std::min(kIdsPerStatement, ids.size() - start);
    if (auto done = body(ids.subspan(start, count)); !done) return done;
  }
  return {};
}

// Binds the ids to parameters first_index, first_index + 1, ...
inline void bind_ids(db::Statement& stmt, std::span<const std::string> ids, int first_index = 1) {
  int index = first_index;
  for (const auto& id : ids) stmt.bind(index++, std::string_view(id));
}

// Steps through every row, calling on_row(stmt) for each.
template <class F>
Result<void> each_row(db::Statement& stmt, F&& on_row) {
  for (;;) {
    auto row = stmt.step();
    if (!row) return fail(std::move(row).error());
    if (!*row) return {};
    on_row(stmt);
  }
}

// Prepares the statement, lets bind(stmt) bind it and calls on_row(stmt) per row.
template <class B, class F>
Result<void> query_rows(db::Connection& conn, std::string_view sql, B&& bind, F&& on_row) {
  auto stmt = conn.prepare(sql);
  if (!stmt) return fail(std::move(stmt).error());
  bind(*stmt);
  return each_row(*stmt, std::forward<F>(on_row));
}

// The first column of every row as text, the arguments bound to parameters 1..n.
template <class... A>
Result<std::vector<std::string>> text_column(db::Connection& conn, std::string_view sql, const A&... args) {
  std::vector<std::string> values;
  auto done = query_rows(
      conn, sql, [&](db::Statement& stmt) { stmt.bind_all(args...); },
      [&](const db::Statement& stmt) { values.push_back(stmt.text(0)); });
  if (!done) return fail(std::move(done).error());
  return values;
}

}  // namespace vantorel_core::query_support
