// search_notes, vector leg: the section texts shown as snippets of vector hits
#include <algorithm>
#include <string>
#include <vector>

#include "tools/search.hpp"
#include "tools/search_rows.hpp"
#include "vantorel_mcp/note_records.hpp"

namespace vantorel_mcp::server {

namespace {

namespace db = vantorel_core::db;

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

McpResult<std::map<SectionKey, std::string>> fetch_sections_batch(const db::Pool& pool,
                                                                  const std::vector<SectionKey>& pairs) {
  std::map<SectionKey, std::vector<std::string>> texts;
  for (std::size_t start = 0; start < pairs.size(); start += kPairsPerStatement) {
    const std::size_t count = std::min(kPairsPerStatement, pairs.size() - start);
    // The note ids are listed once more on their own: SQLite looks a plain IN list up in
    // the chunks' note index, while the pair list alone makes it read every live chunk.
    std::string sql =
        "SELECT c.note_id, c.heading_path, ce.text FROM chunks c JOIN chunk_embeddings ce ON c.content_hash = "
        "ce.content_hash WHERE c.deleted_at IS NULL AND c.note_id IN (" +
        placeholders(count) + ") AND (c.note_id, c.heading_path) IN (VALUES ";
    for (std::size_t i = 0; i < count; ++i) sql += i == 0 ? "(?, ?)" : ", (?, ?)";
    sql += ") ORDER BY c.note_id, c.chunk_idx";
    auto done = rows::each_row(
        pool, sql,
        [&](db::Statement& s) {
          int index = 0;
          for (std::size_t i = start; i < start + count; ++i) s.bind(++index, pairs[i].first);
          for (std::size_t i = start; i < start + count; ++i) {
            s.bind(++index, pairs[i].first);
            s.bind(++index, pairs[i].second);
          }
        },
        [&](db::Statement& row) {
          texts[SectionKey{row.text(0), row.opt_text(1).value_or("")}].push_back(row.opt_text(2).value_or(""));
        });
    if (!done) return mcp_fail(rows::db_failure(done.error()));
  }

  std::map<SectionKey, std::string> sections;
  for (const auto& [key, parts] : texts) sections.emplace(key, section_text(key.second, parts));
  return sections;
}

}  // namespace vantorel_mcp::server
