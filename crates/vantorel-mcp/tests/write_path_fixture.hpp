#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "vantorel_core/db.hpp"
#include "vantorel_core/indexer.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_testing/vault_db.hpp"

namespace vantorel_mcp::testing {

// A vault with its real workspace folder and migrated database (so that the index lock
// and the re-index find them), and a server object over it without a model. Tools are
// called through the dispatch, as a client's tools/call reaches them.
class WriteToolsTest : public vantorel_testing::VaultDbTest {
 protected:
  void SetUp() override {
    VaultDbTest::SetUp();
    if (HasFatalFailure()) return;
    vault_ = std::filesystem::canonical(vault_);
  }

  // The server over the vault, made on first use (after a test set `embedder_`/`index_`,
  // which make semantic work possible). Tests call tools from many threads at once:
  // exactly one of them builds it.
  server::VaultMcp& server() {
    std::call_once(server_made_, [this] {
      state_ = std::make_shared<server::VaultMcpState>(std::move(embedder_), std::move(index_), vault_, *pool_);
      server_.emplace(state_);
    });
    return *server_;
  }
  const server::VaultMcpState& state() { return server().state(); }

  McpResult<Json> call(const std::string& tool, Json arguments) {
    Json params = Json::object();
    params["name"] = tool;
    params["arguments"] = std::move(arguments);
    return server().call_tool(params);
  }

  // The one text item of a successful answer.
  std::string text(const std::string& tool, Json arguments) {
    auto answer = call(tool, std::move(arguments));
    EXPECT_TRUE(answer) << tool << ": " << (answer ? "" : answer.error().message);
    if (!answer) return {};
    EXPECT_EQ((*answer)["content"].size(), 1u);
    return (*answer)["content"][0]["text"].get<std::string>();
  }

  Json answer(const std::string& tool, Json arguments) {
    const std::string body = text(tool, std::move(arguments));
    return body.empty() ? Json() : Json::parse(body);
  }

  McpError failure(const std::string& tool, Json arguments) {
    auto answer = call(tool, std::move(arguments));
    EXPECT_FALSE(answer) << tool << " succeeded: " << (answer ? answer->dump() : "");
    return answer ? McpError{} : answer.error();
  }

  void write(const std::string& rel, std::string_view content) const {
    vantorel_testing::write_file(vault_ / rel, content);
  }
  std::string read(const std::string& rel) const { return vantorel_testing::read_file(vault_ / rel); }
  bool exists(const std::string& rel) const {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(vault_ / rel, ec));
  }

  void scan() const {
    auto report = vantorel_core::indexer::full_scan(*pool_, vault_);
    ASSERT_TRUE(report) << report.error().message();
  }

  // The id of the live note at a path ("" when none).
  std::string note_id(const std::string& rel) const {
    auto all = rows("SELECT id FROM notes WHERE deleted_at IS NULL AND path = '" + rel + "'");
    return all.empty() ? std::string() : all.front().front();
  }

  void lock_folder(const std::string& folder) const {
    ASSERT_TRUE(vantorel_core::lock::set_folder_locked(*pool_, folder, true));
  }
  void lock_note(const std::string& rel) const {
    ASSERT_TRUE(vantorel_core::lock::set_note_locked(*pool_, note_id(rel), true));
  }

  std::optional<vantorel_embed::Embedder> embedder_;
  std::optional<server::SemanticIndexEntry> index_;
  std::shared_ptr<server::VaultMcpState> state_;
  std::optional<server::VaultMcp> server_;
  std::once_flag server_made_;
};

inline Json args(std::initializer_list<std::pair<const std::string, Json>> members) {
  Json out = Json::object();
  for (const auto& [key, value] : members) out[key] = value;
  return out;
}

}  // namespace vantorel_mcp::testing
