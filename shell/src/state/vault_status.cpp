// The vault status record and the live-note count it carries.
#include <limits>

#include "vantorel_core/path_text.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/vault_open.hpp"

namespace vantorel_lib::commands {

// Clamps instead of casting blindly, because a 64-bit value outside the int32 range would come out
// of the cast as an unrelated number: 3000000000 becomes 2147483647, and -1 becomes 0.
std::int32_t capped_count(std::int64_t count) {
  if (count > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return count < 0 ? 0 : static_cast<std::int32_t>(count);
}

// Soft-deleted notes keep their row with deleted_at set, so the WHERE clause is what makes the
// count a live one. A failure to prepare or to step is handed back as an error, not as a count of
// zero.
vantorel_core::Result<std::int64_t> count_live_notes(const vantorel_core::db::Pool& pool) {
  return vantorel_core::db::with_connection(
      pool, [](vantorel_core::db::Connection& conn) -> vantorel_core::Result<std::int64_t> {
        auto statement = conn.prepare("SELECT COUNT(*) FROM notes WHERE deleted_at IS NULL");
        if (!statement) return vantorel_core::fail(std::move(statement).error());
        auto row = statement->step();
        if (!row) return vantorel_core::fail(std::move(row).error());
        return *row ? statement->int64(0) : 0;
      });
}

VaultStatus build_vault_status_from_session(const std::filesystem::path& vault_root,
                                            const std::filesystem::path& workspace_dir, bool has_obsidian,
                                            std::int32_t note_count) {
  const vantorel_core::workspace::Workspace workspace{workspace_dir, vault_root};
  auto manifest = workspace.read_manifest();
  // A manifest that cannot be read is treated like one that records no decision, so the status is
  // still built.
  std::optional<std::string> decision = manifest ? manifest->obsidian_import : std::nullopt;
  VaultStatus status;
  status.vault_path = vantorel_core::path_text::display(vault_root);
  status.workspace_dir = vantorel_core::path_text::display(workspace_dir);
  status.has_obsidian = has_obsidian;
  status.note_count = note_count;
  // The offer stands only while Obsidian data is present and no decision, whatever its text, has
  // been recorded.
  status.obsidian_import_offer = has_obsidian && !decision;
  status.obsidian_import = std::move(decision);
  return status;
}

}  // namespace vantorel_lib::commands
