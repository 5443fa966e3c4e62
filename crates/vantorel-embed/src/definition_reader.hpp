#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "bpe_model.hpp"
#include "vantorel_storage/expected.hpp"

// Reads the JSON text of a tokenizer definition. The model's vocabulary and merges (most
// of a large definition: hundreds of thousands of entries) go straight into their final
// containers instead of a JSON tree; everything else is kept as a JSON tree.
namespace vantorel_embed::detail {

struct DefinitionText {
  nlohmann::json tree;  // the whole definition minus model.vocab and model.merges
  TokenMap vocab;
  std::vector<std::pair<std::string, std::string>> merges;
  bool has_vocab = false;
  bool has_merges = false;
};

vantorel_storage::Expected<DefinitionText, std::string> read_definition(std::string_view json_text);

}  // namespace vantorel_embed::detail
