// The headless MCP server's start-up: vault choice, database, model, then stdio or HTTP serving
#include "vantorel_lib/headless_mcp.hpp"

#include <iostream>
#include <memory>

#include <spdlog/spdlog.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_core/fts.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/vault.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/headless_mcp_options.hpp"
#include "vantorel_lib/model_folder.hpp"
#include "vantorel_mcp/http_server.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_mcp/stdio_transport.hpp"

namespace vantorel_lib::mcp_stdio {

namespace {

using vantorel_mcp::server::SemanticIndexEntry;
using vantorel_mcp::server::VaultMcp;
using vantorel_mcp::server::VaultMcpState;
using Failure = vantorel_storage::Unexpected<std::string>;

// Reduces a core error to its message, the error type that serve returns.
Failure failure(const vantorel_core::CoreError& error) { return Failure(error.message()); }

// build_semantic fills both members or neither; the index may still hold no vectors.
struct Semantic {
  std::optional<vantorel_embed::Embedder> embedder;
  std::optional<SemanticIndexEntry> index;
};

}  // namespace

// Loads the model and builds the vector index; every failure degrades to keyword search.
Semantic build_semantic(const vantorel_core::db::Pool& pool) {
  auto log = logging::logger("vantorel_lib::mcp_stdio");
  auto folder = model_folder::find();
  if (!folder) {
    log->warn("vantorel mcp: embedding model not found, keyword search only");
    return {};
  }
  auto embedder = vantorel_embed::Embedder::load(*folder / "model_q4.onnx", *folder / "tokenizer.json");
  if (!embedder) {
    log->warn("vantorel mcp: model load failed, keyword search only error={:?}", embedder.error().message());
    return {};
  }
  auto vectors = vantorel_core::embed_index::all_vectors(pool);
  // A failed read leaves an empty list, so the model is still handed over, with an index that
  // finds nothing.
  std::vector<vantorel_core::embed_index::KeyedVector> entries = vectors ? std::move(vectors).value()
                                                                         : std::vector<vantorel_core::embed_index::KeyedVector>{};
  auto fingerprint = vantorel_core::embed_index::active_fingerprint(pool);
  // When the fingerprint cannot be read, a default one is stored beside the index.
  const auto fp = fingerprint ? *fingerprint : vantorel_core::embed_index::Fingerprint{};
  log->info("vantorel mcp: building vector index count={}", entries.size());
  auto index = vantorel_search::vector::VectorIndex::build(entries);
  entries.clear();
  // clear alone keeps the capacity; this asks for the memory back, since the server may run for a
  // long time.
  entries.shrink_to_fit();
  Semantic semantic;
  semantic.embedder.emplace(std::move(embedder).value());
  semantic.index.emplace(SemanticIndexEntry{fp.count, fp.newest, std::move(index)});
  return semantic;
}

// The steps depend on each other: the vault gives the root, the root the workspace, the workspace
// the pool, and the schema is migrated before anything queries it. Failures up to the migration
// end the start-up with a message; later preparation steps only log a warning, because the server
// can run without them.
vantorel_storage::Expected<void, std::string> serve(std::vector<std::string> args) {
  auto log = logging::logger("vantorel_lib::mcp_stdio");

  // 1. Vault choice: the option, else the vault the desktop application reopens.
  std::optional<std::string> vault_arg = scan_option(args, "--vault");
  // The recent list is consulted only when the option is absent, so an explicit --vault wins.
  if (!vault_arg) vault_arg = vantorel_core::recent::last();
  if (!vault_arg) {
    return Failure("no vault specified: pass --vault <path>, or open a vault in the Vantorel app first");
  }

  // 2-4. Preparation: the headless mode creates nothing of its own.
  auto vault = vantorel_core::vault::open_existing(*vault_arg);
  if (!vault) return failure(vault.error());
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault->root);
  if (!workspace) return failure(workspace.error());
  auto pool = vantorel_core::db::open_pool(*workspace);
  if (!pool) return failure(pool.error());
  // Fatal, unlike the two steps after it: later queries rely on the migrated schema.
  if (auto migrated = vantorel_core::db::migrate(*pool); !migrated) return failure(migrated.error());
  if (auto gathered = vantorel_core::db::refresh_statistics_if_missing(*pool); !gathered) {
    log->warn("planner statistics failed error={:?}", gathered.error().message());
  }

  // 5. Full-text back-fill.
  if (auto filled = vantorel_core::fts::backfill_if_needed(*pool); !filled) {
    log->warn("fts backfill failed error={:?}", filled.error().message());
  } else if (*filled > 0) {
    // Logged only when notes were actually filled in, so an ordinary start stays quiet.
    log->info("fts: backfilled notes count={}", *filled);
  }

  // 6-8. Model and vector index, then the shared state.
  Semantic semantic = build_semantic(*pool);
  // Read before both members are moved into the shared state below.
  const bool has_semantic = semantic.embedder.has_value() && semantic.index.has_value();
  log->info("vantorel mcp: starting vault={:?} semantic={}", vault->root.string(), has_semantic);
  auto state = std::make_shared<VaultMcpState>(std::move(semantic.embedder), std::move(semantic.index), vault->root,
                                               *pool);

  // 9. HTTP when asked; the address is looked at only now.
  if (auto http = scan_option(args, "--http")) {
    // Returns the HTTP server's own result, so standard input and output are not served in this
    // mode.
    return vantorel_mcp::serve_http(state, *http, workspace->dir);
  }

  // 10-11. Standard input and output until the client closes its end.
  std::ios::sync_with_stdio(false);
  // Standard output carries the protocol here, which is why run_headless sends its log to stderr;
  // anything else printed to stdout would corrupt the stream.
  return vantorel_mcp::serve_stdio(VaultMcp(state), std::cin, std::cout);
}

}  // namespace vantorel_lib::mcp_stdio
