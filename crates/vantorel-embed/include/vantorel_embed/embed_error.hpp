#pragma once

#include <string>
#include <utility>

#include "vantorel_storage/expected.hpp"

namespace vantorel_embed {

// A failure of the embedding model, with its display text.
class EmbedError {
 public:
  enum class Kind {
    LoadTokenizer,   // "load tokenizer {path}: {reason}"
    Tokenize,        // "tokenize: {reason}"
    EmbeddingDim,    // "unexpected embedding dim: {D}"
    EmbeddingShape,  // "unexpected embedding shape: [..] for {n} texts"
    Onnx,            // "onnx: {ONNX Runtime's message}"
  };

  EmbedError(Kind kind, std::string message) : kind_(kind), message_(std::move(message)) {}

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }

 private:
  Kind kind_;
  std::string message_;
};

template <class T>
using EmbedResult = vantorel_storage::Expected<T, EmbedError>;

}  // namespace vantorel_embed
