#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "flat_map64.hpp"
#include "text_pattern.hpp"
#include "vantorel_storage/expected.hpp"

// The tokens a definition adds on top of the model's vocabulary (special tokens, chat
// markers, runs of white space, HTML-like tags). They are cut out of the text before the
// model sees it and map straight to their ids.
namespace vantorel_embed::detail {

class Normalizer;

struct AddedToken {
  std::string content;
  std::uint32_t id = 0;
  bool special = false;
  bool single_word = false;  // only as a whole word, not inside one
  bool lstrip = false;       // swallows white space on its left
  bool rstrip = false;       // swallows white space on its right
  bool normalized = false;   // matched in normalised text rather than in the raw text
};

// One stretch of a text: an added token (its id) or plain text for the model.
struct Section {
  Span span;
  std::optional<std::uint32_t> id;
};

class AddedVocabulary {
 public:
  // Normalised tokens are matched by their normalised form, so the normalizer (may be
  // null) is applied to their contents here.
  static vantorel_storage::Expected<AddedVocabulary, std::string> build(std::vector<AddedToken> tokens,
                                                                        const Normalizer* normalizer);

  // Cuts raw text at the tokens that are matched before normalisation.
  std::vector<Section> split_raw(std::string_view text) const { return raw_.split(text, tokens_); }
  // Cuts normalised text at the tokens that are matched after normalisation.
  std::vector<Section> split_normalized(std::string_view text) const { return normalized_.split(text, tokens_); }
  bool has_normalized_tokens() const { return !normalized_.empty(); }
  // The id of the added token with this content (the last one listed, if several).
  std::optional<std::uint32_t> id_of(std::string_view content) const {
    for (auto it = tokens_.rbegin(); it != tokens_.rend(); ++it) {
      if (it->content == content) return it->id;
    }
    return std::nullopt;
  }

 private:
  // A byte trie searched leftmost-longest, like the reference implementations do.
  class Matcher {
   public:
    void add(std::string_view content, std::uint32_t token_index);
    bool empty() const { return terminal_.size() <= 1; }
    std::vector<Section> split(std::string_view text, const std::vector<AddedToken>& tokens) const;

   private:
    FlatMap64 children_;                     // (node << 8 | byte) -> child node
    std::vector<std::int32_t> terminal_{-1};  // node -> token index, or -1
    bool first_byte_[256] = {};
  };

  std::vector<AddedToken> tokens_;
  Matcher raw_;
  Matcher normalized_;
};

}  // namespace vantorel_embed::detail
