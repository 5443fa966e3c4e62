// Tests of how core errors reach the page as invoke errors
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vantorel_lib/ipc_error.hpp"

namespace {

using vantorel_core::CoreError;
using vantorel_lib::IpcError;

// Checks how a CoreError becomes the kind, message and retriable flag the page receives, and the
// JSON text that carries them. Each table row converts one core error and compares the kind with
// the expected one, while the message must equal the core error's own text. Database errors have a
// second conversion that leaves out the prefix, and the last test fixes the serialised form.
TEST(IpcErrorTest, CoreErrorsKeepTheirTextAndMapToTheirKind) {
  struct Case {
    CoreError error;
    std::string kind;
  };
  const Case cases[] = {
      {CoreError::io(std::make_error_code(std::errc::no_such_file_or_directory)), "Io"},
      {CoreError::sql(1, "no such table: notes"), "Sql"},
      {CoreError::toml_de("expected a value"), "Toml"},
      {CoreError::toml_ser("bad key"), "Toml"},
      {CoreError::vault_not_empty("/v", true), "VaultNotEmpty"},
      {CoreError::schema_mismatch(2, 1), "SchemaMismatch"},
      {CoreError::no_platform_data_dir(), "NoPlatformDataDir"},
  };
  for (const auto& c : cases) {
    const IpcError converted = IpcError::from(c.error);
    EXPECT_EQ(converted.kind, c.kind) << c.error.message();
    EXPECT_EQ(converted.message, c.error.message());
    EXPECT_FALSE(converted.retriable);
  }
  // Both TOML errors share the kind "Toml", so the message prefix is what tells reading from
  // writing.
  EXPECT_TRUE(IpcError::from(CoreError::toml_de("x")).message.starts_with("toml parse error: "));
  EXPECT_TRUE(IpcError::from(CoreError::toml_ser("x")).message.starts_with("toml serialize error: "));
  EXPECT_NE(IpcError::from(CoreError::vault_not_empty("/v", true)).message.find("has_obsidian=true"), std::string::npos);
}

TEST(IpcErrorTest, DatabaseErrorsCarryTheDatabaseTextAlone) {
  const IpcError converted = IpcError::from_database_error(CoreError::sql(1, "no such table: notes"));
  EXPECT_EQ(converted, (IpcError{"Sql", "no such table: notes", false}));
  EXPECT_EQ(IpcError::from(CoreError::sql(1, "no such table: notes")).message, "sqlite error: no such table: notes");
}

TEST(IpcErrorTest, InvokeErrorIsTheThreeKeyObjectInOrder) {
  const auto answer = vantorel_lib::ipc_error::to_invoke_error({"NotFound", "note \"a\"\nmissing", true});
  EXPECT_FALSE(answer.ok);
  // Comparing text catches a changed key order or missing escape, which comparing parsed objects
  // could hide.
  EXPECT_EQ(answer.json, R"({"kind":"NotFound","message":"note \"a\"\nmissing","retriable":true})");
  EXPECT_EQ(nlohmann::json::parse(answer.json).size(), 3u);
}

}  // namespace
