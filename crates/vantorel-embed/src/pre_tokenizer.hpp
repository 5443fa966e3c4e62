#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "text_pattern.hpp"
#include "vantorel_storage/expected.hpp"

// The "pre_tokenizer" member of a tokenizer definition: cuts normalised text into the
// pieces that the model encodes one by one.
namespace vantorel_embed::detail {

class PreTokenizer {
 public:
  virtual ~PreTokenizer() = default;
  // Appends the pieces of text[piece] (offsets into text) to out, in order, none empty.
  virtual vantorel_storage::Expected<void, std::string> split(std::string_view text, Span piece,
                                                              std::vector<Span>& out) const = 0;

  // Builds "Split" and "Sequence"; null JSON gives nullptr. Any other type fails with
  // "unsupported pre-tokenizer type: ...".
  static vantorel_storage::Expected<std::unique_ptr<PreTokenizer>, std::string> from_json(const nlohmann::json& config);
};

// What a split keeps of the delimiters it found.
enum class SplitBehavior { Removed, Isolated, MergedWithPrevious, MergedWithNext, Contiguous };

// Cuts [0, length) at the given matches and arranges the parts by the behaviour (with the
// roles of matches and gaps swapped when invert is set). Empty parts are left out.
std::vector<Span> split_at_matches(std::size_t length, const std::vector<Span>& matches, SplitBehavior behavior,
                                   bool invert);

}  // namespace vantorel_embed::detail
