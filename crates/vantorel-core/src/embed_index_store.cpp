// Reads of the embedding store: fingerprint, all vectors, pending count and the search threshold
#include <charconv>
#include <cmath>

#include "query_support.hpp"
#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/embed_index.hpp"

namespace vantorel_core::embed_index {

namespace qs = query_support;

namespace {

// Expects SQL that yields one row with an integer in its first column; the count stays 0 if no row
// comes back.
Result<std::int64_t> single_count(const db::Pool& pool, std::string_view sql) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::int64_t> {
    std::int64_t count = 0;
    auto done = qs::query_rows(
        conn, sql, [](db::Statement&) {}, [&](const db::Statement& stmt) { count = stmt.int64(0); });
    if (!done) return fail(std::move(done).error());
    return count;
  });
}

// A decimal number with nothing around it ("0.35", "+1", ".5", "1e-1"); NaN and
// infinities parse too and are refused by the range check of the caller.
std::optional<float> parse_float(std::string_view text) {
  // std::from_chars accepts a minus but no plus, so one leading plus is removed by hand. "+-1" and
  // "++1" keep theirs and therefore fail to parse, as does a lone "+".
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  float value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The parse must have used up the whole text: "0.35x" stops at the "x" and gives none, as do an
  // empty text and a number too large for a float.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

// MAX over no rows is NULL, so an empty store gives 0 for both numbers. Storing a vector writes
// the current time to updated_at, so replacing one can show here even though the count stays the
// same.
Result<Fingerprint> active_fingerprint(db::Connection& conn) {
  Fingerprint fp;
  auto done = qs::query_rows(
      conn, "SELECT COUNT(*), MAX(updated_at) FROM chunk_embeddings WHERE status = 'active'", [](db::Statement&) {},
      [&](const db::Statement& stmt) { fp = Fingerprint{stmt.int64(0), stmt.opt_int64(1).value_or(0)}; });
  if (!done) return fail(std::move(done).error());
  return fp;
}

Result<Fingerprint> active_fingerprint(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) { return active_fingerprint(conn); });
}

// EXISTS instead of a join gives one entry per embedding row, however many live chunks share its
// hash. Vectors are returned at whatever length they were stored, so lengths may differ within the
// list.
Result<std::vector<KeyedVector>> all_vectors(db::Connection& conn) {
  std::vector<KeyedVector> vectors;
  auto done = qs::query_rows(
      conn,
      "SELECT e.content_hash, e.vec FROM chunk_embeddings e WHERE e.status = 'active' AND e.vec IS NOT NULL AND "
      "EXISTS (SELECT 1 FROM chunks c WHERE c.content_hash = e.content_hash AND c.deleted_at IS NULL)",
      [](db::Statement&) {},
      [&](const db::Statement& stmt) { vectors.emplace_back(stmt.text(0), bytes_to_vec(stmt.blob(1))); });
  if (!done) return fail(std::move(done).error());
  return vectors;
}

Result<std::vector<KeyedVector>> all_vectors(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) { return all_vectors(conn); });
}

// No error reaches the caller: if the pool gives no connection, the default threshold is used.
float semantic_threshold(const db::Pool& pool) {
  auto lease = pool.acquire();
  return lease ? semantic_threshold(**lease) : kDefaultSemanticThreshold;
}

// A read error, a missing setting, unreadable text and a value outside 0 to 1 all fall back to the
// default. Both ends are allowed: "1" is used as it is, "1.5" is not.
float semantic_threshold(db::Connection& conn) {
  auto value = db::app_meta::get(conn, db::app_meta::kSemanticThreshold);
  if (!value || !value->has_value()) return kDefaultSemanticThreshold;
  const auto number = parse_float(**value);
  // NaN needs its own test, because both range comparisons are false for it and would let it
  // through.
  if (!number || std::isnan(*number) || *number < 0.0f || *number > 1.0f) return kDefaultSemanticThreshold;
  return *number;
}

Result<std::int64_t> pending_count(const db::Pool& pool) {
  return single_count(pool, "SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'pending'");
}

Result<std::int64_t> active_count(const db::Pool& pool) {
  return single_count(pool, "SELECT COUNT(*) FROM chunk_embeddings WHERE status = 'active'");
}

// Deletes embeddings whatever their status, pending and failed ones included, once no live chunk
// has their hash. A hash shared by several chunks stays as long as one of them is live.
Result<std::uint64_t> gc_orphans(const db::Pool& pool) {
  return db::with_connection(pool, [&](db::Connection& conn) -> Result<std::uint64_t> {
    auto done = conn.execute(
        "DELETE FROM chunk_embeddings WHERE NOT EXISTS (SELECT 1 FROM chunks c WHERE c.content_hash = "
        "chunk_embeddings.content_hash AND c.deleted_at IS NULL)");
    if (!done) return fail(std::move(done).error());
    // Must be read on this connection directly after the DELETE, since a later write would replace
    // the number.
    return static_cast<std::uint64_t>(conn.changes());
  });
}

}  // namespace vantorel_core::embed_index
