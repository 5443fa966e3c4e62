#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "vantorel_core/error.hpp"
#include "vantorel_storage/expected.hpp"

// Whole-file reads of the small settings and state files around a vault.
namespace vantorel_core::read_text {

// The file's bytes, or the operating-system error (missing, unreadable, a folder).
vantorel_storage::Expected<std::string, std::error_code> read_bytes(const std::filesystem::path& path);

// The file as UTF-8 text; Io when it cannot be read or is not valid UTF-8.
Result<std::string> read_utf8(const std::filesystem::path& path);

}  // namespace vantorel_core::read_text
