#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>

#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/history.hpp"
#include "vantorel_embed/embedder.hpp"
#include "vantorel_mcp/json.hpp"
#include "vantorel_mcp/mcp_error.hpp"
#include "vantorel_mcp/tool_args.hpp"
#include "vantorel_mcp/tool_router.hpp"
#include "vantorel_search/vector.hpp"

namespace vantorel_mcp::server {

// The protocol version this server speaks, whatever the client asks for.
inline constexpr std::string_view kProtocolVersion = "2024-11-05";

// The in-memory vector index with the embedding fingerprint it was built for.
struct SemanticIndexEntry {
  std::int64_t count = 0;       // active chunk embeddings
  std::int64_t updated_at = 0;  // their greatest updated_at, Unix ms
  vantorel_search::vector::VectorIndex index;
};

// The one state of a headless run, shared by the stdio server object or by every
// HTTP session. Its members never change identity; only what their locks guard does.
struct VaultMcpState {
  // One inference at a time in the process.
  struct LockedEmbedder {
    explicit LockedEmbedder(vantorel_embed::Embedder model) : embedder(std::move(model)) {}
    std::mutex mutex;
    vantorel_embed::Embedder embedder;
  };
  // Searches read together; a rebuilt entry is swapped in under the write lock.
  struct LockedIndex {
    explicit LockedIndex(SemanticIndexEntry value) : entry(std::move(value)) {}
    std::shared_mutex mutex;
    SemanticIndexEntry entry;
  };

  VaultMcpState(std::optional<vantorel_embed::Embedder> embedder, std::optional<SemanticIndexEntry> index,
                std::filesystem::path vault_root, vantorel_core::db::Pool pool);
  VaultMcpState(const VaultMcpState&) = delete;
  VaultMcpState& operator=(const VaultMcpState&) = delete;

  std::unique_ptr<LockedEmbedder> embedder;  // present when the model was found and loaded
  std::unique_ptr<LockedIndex> vector_index;  // present exactly when `embedder` is
  std::filesystem::path vault_root;           // canonical vault folder
  vantorel_core::db::Pool pool;               // the vault database "meta.db" of the workspace folder
  vantorel_core::embed_index::CentroidCache centroids;  // empty at start
  // What this server last wrote to each note: a text someone else wrote is always kept
  // as a version before a tool replaces it.
  mutable vantorel_core::history::WriterRecord own_texts;
};

// What initialize answers with.
struct ServerInfo {
  std::string protocol_version;
  std::string name;
  std::string version;
  std::string instructions;

  // {"protocolVersion":...,"capabilities":{"tools":{}},"serverInfo":{...},"instructions":...}
  Json to_json() const;
};

// One JSON-RPC request as the dispatch sees it.
struct Request {
  std::string method;
  Json params;  // the params member, or null when absent
};

// Where a request came from (informational).
struct RequestContext {
  std::string session_id;  // empty in stdio mode
};

// The MCP server object: a cheap shared handle to the run's state.
class VaultMcp {
 public:
  explicit VaultMcp(std::shared_ptr<VaultMcpState> state);

  const VaultMcpState& state() const { return *state_; }
  const std::shared_ptr<VaultMcpState>& shared_state() const { return state_; }

  static ServerInfo get_info();
  // The declaration of the tool with exactly this name, or none.
  static std::optional<ToolDeclaration> get_tool(std::string_view name);
  // The table of the 21 tools in registration order. Immutable; built once.
  static const ToolRouter& tool_router();

  // Answers one request with its result member or an MCP error.
  McpResult<Json> handle_request(const Request& request, const RequestContext& context) const;
  // {"tools":[...]} sorted by name; a cursor in the params is ignored.
  McpResult<Json> list_tools() const;
  // params: {"name":..., "arguments":{...}?, "task":...?}
  McpResult<Json> call_tool(const Json& params) const;

  // Tool handlers, one per tool.
  McpResult<CallToolResult> search_notes(SearchArgs args) const;
  McpResult<CallToolResult> list_notes(ListArgs args) const;
  McpResult<CallToolResult> read_note(ReadNoteArgs args) const;
  McpResult<CallToolResult> related_notes(RelatedArgs args) const;
  McpResult<CallToolResult> resolve_note(ResolveArgs args) const;
  McpResult<CallToolResult> note_links(PathArg args) const;
  McpResult<CallToolResult> list_tags() const;
  McpResult<CallToolResult> create_note(CreateArgs args) const;
  McpResult<CallToolResult> update_note(WriteArgs args) const;
  McpResult<CallToolResult> edit_note(EditArgs args) const;
  McpResult<CallToolResult> append_note(AppendArgs args) const;
  McpResult<CallToolResult> note_history(HistoryArgs args) const;
  McpResult<CallToolResult> note_version(VersionArg args) const;
  McpResult<CallToolResult> note_diff(DiffArg args) const;
  McpResult<CallToolResult> restore_note(VersionArg args) const;
  McpResult<CallToolResult> delete_note(PathArg args) const;
  McpResult<CallToolResult> rename_note(RenameArgs args) const;
  McpResult<CallToolResult> list_folders() const;
  McpResult<CallToolResult> create_folder(FolderArg args) const;
  McpResult<CallToolResult> delete_folder(FolderArg args) const;
  McpResult<CallToolResult> rename_folder(RenameArgs args) const;

 private:
  std::shared_ptr<VaultMcpState> state_;
};

}  // namespace vantorel_mcp::server
