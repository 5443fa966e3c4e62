// A stand-in for "vantorel mcp" used by the client tests of this library: it prepares
// the vault's workspace the way the desktop opening does (folders, manifest), then hands
// over to the program's own headless start-up (database, back-fill, stdio or --http).
// Without a model folder beside it the server is keyword-only.
#include <iostream>
#include <string>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/vault.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/entry.hpp"
#include "vantorel_lib/headless_mcp_options.hpp"

namespace {

int fail(const std::string& message) {
  std::cerr << "vantorel mcp: " << message << "\n";
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty() || args[0] != "mcp") return fail("usage: mcp --vault <path> [--http <address>]");
  // Always an explicit vault: the tests must never fall back to the user's last one.
  const auto vault_arg = vantorel_lib::mcp_stdio::scan_option(args, "--vault");
  if (!vault_arg) return fail("no vault specified");

  auto vault = vantorel_core::vault::open_existing(*vault_arg);
  if (!vault) return fail(vault.error().message());
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault->root);
  if (!workspace) return fail(workspace.error().message());
  if (auto made = workspace->create_folders(); !made) return fail(made.error().message());
  if (auto written = workspace->write_manifest(vantorel_core::db::now_ms()); !written) {
    return fail(written.error().message());
  }
  return vantorel_lib::run_main(argc, argv);
}
