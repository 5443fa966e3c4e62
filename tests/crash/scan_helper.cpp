// A full scan of one vault as its own process, so that a test can kill it mid-scan.
// Prints "inserted updated unchanged deleted errors" of the scan's report.
#include <cstdio>
#include <filesystem>

#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/workspace.hpp"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vantorel_scan_helper <vault>\n");
    return 2;
  }
  std::error_code ec;
  const auto vault = std::filesystem::canonical(argv[1], ec);
  if (ec) return 2;
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault);
  if (!workspace) return 1;
  auto pool = vantorel_core::db::open_pool(*workspace);
  if (!pool || !vantorel_core::db::migrate(*pool)) return 1;
  auto report = vantorel_core::indexer::full_scan(*pool, vault);
  if (!report) return 1;
  std::printf("%u %u %u %u %zu\n", report->inserted, report->updated, report->unchanged, report->deleted,
              report->errors.size());
  for (const auto& error : report->errors) std::fprintf(stderr, "%s\n", error.c_str());
  return 0;
}
