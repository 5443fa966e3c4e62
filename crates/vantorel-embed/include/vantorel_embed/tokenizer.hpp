#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_storage/expected.hpp"

// A subword tokenizer built from a `tokenizer.json` definition: added tokens, a normalizer
// (Replace, Sequence), a pre-tokenizer (Split, Sequence), a byte-pair-encoding model with
// byte fallback and a post-processor (TemplateProcessing, Sequence). Definitions that use
// any other component fail to load with an "unsupported ..." message rather than encode
// differently from the model's own tokenizer.
namespace vantorel_embed {

template <class T>
using TokenizerResult = vantorel_storage::Expected<T, std::string>;

// One encoded text: token ids and an attention mask of the same length (1 for a token,
// 0 for padding).
struct Encoding {
  std::vector<std::uint32_t> ids;
  std::vector<std::uint32_t> attention_mask;
};

enum class TruncationDirection { Left, Right };
enum class TruncationStrategy { LongestFirst, OnlyFirst, OnlySecond };

struct Truncation {
  std::size_t max_length = 512;  // special tokens included
  TruncationStrategy strategy = TruncationStrategy::LongestFirst;
  TruncationDirection direction = TruncationDirection::Right;  // Right drops tokens from the end
  std::size_t stride = 0;
};

enum class PaddingDirection { Left, Right };

struct Padding {
  std::optional<std::size_t> fixed_length;  // none: pad to the longest text of the batch
  PaddingDirection direction = PaddingDirection::Right;
  std::optional<std::size_t> pad_to_multiple_of;
  std::uint32_t pad_id = 0;
};

class Tokenizer {
 public:
  // Reads and parses a definition file; the error text is the reason alone.
  static TokenizerResult<Tokenizer> from_file(const std::filesystem::path& path);
  static TokenizerResult<Tokenizer> from_json(std::string_view json_text);

  Tokenizer(Tokenizer&&) noexcept;
  Tokenizer& operator=(Tokenizer&&) noexcept;
  ~Tokenizer();

  void set_truncation(std::optional<Truncation> truncation);
  const std::optional<Truncation>& truncation() const;
  // The padding the definition itself carries, if any; applied by encode and encode_batch.
  const std::optional<Padding>& padding() const;

  // Encodes one text. Malformed UTF-8 is read as U+FFFD per bad byte. Fails only when the
  // definition cannot encode the text (a regular expression gives up, or an unknown token
  // is needed that the vocabulary lacks).
  TokenizerResult<Encoding> encode(std::string_view text, bool add_special_tokens) const;
  // Encodes texts on the data-parallel pool; results in input order. The first failure
  // (by input position) is returned.
  TokenizerResult<std::vector<Encoding>> encode_batch(const std::vector<std::string>& texts,
                                                      bool add_special_tokens) const;

  std::optional<std::uint32_t> token_to_id(std::string_view token) const;

 private:
  struct Impl;
  explicit Tokenizer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantorel_embed
