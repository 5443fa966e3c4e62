#pragma once

// What the crash test checks after a kill: the database's own consistency check and
// the texts of the vault's files.

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>

namespace crash_test {

// The answer of "PRAGMA integrity_check" on the vault's database ("ok" when sound), or
// the reason it could not run.
std::string integrity_check(const std::filesystem::path& database_file);

// Every regular file below `root` (hidden folders included), by path relative to it.
std::map<std::string, std::string> files_below(const std::filesystem::path& root);

// A note's text that names it and its version on the first and last line, so that a
// torn or mixed file never equals any text the test wrote.
std::string note_text(const std::string& label, std::size_t approximate_size);

}  // namespace crash_test
