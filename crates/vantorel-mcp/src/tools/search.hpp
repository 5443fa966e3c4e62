#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/notes.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_mcp/tool_args.hpp"

// The pieces of search_notes: the filter scope, the keyword and vector legs, and the
// snippets of the page. Every read of one search goes through its SearchReads.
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
  std::string snippet;  // possibly empty
  SnippetSource source = SnippetSource::Ready;
  std::string heading_path;  // for SnippetSource::Section
};

// The reads of one search: one connection inside one read transaction, so that every
// step sees the same index, and the rows of the live notes read so far (without tags
// and backlink counts), so that no note row is read twice.
struct SearchReads {
  vantorel_core::db::Connection& conn;
  NoteMetaMap rows;
};

// Reads the rows of the hits' notes that `reads.rows` still lacks (a note no longer
// live has none).
vantorel_core::Result<void> read_missing_rows(SearchReads& reads, std::span<const Hit> hits);

// Keeps the candidates whose note is live, in their order; the rows read for them join
// `reads.rows`.
McpResult<std::vector<Hit>> live_hits(SearchReads& reads, std::vector<Hit> candidates);

// Reads the snippets the hits still lack (see SnippetSource).
McpResult<void> resolve_snippets(SearchReads& reads, std::span<Hit> hits);

// Ids of the live notes passing every filter of the arguments, in the database's
// order; none when the arguments set no filter.
McpResult<std::optional<std::vector<std::string>>> scope_note_ids(SearchReads& reads, const SearchArgs& args);

// Every live note as a hit with an empty snippet, ordered by path.
McpResult<std::vector<Hit>> all_notes_as_hits(SearchReads& reads);

// The keyword leg: full-text ranking, each hit to show its first chunk's preview.
// Unscoped, the LIKE keyword search answers when the full-text query is empty or finds
// nothing; within a scope there is no fall-back.
McpResult<std::vector<Hit>> full_text_ranked(SearchReads& reads, const std::string& query, std::size_t pool_size);
McpResult<std::vector<Hit>> full_text_ranked_within(SearchReads& reads, const std::string& query,
                                                    const std::vector<std::string>& scope, std::size_t pool_size);

// The query's vector for the vector legs, computed under the embedder's lock; empty
// when the model gave none.
McpResult<std::vector<float>> embed_query(const VaultMcpState& state, const std::string& query);

// Gives the query's vector when a vector leg needs it: computed then, or awaited when it
// is computed beside the keyword leg.
using QueryVector = std::function<McpResult<std::vector<float>>()>;

// The unscoped vector leg: the query's vector against the cached vector index.
McpResult<std::vector<Hit>> vector_ranked(const VaultMcpState& state, SearchReads& reads,
                                          const QueryVector& query_vector, std::size_t pool_size);

// The scoped vector leg: the stored vectors of the scope's notes, read directly.
McpResult<std::vector<Hit>> vector_ranked_within(const VaultMcpState& state, SearchReads& reads,
                                                 const QueryVector& query_vector,
                                                 const std::vector<std::string>& scope, std::size_t pool_size);

// Rebuilds the cached vector index when the active embeddings changed since it was built.
McpResult<void> refresh_vectors(const VaultMcpState& state, vantorel_core::db::Connection& conn);

}  // namespace vantorel_mcp::server
