#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "flat_map64.hpp"
#include "vantorel_storage/expected.hpp"

// The byte-pair-encoding model of a tokenizer definition: vocabulary, ranked merges,
// unknown token and byte fallback.
namespace vantorel_embed::detail {

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
};

using TokenMap = std::unordered_map<std::string, std::uint32_t, StringHash, std::equal_to<>>;

struct BpeConfig {
  TokenMap vocab;
  std::vector<std::pair<std::string, std::string>> merges;  // in rank order
  std::optional<std::string> unk_token;
  bool byte_fallback = false;
  bool fuse_unk = false;
  bool ignore_merges = false;
};

class BpeModel {
 public:
  // Fails when a merge names a token, or forms a token, that the vocabulary lacks.
  static vantorel_storage::Expected<BpeModel, std::string> build(BpeConfig config);

  BpeModel(BpeModel&&) noexcept;
  BpeModel& operator=(BpeModel&&) noexcept;
  ~BpeModel();

  // Appends the ids of one pre-tokenized piece (valid UTF-8, not empty). Fails only when
  // the unknown token is needed but missing from the vocabulary.
  vantorel_storage::Expected<void, std::string> encode(std::string_view piece, std::vector<std::uint32_t>& ids) const;

  std::optional<std::uint32_t> token_to_id(std::string_view token) const;
  std::size_t vocab_size() const { return vocab_.size(); }

 private:
  BpeModel();
  struct SegmentCache;

  vantorel_storage::Expected<void, std::string> encode_segment(std::string_view bytes, const char32_t* cps,
                                                               std::size_t count, std::vector<std::uint32_t>& ids,
                                                               bool& last_was_unk) const;
  vantorel_storage::Expected<void, std::string> fall_back(std::string_view bytes, std::vector<std::uint32_t>& ids,
                                                          bool& last_was_unk, bool& used_unk) const;
  std::optional<std::uint32_t> char_id(char32_t cp) const;

  TokenMap vocab_;
  // (left id << 32 | right id) -> (rank << 32 | merged id)
  FlatMap64 merges_;
  // (last code point of a left part << 32 | first code point of a right part) for every
  // merge: two neighbouring characters outside this set are never joined by any merge,
  // so a piece can be encoded as independent segments between them.
  FlatMap64 joinable_;
  FlatMap64 char_ids_;
  std::array<std::uint32_t, 128> ascii_ids_{};
  std::array<std::optional<std::uint32_t>, 256> byte_ids_{};
  std::optional<std::string> unk_token_;
  std::optional<std::uint32_t> unk_id_;
  bool byte_fallback_ = false;
  bool fuse_unk_ = false;
  bool ignore_merges_ = false;
  std::unique_ptr<SegmentCache> cache_;
};

}  // namespace vantorel_embed::detail
