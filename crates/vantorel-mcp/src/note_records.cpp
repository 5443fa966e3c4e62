// Tool answers: the note object, the successful result and small SQL and text helpers
#include "vantorel_mcp/note_records.hpp"

#include <cmath>

namespace vantorel_mcp::server {

Json note_to_json(const NoteMeta& meta, std::optional<std::string_view> snippet, std::optional<float> similarity) {
  Json out = Json::object();
  out["path"] = meta.path;
  out["title"] = meta.title;
  out["excerpt"] = meta.excerpt;
  out["tags"] = meta.tags;
  out["created_at"] = ms_to_iso(meta.created_at);
  out["updated_at"] = ms_to_iso(meta.updated_at);
  out["word_count"] = meta.word_count;
  out["backlink_count"] = meta.backlink_count;
  out["starred"] = meta.starred;
  if (snippet && !snippet->empty()) out["snippet"] = std::string(*snippet);
  if (similarity) {
    // Three decimals computed in 32-bit floats, then written as the widened 64-bit value.
    const float rounded = std::round(*similarity * 1000.0f) / 1000.0f;
    if (std::isfinite(rounded)) {
      out["similarity"] = static_cast<double>(rounded);
    } else {
      out["similarity"] = nullptr;
    }
  }
  return out;
}

CallToolResult ok_json(const Json& value) { return CallToolResult{{to_wire(value)}}; }

}  // namespace vantorel_mcp::server
