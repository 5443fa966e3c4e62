// Writes the synthetic 10,000-note vault (or, with --short-pages, the 38,000 short pages
// of bench/short_pages_vault.hpp) into a folder, indexes it into its workspace and
// records it as the vault to reopen, so the desktop program starts straight into it. With
// --vectors, every chunk text also gets an active vector clustered by its note's topic (40
// topics), so the semantic features work with no embedding model.
// Run with HOME and XDG_DATA_HOME pointing at a private folder (bench/desktop_vault_bench.mjs does).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "clustered_vectors.hpp"
#include "injected_vectors.hpp"

#include "scanned_vault.hpp"
#include "short_pages_vault.hpp"
#include "synthetic_vault.hpp"
#include "vantorel_core/recent.hpp"

namespace {

constexpr std::size_t kTopics = 40;

// A note's topic, from its id (FNV-1a), so that all chunks of a note lie near one centre.
std::size_t topic_of(const std::string& note_id) {
  std::uint32_t hash = 2166136261u;
  for (const unsigned char c : note_id) hash = (hash ^ c) * 16777619u;
  return hash % kTopics;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view option = argc == 3 ? argv[2] : "";
  const bool short_pages = option == "--short-pages";
  const bool vectors = option == "--vectors";
  if (argc != 2 && !short_pages && !vectors) {
    std::fprintf(stderr, "usage: desktop_vault_writer <empty vault folder> [--short-pages | --vectors]\n");
    return 2;
  }
  const std::filesystem::path vault = std::filesystem::absolute(argv[1]);
  std::filesystem::create_directories(vault);
  if (short_pages) {
    short_pages_vault::ShortPagesGenerator(42).write(vault);
    scanned_vault::scan_into_new_database(vault, short_pages_vault::kNotes);
  } else {
    synthetic_vault::VaultGenerator(42).write(vault);
    const auto scanned = scanned_vault::scan_into_new_database(vault, synthetic_vault::kNotes);
    if (vectors) {
      injected_vectors::store_active_vectors_by_note(scanned.pool, [](const std::vector<std::string>& note_ids) {
        std::vector<std::size_t> topics;
        topics.reserve(note_ids.size());
        for (const auto& id : note_ids) topics.push_back(topic_of(id));
        return clustered_vectors::clustered_unit_vectors_by_group(topics, kTopics, 7);
      });
    }
  }
  // A workspace with a manifest is one the program has opened before.
  const auto workspace = vantorel_core::workspace::Workspace::resolve(vault);
  bench_support::check(workspace.has_value() && workspace->write_manifest(0).has_value(), "manifest");
  vantorel_core::recent::RecentList recent;
  vantorel_core::recent::record_opening(recent, std::filesystem::canonical(vault).string());
  bench_support::check(vantorel_core::recent::save(recent).has_value(), "recent list");
  return 0;
}
