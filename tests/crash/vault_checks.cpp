// Database and file checks of the crash test.
#include "vault_checks.hpp"

#include <sqlite3.h>

#include "vantorel_testing/temp_home.hpp"

namespace crash_test {

std::string integrity_check(const std::filesystem::path& database_file) {
  sqlite3* db = nullptr;
  // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database that would
  // pass the check; write access lets SQLite roll back a journal left by the kill.
  if (sqlite3_open_v2(database_file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
    // A failed open can still return a handle, so the message is copied before the close frees it.
    std::string reason = db ? sqlite3_errmsg(db) : "cannot open";
    sqlite3_close(db);
    return "open failed: " + reason;
  }
  std::string answer;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) != SQLITE_OK) {
    answer = std::string("prepare failed: ") + sqlite3_errmsg(db);
  } else {
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      if (!answer.empty()) answer += "\n";
      answer += reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
  }
  // Finalizing comes first, since sqlite3_close refuses while a statement is open; a null
  // statement is a no-op.
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return answer;
}

std::map<std::string, std::string> files_below(const std::filesystem::path& root) {
  std::map<std::string, std::string> files;
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      files[std::filesystem::relative(it->path(), root).generic_string()] = vantorel_testing::read_file(it->path());
    }
  }
  return files;
}

std::string note_text(const std::string& label, std::size_t approximate_size) {
  std::string text = "# " + label + "\n\n";
  // With label "a" and size 200, the 5-byte heading takes three 51-byte lines (158), as a fourth
  // would reach 209; the ending makes 168.
  const std::string line = "Line of " + label + " with a [[link]] and #tag words to index.\n";
  while (text.size() + line.size() < approximate_size) text += line;
  text += "End of " + label + ".\n";
  return text;
}

}  // namespace crash_test
