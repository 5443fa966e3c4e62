#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_mcp/tool_args.hpp"

// The pieces of search_notes: the filter scope, the keyword and vector legs, and the
// section texts shown as snippets of vector hits.
namespace vantorel_mcp::server {

// Where a hit's snippet comes from. Snippets are read only for the hits of the page
// that is returned, so the rest of the ranked candidates cost no text reads.
enum class SnippetSource {
  Ready,              // `snippet` holds it (possibly empty)
  FirstChunkPreview,  // the preview of the note's first live chunk
  Section,            // the text of the section `heading_path`, else `snippet` (the chunk preview)
};

// One search candidate before its metadata is attached.
struct Hit {
  std::string id;
  std::string path;
  std::string title;    // stored title, or the file name without ".md"
  std::string snippet;  // possibly empty
  SnippetSource source = SnippetSource::Ready;
  std::string heading_path;  // for SnippetSource::Section
};

// Reads the snippets the hits still lack (see SnippetSource).
McpResult<void> resolve_snippets(const VaultMcpState& state, std::span<Hit> hits);

// Ids of the live notes passing every filter of the arguments, in the database's
// order; none when the arguments set no filter.
McpResult<std::optional<std::vector<std::string>>> scope_note_ids(const VaultMcpState& state, const SearchArgs& args);

// Every live note as a hit with an empty snippet, ordered by path.
McpResult<std::vector<Hit>> all_notes_as_hits(const VaultMcpState& state);

// The unscoped keyword leg: full-text ranking, with the LIKE keyword search as fall-back
// when the full-text query is empty or finds nothing.
McpResult<std::vector<Hit>> full_text_ranked(const VaultMcpState& state, const std::string& query, std::size_t pool_size);

// Hits for full-text results in their order, each to show its first chunk's preview.
McpResult<std::vector<Hit>> hits_from_fts(const VaultMcpState& state, const std::vector<vantorel_core::fts::SearchHit>& ranked);

// The unscoped vector leg: the query's embedding against the cached vector index.
McpResult<std::vector<Hit>> vector_ranked(const VaultMcpState& state, const std::string& query, std::size_t pool_size);

// The scoped vector leg: the stored vectors of the scope's notes, read directly.
McpResult<std::vector<Hit>> vector_ranked_within(const VaultMcpState& state, const std::string& query,
                                                 const std::vector<std::string>& scope, std::size_t pool_size);

// Rebuilds the cached vector index when the active embeddings changed since it was built.
McpResult<void> refresh_vectors(const VaultMcpState& state);

// (note id, heading path) -> the section text: the texts of the note's live chunks under
// that heading path, in chunk order. Pairs matching no chunk have no entry.
using SectionKey = std::pair<std::string, std::string>;
McpResult<std::map<SectionKey, std::string>> fetch_sections_batch(const vantorel_core::db::Pool& pool,
                                                                  const std::vector<SectionKey>& pairs);

}  // namespace vantorel_mcp::server
