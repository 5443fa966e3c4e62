// Tokenizer, third stage: cutting normalised text into the pieces the model encodes
#include "pre_tokenizer.hpp"

#include <algorithm>

#include "definition_steps.hpp"

namespace vantorel_embed::detail {

namespace {

using vantorel_storage::Expected;
using vantorel_storage::unexpected;

// A stretch of the text being split, either a match of the pattern or the gap beside one.
// split_at_matches first lays these end to end from 0 to length, then each behaviour only decides
// which to drop and which neighbours to join, so no offset has to be worked out twice.
struct Part {
  Span span;
  bool is_match;
};

class SplitPreTokenizer final : public PreTokenizer {
 public:
  SplitPreTokenizer(TextPattern pattern, SplitBehavior behavior, bool invert)
      : pattern_(std::move(pattern)), behavior_(behavior), invert_(invert) {}

  Expected<void, std::string> split(std::string_view text, Span piece, std::vector<Span>& out) const override {
    // The pattern is given the piece alone, so anchors and lookaround in it cannot see the text on
    // either side.
    const std::string_view inside = text.substr(piece.first, piece.second - piece.first);
    auto matches = pattern_.find_all(inside);
    if (!matches) return unexpected(std::move(matches).error());
    for (const auto& [start, stop] : split_at_matches(inside.size(), *matches, behavior_, invert_)) {
      // Offsets from split_at_matches count from the start of the piece; with piece {10, 15}, a
      // part {2, 5} is stored as {12, 15}.
      out.emplace_back(piece.first + start, piece.first + stop);
    }
    return {};
  }

 private:
  TextPattern pattern_;
  SplitBehavior behavior_;
  bool invert_;
};

class SequencePreTokenizer final : public PreTokenizer {
 public:
  explicit SequencePreTokenizer(std::vector<std::unique_ptr<PreTokenizer>> steps) : steps_(std::move(steps)) {}

  // Each step cuts the spans left by the step before it, all counted from the start of text.
  // Results reach out only after the last step, so a failing step leaves out as it was.
  Expected<void, std::string> split(std::string_view text, Span piece, std::vector<Span>& out) const override {
    std::vector<Span> current{piece};
    std::vector<Span> next;
    for (const auto& step : steps_) {
      next.clear();
      for (const Span& part : current) {
        if (auto done = step->split(text, part, next); !done) return done;
      }
      // next now holds the old spans, which is why the loop clears it before the following step
      // appends.
      current.swap(next);
    }
    for (const Span& part : current) {
      // With no steps, current is still the caller's piece, which may be empty.
      if (part.second > part.first) out.push_back(part);
    }
    return {};
  }

 private:
  std::vector<std::unique_ptr<PreTokenizer>> steps_;
};

// A missing behavior arrives as null JSON and fails with the name "null"; there is no default.
Expected<SplitBehavior, std::string> behavior_from(const nlohmann::json& value) {
  const std::string name = value.is_string() ? value.get<std::string>() : value.dump();
  if (name == "Removed") return SplitBehavior::Removed;
  if (name == "Isolated") return SplitBehavior::Isolated;
  if (name == "MergedWithPrevious") return SplitBehavior::MergedWithPrevious;
  if (name == "MergedWithNext") return SplitBehavior::MergedWithNext;
  if (name == "Contiguous") return SplitBehavior::Contiguous;
  return unexpected("unsupported Split behavior: " + name);
}

}  // namespace

// Matches must be in text order, not overlap and lie within length, as find_all returns them. The
// examples below use "a--b" with matches {1, 2} and {2, 3}, which gives the parts {0, 1}, {1, 2},
// {2, 3} and {3, 4}.
std::vector<Span> split_at_matches(std::size_t length, const std::vector<Span>& matches, SplitBehavior behavior,
                                   bool invert) {
  // Matches and the gaps between them, in text order.
  std::vector<Part> parts;
  if (length == 0) {
    parts.push_back({{0, 0}, false});
  } else {
    std::size_t previous = 0;
    for (const auto& match : matches) {
      if (previous != match.first) parts.push_back({{previous, match.first}, false});
      // An empty match is kept as a part for now because it still cuts: {2, 2} in a text of length
      // 4 leaves {0, 2} and {2, 4}.
      parts.push_back({match, true});
      previous = match.second;
    }
    if (previous != length) parts.push_back({{previous, length}, false});
  }
  // After the swap, Removed keeps what the pattern matched and drops the rest.
  if (invert) {
    for (auto& part : parts) part.is_match = !part.is_match;
  }

  std::vector<Span> pieces;
  switch (behavior) {
    case SplitBehavior::Removed:
      for (const auto& part : parts) {
        if (!part.is_match) pieces.push_back(part.span);
      }
      break;
    case SplitBehavior::Isolated:
      for (const auto& part : parts) pieces.push_back(part.span);
      break;
    case SplitBehavior::MergedWithPrevious: {
      bool previous_match = false;
      for (const auto& part : parts) {
        // Only the first match of a run joins the gap before it: "a--b" gives {0, 2}, {2, 3}, {3,
        // 4}. A match at the very start has nothing to join and stands alone.
        if (part.is_match && !previous_match && !pieces.empty()) {
          pieces.back().second = part.span.second;
        } else {
          pieces.push_back(part.span);
        }
        previous_match = part.is_match;
      }
      break;
    }
    case SplitBehavior::MergedWithNext: {
      bool previous_match = false;
      // The mirror image, walked from the end so that the match nearest the following gap joins
      // it: "a--b" gives {0, 1}, {1, 2}, {2, 4}.
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
        if (it->is_match && !previous_match && !pieces.empty()) {
          pieces.back().first = it->span.first;
        } else {
          pieces.push_back(it->span);
        }
        previous_match = it->is_match;
      }
      std::reverse(pieces.begin(), pieces.end());
      break;
    }
    case SplitBehavior::Contiguous: {
      bool previous_match = false;
      bool first = true;
      for (const auto& part : parts) {
        // Neighbours of the same kind become one piece, so "a--b" gives {0, 1}, {1, 3}, {3, 4}.
        // Without first, a leading gap would equal the initial false and reach for back() of an
        // empty vector.
        if (part.is_match == previous_match && !first) {
          pieces.back().second = part.span.second;
        } else {
          pieces.push_back(part.span);
        }
        previous_match = part.is_match;
        first = false;
      }
      break;
    }
  }
  // Done last, when empty matches have already had their effect on the cuts.
  std::erase_if(pieces, [](const Span& span) { return span.second <= span.first; });
  return pieces;
}

Expected<std::unique_ptr<PreTokenizer>, std::string> PreTokenizer::from_json(const nlohmann::json& config) {
  if (config.is_null()) return std::unique_ptr<PreTokenizer>();
  if (!config.is_object()) return unexpected(std::string("pre-tokenizer must be an object"));
  const std::string type = type_of(config);
  if (type == "Split") {
    auto pattern = TextPattern::from_json(config.value("pattern", nlohmann::json()));
    if (!pattern) return unexpected("pre-tokenizer Split: " + pattern.error());
    auto behavior = behavior_from(config.value("behavior", nlohmann::json()));
    if (!behavior) return unexpected(std::move(behavior).error());
    const auto invert = config.find("invert");
    // An invert that is absent or not a boolean counts as false.
    const bool inverted = invert != config.end() && invert->is_boolean() && invert->get<bool>();
    return std::unique_ptr<PreTokenizer>(std::make_unique<SplitPreTokenizer>(std::move(*pattern), *behavior, inverted));
  }
  if (type == "Sequence") {
    auto steps = sequence_steps<PreTokenizer>(config, "pre-tokenizer", "pretokenizers");
    if (!steps) return unexpected(std::move(steps).error());
    return std::unique_ptr<PreTokenizer>(std::make_unique<SequencePreTokenizer>(std::move(*steps)));
  }
  return unexpected("unsupported pre-tokenizer type: " + type);
}

}  // namespace vantorel_embed::detail
