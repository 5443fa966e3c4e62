// Answers of the open and save pickers read line by line from a file, for window tests.
#include "scripted_dialogs.hpp"

#include <cstdlib>
#include <fstream>
#include <string>

namespace vantorel_lib::webview::dialogs {

using nlohmann::json;

std::unique_ptr<ScriptedDialogs> ScriptedDialogs::from_environment(bool automation) {
  if (!automation) return nullptr;
  const char* answers = std::getenv("VANTOREL_TEST_DIALOG_ANSWERS");
  if (answers == nullptr || *answers == '\0') return nullptr;
  const char* log = std::getenv("VANTOREL_TEST_DIALOG_LOG");
  std::optional<std::filesystem::path> log_path;
  if (log != nullptr && *log != '\0') log_path = log;
  return std::make_unique<ScriptedDialogs>(answers, std::move(log_path));
}

json ScriptedDialogs::answer(bool save, const json& options, state::AppState* state) {
  if (log_) {
    std::ofstream out(*log_, std::ios::app);
    out << options.dump() << '\n';
  }
  // The file is read afresh on every call, so a test may append answers as it goes.
  std::ifstream in(answers_);
  std::string line;
  std::size_t index = 0;
  bool found = false;
  while (std::getline(in, line)) {
    if (index++ == next_line_) {
      found = true;
      break;
    }
  }
  if (!found) return nullptr;
  ++next_line_;
  json chosen = json::parse(line, nullptr, false);
  if (!chosen.is_string()) return nullptr;
  if (save && state != nullptr) state->save_dialog_paths.record(chosen.get<std::string>());
  return chosen;
}

}  // namespace vantorel_lib::webview::dialogs
