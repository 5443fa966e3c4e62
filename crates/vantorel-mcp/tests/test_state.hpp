#pragma once

#include <memory>

#include <gtest/gtest.h>

#include "vantorel_core/db.hpp"
#include "vantorel_mcp/server.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace vantorel_mcp::testing {

// A server state over an empty vault folder and a fresh database in a temporary home.
inline std::shared_ptr<server::VaultMcpState> make_state(const vantorel_testing::TempHome& home) {
  const auto vault = home.make_dir("vault");
  const auto workspace = home.make_dir("workspace");
  auto pool = vantorel_core::db::open_pool(workspace);
  if (!pool) throw std::runtime_error("cannot open the test database: " + pool.error().message());
  return std::make_shared<server::VaultMcpState>(std::nullopt, std::nullopt, vault, std::move(*pool));
}

// Parses compact JSON written in a test.
inline Json json(std::string_view text) { return Json::parse(text); }

}  // namespace vantorel_mcp::testing
