#pragma once

#include <cstdint>
#include <filesystem>

#include "bench_support.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/indexer_chunks.hpp"
#include "vantorel_core/workspace.hpp"

// A benchmark vault's workspace database, migrated and filled by a fresh full scan.
namespace scanned_vault {

struct ScannedVault {
  std::filesystem::path workspace_dir;
  vantorel_core::db::Pool pool;
};

inline ScannedVault scan_into_new_database(const std::filesystem::path& vault, std::uint32_t expected_notes) {
  using bench_support::check;
  auto ws = vantorel_core::workspace::Workspace::resolve(vault);
  check(ws.has_value(), "workspace");
  std::filesystem::create_directories(ws->dir);
  auto pool = vantorel_core::db::open_pool(*ws);
  check(pool.has_value() && vantorel_core::db::migrate(*pool).has_value(), "database");
  // Stamped as the program stamps it, or the program's first opening cuts every note again
  // and drops the chunks' vectors.
  check(vantorel_core::indexer::ensure_chunker_version(*pool).has_value(), "chunker version");
  auto report = vantorel_core::indexer::full_scan(*pool, vault);
  check(report.has_value() && report->inserted == expected_notes, "full_scan");
  return ScannedVault{ws->dir, std::move(*pool)};
}

}  // namespace scanned_vault
