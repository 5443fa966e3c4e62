// Writes the synthetic 10,000-note vault (or, with --short-pages, the 38,000 short pages
// of bench/short_pages_vault.hpp) into a folder, indexes it into its workspace and
// records it as the vault to reopen, so the desktop program starts straight into it.
// Run with HOME and XDG_DATA_HOME pointing at a private folder (bench/desktop_vault_bench.mjs does).
#include <cstdio>
#include <filesystem>
#include <string_view>

#include "scanned_vault.hpp"
#include "short_pages_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/recent.hpp"

int main(int argc, char** argv) {
  const bool short_pages = argc == 3 && std::string_view(argv[2]) == "--short-pages";
  if (argc != 2 && !short_pages) {
    std::fprintf(stderr, "usage: desktop_vault_writer <empty vault folder> [--short-pages]\n");
    return 2;
  }
  const std::filesystem::path vault = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(vault);
  if (short_pages) {
    short_pages_vault::ShortPagesGenerator(42).write(vault);
    scanned_vault::scan_into_new_database(vault, short_pages_vault::kNotes);
  } else {
    synthetic_vault::VaultGenerator(42).write(vault);
    scanned_vault::scan_into_new_database(vault, synthetic_vault::kNotes);
  }
  // A workspace with a manifest is one the program has opened before.
  const auto workspace = vantorel_core::workspace::Workspace::resolve(vault);
  bench_support::check(workspace.has_value() && workspace->write_manifest(0).has_value(), "manifest");
  vantorel_core::recent::RecentList recent;
  vantorel_core::recent::record_opening(recent, std::filesystem::canonical(vault).string());
  bench_support::check(vantorel_core::recent::save(recent).has_value(), "recent list");
  return 0;
}
