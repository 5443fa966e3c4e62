// The sentence-embedding model: tokenizes texts, runs the ONNX session, returns unit vectors
#include "vantorel_embed/embedder.hpp"

#include <array>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "ort_environment.hpp"
#include "vantorel_embed/model_io.hpp"
#include "vantorel_embed/tokenizer.hpp"

namespace vantorel_embed {

namespace {

using vantorel_storage::unexpected;

// Gives every runtime failure the same kind and the "onnx: " prefix; callers pass the bare reason.
EmbedError onnx_error(std::string message) { return EmbedError(EmbedError::Kind::Onnx, "onnx: " + message); }

Ort::SessionOptions session_options() {
  Ort::SessionOptions options;
  // Device selection by policy; this build relies on the CPU provider alone, so a
  // refusal changes nothing and is ignored.
  if (OrtStatus* status = Ort::GetApi().SessionOptionsSetEpSelectionPolicy(
          options, OrtExecutionProviderDevicePolicy_MAX_EFFICIENCY)) {
    // A non-null status belongs to the caller and would leak if it were not released.
    Ort::GetApi().ReleaseStatus(status);
  }
  options.SetGraphOptimizationLevel(ORT_ENABLE_LAYOUT);
  // Lets a single operator use up to four threads; it does not limit how many runs happen at once.
  options.SetIntraOpNumThreads(4);
  return options;
}

}  // namespace

// The tokenizer and the session it feeds live and move together; load creates both before an
// Embedder exists, so there is no half-loaded state.
struct Embedder::Impl {
  Tokenizer tokenizer;
  Ort::Session session;
};

Embedder::Embedder(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// The moves and the destructor are defined here, where Impl is complete, because deleting through
// a unique_ptr needs the full type.
Embedder::Embedder(Embedder&&) noexcept = default;
Embedder& Embedder::operator=(Embedder&&) noexcept = default;
Embedder::~Embedder() = default;

// Loads the tokenizer first, then the runtime environment, then the session. The first failure is
// returned, so a bad tokenizer is reported even when the model file is missing too.
EmbedResult<Embedder> Embedder::load(const std::filesystem::path& model, const std::filesystem::path& tokenizer_path) {
  auto tokenizer = Tokenizer::from_file(tokenizer_path);
  if (!tokenizer) {
    return unexpected(EmbedError(EmbedError::Kind::LoadTokenizer,
                                 fmt::format("load tokenizer {}: {}", tokenizer_path.string(), tokenizer.error())));
  }
  // Set before the tokenizer moves into Impl, so it applies to every later batch. embed_prepared
  // makes no length check of its own.
  tokenizer->set_truncation(Truncation{kMaxTokens, TruncationStrategy::LongestFirst, TruncationDirection::Right, 0});

  // Must come before session_options, which already calls the runtime: the library version is
  // checked in here, and the session needs the environment.
  auto environment = detail::ort_environment();
  if (!environment) return unexpected(onnx_error(environment.error()));
  try {
    Ort::SessionOptions options = session_options();
    std::error_code ec;
    // The error_code overload returns false instead of throwing a filesystem error, which the
    // handler below would not catch.
    if (!std::filesystem::is_regular_file(model, ec)) {
      return unexpected(onnx_error("model file not found: " + model.string()));
    }
    // c_str() gives the path in the platform's native character type, which is what the session
    // constructor takes (wide on Windows).
    Ort::Session session(**environment, model.c_str(), options);
    return Embedder(std::make_unique<Impl>(Impl{std::move(*tokenizer), std::move(session)}));
  } catch (const Ort::Exception& ex) {
    return unexpected(onnx_error(ex.what()));
  }
}

// Puts the query or document prompt in front of the text and runs it as a batch of one. The prompt
// counts towards the token limit like any other text.
EmbedResult<std::vector<EmbeddingVector>> Embedder::embed(std::string_view text, bool is_query) {
  std::string formed(is_query ? kQueryPrompt : kDocumentPrompt);
  formed.append(text);
  std::vector<std::string> texts;
  texts.push_back(std::move(formed));
  return embed_prepared(std::move(texts));
}

// Embeds the texts as they are, with no prompt added. They are copied because embed_prepared takes
// ownership of its batch.
EmbedResult<std::vector<EmbeddingVector>> Embedder::embed_raw(const std::vector<std::string>& texts) {
  if (texts.empty()) return std::vector<EmbeddingVector>{};
  return embed_prepared(std::vector<std::string>(texts));
}

// The shared path of both public calls: tokenize, pad into matrices, run the session, check the
// output's type and shape, then copy out and scale each row. Nothing is returned for part of a
// batch.
EmbedResult<std::vector<EmbeddingVector>> Embedder::embed_prepared(std::vector<std::string> texts) {
  if (texts.empty()) return std::vector<EmbeddingVector>{};
  auto encodings = impl_->tokenizer.encode_batch(texts, true);
  if (!encodings) return unexpected(EmbedError(EmbedError::Kind::Tokenize, "tokenize: " + encodings.error()));
  ModelInputs inputs = build_model_inputs(*encodings);
  const std::size_t count = inputs.rows;

  try {
    const Ort::MemoryInfo memory = Ort::MemoryInfo::CreateCpu(OrtArenaAllocator, OrtMemTypeDefault);
    const std::array<std::int64_t, 2> shape{static_cast<std::int64_t>(inputs.rows),
                                            static_cast<std::int64_t>(inputs.columns)};
    // The tensors wrap the vectors in inputs without copying them, so inputs must stay alive and
    // unchanged until Run returns.
    std::array<Ort::Value, 2> tensors{
        Ort::Value::CreateTensor<std::int64_t>(memory, inputs.input_ids.data(), inputs.input_ids.size(),
                                               shape.data(), shape.size()),
        Ort::Value::CreateTensor<std::int64_t>(memory, inputs.attention_mask.data(), inputs.attention_mask.size(),
                                               shape.data(), shape.size())};
    const std::array<const char*, 2> input_names{"input_ids", "attention_mask"};
    // Input and output names must match those in the model graph; otherwise Run throws and the
    // call ends in an Onnx error.
    const std::array<const char*, 1> output_names{"sentence_embedding"};
    auto outputs = impl_->session.Run(Ort::RunOptions{nullptr}, input_names.data(), tensors.data(), tensors.size(),
                                      output_names.data(), output_names.size());
    if (outputs.size() != 1 || !outputs[0].IsTensor()) {
      return unexpected(onnx_error("output sentence_embedding is not a tensor"));
    }
    const auto info = outputs[0].GetTensorTypeAndShapeInfo();
    if (info.GetElementType() != ONNX_TENSOR_ELEMENT_DATA_TYPE_FLOAT) {
      return unexpected(onnx_error("output sentence_embedding is not a tensor of 32-bit floats"));
    }
    const std::vector<std::int64_t> dims = info.GetShape();
    // The width is checked before the row count, so a model of another size gets its own error
    // kind. A scalar output has no dimensions and is reported as width 0.
    const std::int64_t width = dims.empty() ? 0 : dims.back();
    if (width != static_cast<std::int64_t>(kEmbeddingDim)) {
      return unexpected(EmbedError(EmbedError::Kind::EmbeddingDim, fmt::format("unexpected embedding dim: {}", width)));
    }
    // Exactly one row per text: anything else would mean reading past the output or
    // handing back rows that belong to no text.
    if (dims.size() != 2 || dims[0] != static_cast<std::int64_t>(count) ||
        info.GetElementCount() != count * kEmbeddingDim) {
      return unexpected(EmbedError(EmbedError::Kind::EmbeddingShape,
                                   fmt::format("unexpected embedding shape: [{}] for {} texts", fmt::join(dims, ", "),
                                               count)));
    }
    const float* values = outputs[0].GetTensorData<float>();
    std::vector<EmbeddingVector> vectors;
    vectors.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
      // Row k starts at k * kEmbeddingDim, as rows lie one after another. It is copied because
      // outputs owns the buffer and frees it on return.
      EmbeddingVector row(values + k * kEmbeddingDim, values + (k + 1) * kEmbeddingDim);
      normalize_row(row);
      vectors.push_back(std::move(row));
    }
    return vectors;
  } catch (const Ort::Exception& ex) {
    return unexpected(onnx_error(ex.what()));
  }
}

}  // namespace vantorel_embed
