// The chunk reads of the semantic searches: the live chunks behind matched vectors, and
// the section texts shown for them.
#include <algorithm>

#include "query_support.hpp"
#include "vantorel_core/embed_index.hpp"

namespace vantorel_core::embed_index {

namespace qs = query_support;

namespace {

// 400 pairs bind 1,200 values, well inside SQLite's limit on parameters.
constexpr std::size_t kPairsPerStatement = 400;

std::string section_text(const std::string& heading_path, const std::vector<std::string>& texts) {
  std::string out;
  if (heading_path.empty()) {
    for (std::size_t i = 0; i < texts.size(); ++i) {
      if (i > 0) out += "\n\n";
      out += texts[i];
    }
    return out;
  }
  // Every chunk text repeats its heading path; the section shows it once.
  const std::string lead = heading_path + "\n\n";
  out = lead;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (i > 0) out += "\n\n";
    std::string_view text = texts[i];
    if (text.starts_with(lead)) text.remove_prefix(lead.size());
    out += text;
  }
  return out;
}

}  // namespace

Result<std::vector<ChunkOfHash>> chunks_with_hashes(db::Connection& conn, std::span<const std::string> hashes) {
  std::vector<ChunkOfHash> chunks;
  auto done = qs::for_each_id_batch(hashes, [&](std::span<const std::string> batch) {
    return qs::query_rows(
        conn,
        "SELECT content_hash, note_id, content_preview, heading_path FROM chunks WHERE content_hash IN (" +
            qs::placeholders(batch.size()) + ") AND deleted_at IS NULL",
        [&](db::Statement& stmt) { qs::bind_ids(stmt, batch); },
        [&](const db::Statement& stmt) {
          chunks.push_back(ChunkOfHash{stmt.text(0), stmt.text(1), stmt.opt_text(2).value_or(""),
                                       stmt.opt_text(3).value_or("")});
        });
  });
  if (!done) return fail(std::move(done).error());
  return chunks;
}

Result<std::vector<ChunkOfHash>> chunks_with_hashes(const db::Pool& pool, std::span<const std::string> hashes) {
  if (hashes.empty()) return std::vector<ChunkOfHash>{};
  return db::with_connection(pool, [&](db::Connection& conn) { return chunks_with_hashes(conn, hashes); });
}

Result<std::map<SectionKey, std::string>> section_texts(db::Connection& conn, std::span<const SectionKey> pairs) {
  std::map<SectionKey, std::vector<std::string>> texts;
  for (std::size_t start = 0; start < pairs.size(); start += kPairsPerStatement) {
    const std::size_t count = std::min(kPairsPerStatement, pairs.size() - start);
    const auto batch = pairs.subspan(start, count);
    // The note ids are listed once more on their own: SQLite looks a plain IN list up in
    // the chunks' note index, while the pair list alone makes it read every live chunk.
    std::string sql =
        "SELECT c.note_id, c.heading_path, ce.text FROM chunks c JOIN chunk_embeddings ce ON c.content_hash = "
        "ce.content_hash WHERE c.deleted_at IS NULL AND c.note_id IN (" +
        qs::placeholders(count) + ") AND (c.note_id, c.heading_path) IN (VALUES ";
    for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "(?, ?)" : ", (?, ?)";
    sql += ") ORDER BY c.note_id, c.chunk_idx";
    auto done = qs::query_rows(
        conn, sql,
        [&](db::Statement& stmt) {
          int index = 0;
          for (const auto& pair : batch) stmt.bind(++index, pair.first);
          for (const auto& pair : batch) {
            stmt.bind(++index, pair.first);
            stmt.bind(++index, pair.second);
          }
        },
        [&](const db::Statement& stmt) {
          texts[SectionKey{stmt.text(0), stmt.opt_text(1).value_or("")}].push_back(stmt.opt_text(2).value_or(""));
        });
    if (!done) return fail(std::move(done).error());
  }
  std::map<SectionKey, std::string> sections;
  for (const auto& [key, parts] : texts) sections.emplace(key, section_text(key.second, parts));
  return sections;
}

}  // namespace vantorel_core::embed_index
