// Tests of the storage error's display texts and quoted paths
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "vantorel_storage/error.hpp"

using vantorel_storage::StorageError;

// Pins the exact wording of each error kind, including the system text with its error number and
// the \xff escape for a byte that is not UTF-8.
TEST(StorageError, DisplayTexts) {
  const auto io = StorageError::io("/v/My Notes", std::error_code(ENOENT, std::system_category()));
  EXPECT_EQ(io.kind(), StorageError::Kind::Io);
  EXPECT_EQ(io.message(), "io error on \"/v/My Notes\": No such file or directory (os error 2)");
  EXPECT_EQ(StorageError::outside_root("/elsewhere/a.md").message(), "path outside vault root: \"/elsewhere/a.md\"");
  EXPECT_EQ(StorageError::invalid_utf8("/v/bad\xff.md").message(), "invalid utf-8 in file: \"/v/bad\\xff.md\"");
}

TEST(StorageError, QuotedFormKeepsTheMessageOnOneLine) {
  EXPECT_EQ(vantorel_storage::error::quoted_form("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u{1}\"");
  EXPECT_EQ(vantorel_storage::error::quoted_form("café"), "\"café\"");
}
