// Tokenizer, second stage: the definition's normalizer rewriting text before it is split
#include "normalizer.hpp"

#include <vector>

#include "definition_steps.hpp"
#include "text_pattern.hpp"

namespace vantorel_embed::detail {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;

// Finds all matches in the original text first and then builds a new string, so inserted content
// is never searched again.
class ReplaceNormalizer final : public Normalizer {
 public:
  ReplaceNormalizer(TextPattern pattern, std::string content)
      : pattern_(std::move(pattern)), content_(std::move(content)) {}

  Expected<std::string, std::string> normalize(std::string text) const override {
    auto matches = pattern_.find_all(text);
    if (!matches) return unexpected(std::move(matches).error());
    if (matches->empty()) return text;
    std::string out;
    // Counts the matched text as well as its replacements, so the result always fits and the
    // appends do not reallocate.
    out.reserve(text.size() + matches->size() * content_.size());
    // End of the last match copied. Matches must be in order and not overlap, or start - copied
    // would wrap around. Replacing " " by "_" in "a b" has the match (1, 2): "a", then "_", then
    // the rest "b".
    std::size_t copied = 0;
    for (const auto& [start, stop] : *matches) {
      out.append(text, copied, start - copied);
      out.append(content_);
      copied = stop;
    }
    out.append(text, copied, std::string::npos);
    return out;
  }

 private:
  TextPattern pattern_;
  std::string content_;
};

class SequenceNormalizer final : public Normalizer {
 public:
  explicit SequenceNormalizer(std::vector<std::unique_ptr<Normalizer>> steps) : steps_(std::move(steps)) {}

  Expected<std::string, std::string> normalize(std::string text) const override {
    // Each step rewrites the previous step's output, so the order matters. The first failure ends
    // the chain, and an empty list returns the text unchanged.
    for (const auto& step : steps_) {
      auto next = step->normalize(std::move(text));
      if (!next) return next;
      text = std::move(*next);
    }
    return text;
  }

 private:
  std::vector<std::unique_ptr<Normalizer>> steps_;
};

}  // namespace

Expected<std::unique_ptr<Normalizer>, std::string> Normalizer::from_json(const nlohmann::json& config) {
  if (config.is_null()) return std::unique_ptr<Normalizer>();
  if (!config.is_object()) return unexpected(std::string("normalizer must be an object"));
  const std::string type = type_of(config);
  if (type == "Replace") {
    // A missing pattern is passed on as null JSON, leaving the verdict to TextPattern::from_json.
    auto pattern = TextPattern::from_json(config.value("pattern", nlohmann::json()));
    if (!pattern) return unexpected("normalizer Replace: " + pattern.error());
    const auto content = config.find("content");
    if (content == config.end() || !content->is_string()) {
      return unexpected(std::string("normalizer Replace: content must be a string"));
    }
    return std::unique_ptr<Normalizer>(
        std::make_unique<ReplaceNormalizer>(std::move(*pattern), content->get<std::string>()));
  }
  if (type == "Sequence") {
    // Calls back into this function for each listed item, so sequences may nest and null items are
    // dropped.
    auto steps = sequence_steps<Normalizer>(config, "normalizer", "normalizers");
    if (!steps) return unexpected(std::move(steps).error());
    return std::unique_ptr<Normalizer>(std::make_unique<SequenceNormalizer>(std::move(*steps)));
  }
  return unexpected("unsupported normalizer type: " + type);
}

}  // namespace vantorel_embed::detail
