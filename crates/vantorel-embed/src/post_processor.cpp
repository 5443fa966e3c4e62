// Tokenizer, after encoding: the special tokens put around an encoded text
#include "post_processor.hpp"

#include <map>

#include "definition_steps.hpp"

namespace vantorel_embed::detail {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;

// One element of the single-text template: a run of special-token ids, or the text.
struct TemplatePiece {
  // True marks the place of the text; ids is then empty and process inserts the encoded text
  // instead.
  bool is_sequence = false;
  std::vector<std::uint32_t> ids;
};

// Puts fixed special-token ids around one encoded text, following the template piece by piece.
class TemplateProcessing final : public PostProcessor {
 public:
  explicit TemplateProcessing(std::vector<TemplatePiece> single) : single_(std::move(single)) {
    // Summed once, since the template never changes. Text pieces have no ids of their own and add
    // 0, so one token before and one after the text give 2.
    for (const auto& piece : single_) added_ += piece.ids.size();
  }

  std::size_t added_tokens() const override { return added_; }

  std::vector<std::uint32_t> process(std::vector<std::uint32_t> ids) const override {
    std::vector<std::uint32_t> out;
    out.reserve(ids.size() + added_);
    // Template order is output order. With pieces {1}, text, {2} and the ids 7, 8 the result is 1,
    // 7, 8, 2.
    for (const auto& piece : single_) {
      if (piece.is_sequence) {
        out.insert(out.end(), ids.begin(), ids.end());
      } else {
        out.insert(out.end(), piece.ids.begin(), piece.ids.end());
      }
    }
    return out;
  }

 private:
  std::vector<TemplatePiece> single_;
  std::size_t added_ = 0;
};

// Chains processors, each working on the complete output of the one before.
class SequenceProcessor final : public PostProcessor {
 public:
  explicit SequenceProcessor(std::vector<std::unique_ptr<PostProcessor>> steps) : steps_(std::move(steps)) {}

  std::size_t added_tokens() const override {
    std::size_t total = 0;
    // Works as a plain sum because each step reports a fixed count that does not depend on the ids
    // it is given.
    for (const auto& step : steps_) total += step->added_tokens();
    return total;
  }

  std::vector<std::uint32_t> process(std::vector<std::uint32_t> ids) const override {
    // Later steps wrap earlier ones: if the first adds 1 in front and the second adds 2 in front,
    // the ids 7, 8 become 2, 1, 7, 8.
    for (const auto& step : steps_) ids = step->process(std::move(ids));
    return ids;
  }

 private:
  std::vector<std::unique_ptr<PostProcessor>> steps_;
};

// Collects the special tokens by name, then resolves each template item against them, so process
// needs no look-ups by name.
Expected<std::unique_ptr<PostProcessor>, std::string> template_from_json(const nlohmann::json& config) {
  // special_tokens: name -> {"id": name, "ids": [...], "tokens": [...]}
  std::map<std::string, std::vector<std::uint32_t>, std::less<>> specials;
  // A missing table is not an error in itself; it only matters once the template names a special
  // token.
  if (const auto it = config.find("special_tokens"); it != config.end() && it->is_object()) {
    for (const auto& [name, entry] : it->items()) {
      specials[name] = entry.at("ids").get<std::vector<std::uint32_t>>();
    }
  }
  const auto single = config.find("single");
  if (single == config.end() || !single->is_array()) {
    return unexpected(std::string("post-processor TemplateProcessing: single must be an array"));
  }
  std::vector<TemplatePiece> pieces;
  for (const auto& item : *single) {
    // On an item that is not an object, find returns end() both times, so it ends in the
    // unsupported-item error below.
    if (const auto special = item.find("SpecialToken"); special != item.end()) {
      const auto name = special->at("id").get<std::string>();
      const auto found = specials.find(name);
      if (found == specials.end()) {
        return unexpected("post-processor TemplateProcessing: missing special token " + name);
      }
      // One special token may stand for several ids, and the whole run is copied into the piece.
      pieces.push_back({false, found->second});
    } else if (const auto sequence = item.find("Sequence"); sequence != item.end()) {
      // The single template handles one text, known as "A", so a reference to any other sequence
      // is refused while loading.
      if (sequence->at("id").get<std::string>() != "A") {
        return unexpected(std::string("post-processor TemplateProcessing: single template refers to sequence B"));
      }
      pieces.push_back({true, {}});
    } else {
      return unexpected("post-processor TemplateProcessing: unsupported template item " + item.dump());
    }
  }
  return std::unique_ptr<PostProcessor>(std::make_unique<TemplateProcessing>(std::move(pieces)));
}

}  // namespace

// Null JSON gives a null pointer, not an error, so callers must be ready for a definition without
// a post-processor.
Expected<std::unique_ptr<PostProcessor>, std::string> PostProcessor::from_json(const nlohmann::json& config) {
  if (config.is_null()) return std::unique_ptr<PostProcessor>();
  if (!config.is_object()) return unexpected(std::string("post-processor must be an object"));
  const std::string type = type_of(config);
  if (type == "TemplateProcessing") return template_from_json(config);
  if (type == "Sequence") {
    // Each listed processor is read by this same function, so sequences may nest; null entries are
    // left out, and the first failing one fails the whole sequence.
    auto steps = sequence_steps<PostProcessor>(config, "post-processor", "processors");
    if (!steps) return unexpected(std::move(steps).error());
    return std::unique_ptr<PostProcessor>(std::make_unique<SequenceProcessor>(std::move(*steps)));
  }
  return unexpected("unsupported post-processor type: " + type);
}

}  // namespace vantorel_embed::detail
