#pragma once

// An open vault with its real database for the commands that move, trash and restore
// notes and folders: notes written and scanned, commands invoked through the dispatcher,
// and what the disk and the index hold afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "search_fixture.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace vantorel_testing {

class NoteMovesTest : public SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    open_session();
  }

  // Writes the notes and indexes the vault.
  void notes(const std::vector<std::pair<std::string, std::string>>& files) {
    for (const auto& [path, text] : files) write_note(path, text);
    ASSERT_NO_FATAL_FAILURE(scan());
  }

  // The answer of a command expected to fail.
  nlohmann::ordered_json failure(std::string_view name, const nlohmann::json& args) {
    return call(name, args.dump(), false);
  }
  nlohmann::ordered_json success(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    return call(name, args.dump(), true);
  }

  // Every entry below the vault (folders with a trailing "/"), sorted; ".trash" left out
  // unless asked for.
  std::vector<std::string> disk(bool with_trash = false) const {
    std::vector<std::string> out;
    for (auto it = std::filesystem::recursive_directory_iterator(vault_);
         it != std::filesystem::recursive_directory_iterator(); ++it) {
      const std::string rel = it->path().lexically_relative(vault_).generic_string();
      if (!with_trash && rel.starts_with(".trash")) continue;
      out.push_back(rel + (it->is_directory() && !it->is_symlink() ? "/" : ""));
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  std::vector<std::string> live_paths() const {
    std::vector<std::string> out;
    for (const auto& row : rows("SELECT path FROM notes WHERE deleted_at IS NULL ORDER BY path")) out.push_back(row[0]);
    return out;
  }

  std::string column(const std::string& column, const std::string& id) const {
    return scalar("SELECT " + column + " FROM notes WHERE id = '" + id + "'");
  }

  bool recorded_as_written(const std::string& path) const {
    auto& writes = *harness.state.session->recent_writes;
    std::lock_guard guard(writes.lock);
    return writes.paths.contains(path);
  }
};

inline nlohmann::ordered_json ipc_error(std::string_view kind, std::string_view message, bool retriable = false) {
  nlohmann::ordered_json error;
  error["kind"] = kind;
  error["message"] = message;
  error["retriable"] = retriable;
  return error;
}

}  // namespace vantorel_testing
