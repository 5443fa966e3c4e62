// A stand-in for "vantorel mcp" used by the client tests of this library: it prepares
// the vault's workspace the way the desktop opening does (folders, manifest,
// database), then serves over standard input and output, or over HTTP with --http.
// No embedding model: keyword-only, like a run without the model folder.
#include <csignal>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_core/vault.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_mcp/http_server.hpp"
#include "vantorel_mcp/stdio_transport.hpp"

namespace {

std::optional<std::string> option(const std::vector<std::string>& args, const std::string& name) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name) return i + 1 < args.size() ? std::optional<std::string>(args[i + 1]) : std::nullopt;
    if (args[i].rfind(name + "=", 0) == 0) return args[i].substr(name.size() + 1);
  }
  return std::nullopt;
}

int fail(const std::string& message) {
  std::cerr << "vantorel mcp: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::ios::sync_with_stdio(false);
  // Standard output carries the protocol only.
  spdlog::set_default_logger(spdlog::stderr_logger_mt("vantorel"));

  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "mcp") return fail("usage: mcp --vault <path> [--http <address>]");
  const auto vault_arg = option(args, "--vault");
  if (!vault_arg) return fail("no vault specified");

  auto vault = vantorel_core::vault::open_existing(*vault_arg);
  if (!vault) return fail(vault.error().message());
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault->root);
  if (!workspace) return fail(workspace.error().message());
  if (auto made = workspace->create_folders(); !made) return fail(made.error().message());
  if (auto written = workspace->write_manifest(vantorel_core::db::now_ms()); !written) {
    return fail(written.error().message());
  }
  auto pool = vantorel_core::db::open_pool(workspace->dir);
  if (!pool) return fail(pool.error().message());
  if (auto migrated = vantorel_core::db::migrate(*pool); !migrated) return fail(migrated.error().message());

  auto state = std::make_shared<vantorel_mcp::server::VaultMcpState>(std::nullopt, std::nullopt, vault->root,
                                                                     std::move(*pool));
  if (const auto http = option(args, "--http")) {
    auto outcome = vantorel_mcp::serve_http(state, *http, workspace->dir);
    return outcome ? 0 : fail(outcome.error());
  }
  auto outcome = vantorel_mcp::serve_stdio(vantorel_mcp::server::VaultMcp(state), std::cin, std::cout);
  return outcome ? 0 : fail(outcome.error());
}
