#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel_embed/embed_error.hpp"

// The sentence-embedding model: a tokenizer.json definition and an ONNX model run by ONNX
// Runtime on the CPU, turning texts into 768-dimensional unit-length vectors.
namespace vantorel_embed {

inline constexpr std::size_t kEmbeddingDim = 768;
// Longest token sequence fed to the model, special tokens included.
inline constexpr std::size_t kMaxTokens = 2048;
inline constexpr std::string_view kQueryPrompt = "task: search result | query: ";
inline constexpr std::string_view kDocumentPrompt = "title: none | text: ";

using EmbeddingVector = std::vector<float>;

class Embedder {
 public:
  // Loads the tokenizer first (failure: "load tokenizer {path}: {reason}", and the model
  // file is not looked at), then creates the inference session (failure: "onnx: ...").
  static EmbedResult<Embedder> load(const std::filesystem::path& model, const std::filesystem::path& tokenizer);

  Embedder(Embedder&&) noexcept;
  Embedder& operator=(Embedder&&) noexcept;
  ~Embedder();

  // One vector for the text behind the query prompt or the document prompt.
  EmbedResult<std::vector<EmbeddingVector>> embed(std::string_view text, bool is_query);
  // One vector per text, texts taken as they are; an empty list returns at once.
  EmbedResult<std::vector<EmbeddingVector>> embed_raw(const std::vector<std::string>& texts);
  // The shared core: a non-empty list of fully formed texts.
  EmbedResult<std::vector<EmbeddingVector>> embed_prepared(std::vector<std::string> texts);

 private:
  struct Impl;
  explicit Embedder(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vantorel_embed
