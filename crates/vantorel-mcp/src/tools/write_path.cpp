#include "tools/write_path.hpp"

#include <chrono>
#include <vector>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "tools/write_path_files.hpp"
#include "vantorel_core/history.hpp"
#include "vantorel_core/sqlite.hpp"
#include "vantorel_storage/path.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp::server {

namespace {

namespace fs = std::filesystem;
namespace db = vantorel_core::db;
namespace unicode = vantorel_storage::unicode;

// Trimmed, with every leading '/' removed: the text safe_join joins to the root.
std::string_view trimmed_relative(std::string_view path_arg) {
  std::string_view text = unicode::trim(path_arg);
  while (!text.empty() && text.front() == '/') text.remove_prefix(1);
  return text;
}

std::vector<std::string_view> split_components(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = text.find('/', start);
    out.push_back(text.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return out;
    start = slash + 1;
  }
}

std::optional<McpError> check_components(std::string_view text) {
  if (text.find('\0') != std::string_view::npos) {
    return McpError::invalid_params("path must not contain NUL characters");
  }
  const auto components = split_components(text);
  for (std::size_t i = 0; i < components.size(); ++i) {
    const std::string_view component = components[i];
    if (component.empty()) continue;
    // "." is skipped inside the path; at its very start it is not a plain name.
    if ((component == "." && i == 0) || component == "..") {
      return McpError::invalid_params("path must be a relative path without '..'");
    }
    if (component == ".") continue;
    // The trash, the vault's state folder and other tools' folders are not the notes'.
    if (component.front() == '.') {
      return McpError::invalid_params("path must not name a hidden file or folder (a component starting with '.')");
    }
  }
  return std::nullopt;
}

}  // namespace

std::string lookup_form(std::string_view path_arg) {
  std::string joined;
  for (const std::string_view component : split_components(trimmed_relative(path_arg))) {
    if (component.empty() || component == ".") continue;
    if (!joined.empty()) joined.push_back('/');
    joined.append(component);
  }
  return vantorel_storage::path::to_nfc(joined);
}

bool has_md_extension(std::string_view path_arg) { return unicode::trim(path_arg).ends_with(".md"); }

McpError not_md_error() { return McpError::invalid_params("note path must end with .md"); }

McpResult<VaultLocation> locate_in_vault(const fs::path& vault_root, std::string_view path_arg) {
  const std::string_view text = trimmed_relative(path_arg);
  if (text.empty()) return mcp_fail(McpError::invalid_params("path must not be empty"));
  if (auto refused = check_components(text)) return mcp_fail(std::move(*refused));

  VaultLocation location;
  location.joined = vault_root / fs::path(std::string(text));
  auto root = files::real_location(fs::absolute(vault_root));
  auto real = files::real_location(fs::absolute(location.joined));
  if (!root || !real) {
    const std::error_code code = !root ? root.error() : real.error();
    return mcp_fail(McpError::invalid_params("path cannot be resolved: " + files::os_error_text(code)));
  }
  if (!files::is_within(*root, *real)) return mcp_fail(McpError::invalid_params("path leads outside the vault"));
  location.real_rel = vantorel_storage::path::rel_to_posix(real->lexically_relative(*root));
  location.real = std::move(*real);
  return location;
}

McpResult<fs::path> safe_join(const fs::path& vault_root, std::string_view path_arg) {
  auto location = locate_in_vault(vault_root, path_arg);
  if (!location) return mcp_fail(std::move(location).error());
  return std::move(location->joined);
}

std::string db_error_text(const vantorel_core::CoreError& error) {
  return error.cause() ? error.cause()->message : error.message();
}

McpResult<std::string> note_id_for_path(const db::Pool& pool, std::string_view path_arg) {
  const std::string rel = lookup_form(path_arg);
  using Found = vantorel_core::Result<std::optional<std::string>>;
  auto found = db::with_connection(pool, [&](db::Connection& conn) -> Found {
    auto statement = conn.prepare("SELECT id FROM notes WHERE path = ? AND deleted_at IS NULL");
    if (!statement) return vantorel_core::fail(std::move(statement).error());
    statement->bind(1, rel);
    auto row = statement->step();
    if (!row) return vantorel_core::fail(std::move(row).error());
    if (!*row) return std::optional<std::string>();
    return std::optional<std::string>(statement->text(0));
  });
  if (!found) return mcp_fail(McpError::internal_error("db: " + db_error_text(found.error())));
  if (!*found) {
    return mcp_fail(McpError::invalid_params(
        fmt::format("not found: {} — use search_notes or list_notes to locate the note (paths are relative to the "
                    "Vantorel root and end with .md)",
                    path_arg)));
  }
  return std::move(**found);
}

std::string normalize_body(std::string_view text) {
  text = vantorel_storage::path::strip_utf8_bom(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out.push_back(text[i]);
  }
  return out;
}

McpResult<std::optional<std::string>> read_existing_body(const VaultMcpState& state, std::string_view path_arg) {
  if (!has_md_extension(path_arg)) return mcp_fail(not_md_error());
  auto location = locate_in_vault(state.vault_root, path_arg);
  if (!location) return mcp_fail(std::move(location).error());
  std::error_code ec;
  (void)fs::status(location->real, ec);
  if (ec) return std::optional<std::string>();
  auto bytes = files::read_bytes(location->real);
  if (!bytes) {
    const std::string reason = files::os_error_text(bytes.error());
    return mcp_fail(McpError::internal_error(fmt::format("read {}: {}", path_arg, reason)));
  }
  if (!unicode::is_valid_utf8(*bytes)) {
    return mcp_fail(McpError::internal_error(fmt::format("read {}: the file is not valid UTF-8", path_arg)));
  }
  return std::optional<std::string>(normalize_body(*bytes));
}

McpResult<void> write_body_with_history(const VaultMcpState& state, std::string_view path_arg, std::string_view body,
                                        std::optional<std::string_view> previous) {
  if (!has_md_extension(path_arg)) return mcp_fail(not_md_error());
  auto location = locate_in_vault(state.vault_root, path_arg);
  if (!location) return mcp_fail(std::move(location).error());

  // The replaced text is kept before the file changes, so that no failure after this
  // point can lose it. A file without a live note row has no history to keep.
  if (previous) {
    if (auto id = note_id_for_path(state.pool, path_arg)) {
      auto kept = vantorel_core::history::record_snapshot(state.pool, *id, *previous, now_secs());
      if (!kept) warn_server(fmt::format("mcp history snapshot failed for {}: {}", path_arg, kept.error().message()));
    }
  }

  if (auto error = files::replace_file(location->real, body)) {
    return mcp_fail(McpError::internal_error(fmt::format("write {}: {}", path_arg, files::os_error_text(error))));
  }

  VaultChanges batch;
  batch.updated.push_back(lookup_form(path_arg));
  // Through a symbolic link the file that changed is another note's.
  if (!location->real_rel.empty() && location->real_rel != batch.updated.front()) {
    batch.updated.push_back(location->real_rel);
  }
  return sync_after_write(state, batch);
}

std::int64_t now_secs() {
  return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

void warn_server(const std::string& message) {
  // Rare: a logger of this target over the process's current sinks, which filter by it.
  const auto& sinks = spdlog::default_logger_raw()->sinks();
  spdlog::logger logger("vantorel_mcp::server", sinks.begin(), sinks.end());
  logger.set_level(spdlog::level::trace);
  logger.warn(message);
}

}  // namespace vantorel_mcp::server
