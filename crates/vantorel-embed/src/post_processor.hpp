#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vantorel_storage/expected.hpp"

// The "post_processor" member of a tokenizer definition: puts the special tokens around
// an encoded text.
namespace vantorel_embed::detail {

class PostProcessor {
 public:
  virtual ~PostProcessor() = default;
  // Number of ids that process() adds to a single text.
  virtual std::size_t added_tokens() const = 0;
  virtual std::vector<std::uint32_t> process(std::vector<std::uint32_t> ids) const = 0;

  // Builds "TemplateProcessing" and "Sequence"; null JSON gives nullptr. Any other type
  // fails with "unsupported post-processor type: ...".
  static vantorel_storage::Expected<std::unique_ptr<PostProcessor>, std::string> from_json(const nlohmann::json& config);
};

}  // namespace vantorel_embed::detail
