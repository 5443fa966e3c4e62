#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "vantorel_storage/expected.hpp"

// The "normalizer" member of a tokenizer definition: rewrites text before it is split.
namespace vantorel_embed::detail {

class Normalizer {
 public:
  virtual ~Normalizer() = default;
  virtual vantorel_storage::Expected<std::string, std::string> normalize(std::string text) const = 0;

  // Builds "Replace" and "Sequence" normalizers; null JSON gives no normalizer (nullptr).
  // Any other type fails with "unsupported normalizer type: ...".
  static vantorel_storage::Expected<std::unique_ptr<Normalizer>, std::string> from_json(const nlohmann::json& config);
};

}  // namespace vantorel_embed::detail
