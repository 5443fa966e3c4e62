#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>

#include <nlohmann/json.hpp>

#include "vantorel_lib/app_state.hpp"

// Scripted answers for the open and save pickers, so window tests can drive flows that
// would otherwise stop at a native dialog. Active only under automation with an answers
// file; called on the main thread only.
namespace vantorel_lib::webview::dialogs {

class ScriptedDialogs {
 public:
  ScriptedDialogs(std::filesystem::path answers, std::optional<std::filesystem::path> log)
      : answers_(std::move(answers)), log_(std::move(log)) {}

  // From VANTOREL_TEST_DIALOG_ANSWERS and VANTOREL_TEST_DIALOG_LOG; nothing without
  // automation or without the answers variable.
  static std::unique_ptr<ScriptedDialogs> from_environment(bool automation);

  // Appends the options to the log as one JSON line, then answers the next line of the answers file parsed as JSON: a
  // path, or null (also for a line that is not a JSON text, or when the lines ran out).
  // A save answer is recorded in `state` as the real save dialog records its path.
  nlohmann::json answer(bool save, const nlohmann::json& options, state::AppState* state);

 private:
  std::filesystem::path answers_;
  std::optional<std::filesystem::path> log_;
  std::size_t next_line_ = 0;
};

}  // namespace vantorel_lib::webview::dialogs
