#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantorel_storage/expected.hpp"

// What the step readers of a tokenizer definition (normalizer, pre-tokenizer,
// post-processor) share: a step names its kind in a "type" member, and a "Sequence"
// lists steps of the same family.
namespace vantorel_embed::detail {

// The "type" member of a step, "(none)" when it is missing or not a string.
inline std::string type_of(const nlohmann::json& config) {
  const auto it = config.find("type");
  return it != config.end() && it->is_string() ? it->get<std::string>() : std::string("(none)");
}

// The steps of a "Sequence" step of `family` (as messages name it), listed under
// `list_key`, each read by Step::from_json. Steps that read as none are left out;
// the first step that fails fails the whole sequence with its message.
template <class Step>
vantorel_storage::Expected<std::vector<std::unique_ptr<Step>>, std::string> sequence_steps(
    const nlohmann::json& config, std::string_view family, const char* list_key) {
  const auto list = config.find(list_key);
  if (list == config.end() || !list->is_array()) {
    return vantorel_storage::unexpected(std::string(family) + " Sequence: " + list_key + " must be an array");
  }
  std::vector<std::unique_ptr<Step>> steps;
  for (const auto& item : *list) {
    auto step = Step::from_json(item);
    if (!step) return vantorel_storage::unexpected(std::move(step).error());
    if (*step) steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace vantorel_embed::detail
