// Tests of the core error's display texts, causes and debug forms
#include <gtest/gtest.h>

#include "vantorel_core/error.hpp"

using vantorel_core::CoreError;

// Pairs each error with its exact display text and variant name. Paths appear in quoted form, so a
// quote or line break inside one is escaped and the message stays on one line. The number passed
// to the sql error does not show in its text.
TEST(CoreErrorTest, DisplayTexts) {
  struct Case {
    CoreError error;
    std::string message;
    std::string_view variant;
  };
  const Case cases[] = {
      {CoreError::invalid_vault("path does not exist"), "vault path is invalid: path does not exist", "InvalidVault"},
      {CoreError::vault_not_empty("/Users/a/My Notes", true),
       "vault folder is not empty and not a Vantorel vault: \"/Users/a/My Notes\" (has_obsidian=true)",
       "VaultNotEmpty"},
      {CoreError::vault_not_empty("/v", false),
       "vault folder is not empty and not a Vantorel vault: \"/v\" (has_obsidian=false)", "VaultNotEmpty"},
      {CoreError::permission_denied("/a\"b\nc"), "permission denied for path: \"/a\\\"b\\nc\"", "PermissionDenied"},
      {CoreError::no_platform_data_dir(), "no platform data dir available", "NoPlatformDataDir"},
      {CoreError::schema_mismatch(2, 1), "workspace manifest schema mismatch: got 2, expected 1", "SchemaMismatch"},
      {CoreError::sql(1, "no such table: x"), "sqlite error: no such table: x", "Sql"},
      {CoreError::migrate("boom"), "sqlite migration error: boom", "Migrate"},
      {CoreError::toml_de("bad"), "toml parse error: bad", "TomlDe"},
      {CoreError::toml_ser("bad"), "toml serialize error: bad", "TomlSer"},
      {CoreError::json("bad"), "json error: bad", "Json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.message(), c.message);
    EXPECT_EQ(c.error.variant_name(), c.variant);
  }
}

// The message is built from the cause's text, while io_code returns the original code for
// comparison.
TEST(CoreErrorTest, IoKeepsTheOperatingSystemErrorAsItsCause) {
  const auto code = std::make_error_code(std::errc::no_such_file_or_directory);
  const CoreError error = CoreError::io(code);
  ASSERT_TRUE(error.cause().has_value());
  EXPECT_EQ(error.io_code(), code);
  EXPECT_EQ(error.message(), "io error: " + error.cause()->message);
  // Searched for, not compared, so the cause may say more than the system's own text.
  EXPECT_NE(error.cause()->message.find(code.message()), std::string::npos);
  // An error made from a plain description has no cause.
  EXPECT_FALSE(CoreError::invalid_vault("x").cause().has_value());
}

TEST(CoreErrorTest, QuotedFormEscapesControlAndInvalidBytes) {
  EXPECT_EQ(vantorel_core::error::quoted_form(std::string_view("a\tb\\c\x01\xff")), "\"a\\tb\\\\c\\u{1}\\xff\"");
  // Valid multibyte characters pass through unescaped.
  EXPECT_EQ(vantorel_core::error::quoted_form(std::string_view("日本")), "\"日本\"");
}

// Strings are quoted in the debug form, while numbers and booleans stand bare.
TEST(CoreErrorTest, DebugFormNamesVariantAndFields) {
  EXPECT_EQ(CoreError::schema_mismatch(2, 1).debug(), "SchemaMismatch { got: 2, expected: 1 }");
  EXPECT_EQ(CoreError::vault_not_empty("/v", true).debug(), "VaultNotEmpty { path: \"/v\", has_obsidian: true }");
}
