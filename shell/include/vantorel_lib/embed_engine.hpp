#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/embed_index.hpp"
#include "vantorel_embed/embedder.hpp"
#include "vantorel_search/vector.hpp"
#include "vantorel_storage/expected.hpp"

// The desktop process's single owner of the embedding model and of the cached
// in-memory vector index.
namespace vantorel_lib::embed_engine {

using vantorel_core::embed_index::Fingerprint;
using vantorel_search::vector::VectorIndex;
using Vectors = std::vector<vantorel_embed::EmbeddingVector>;
// A failed embedding request: its display text, and whether the model could not be
// had at all (no model folder or a failed load), which callers wait out rather than
// blaming the texts they sent.
struct EngineError {
  std::string message;
  bool model_unavailable = false;
};
template <class T>
using EngineResult = vantorel_storage::Expected<T, EngineError>;

inline constexpr const char* kModelUnavailable = "embedding model not available";

class EmbedEngine {
 public:
  // `model_dir` held "model_q4.onnx" when the set-up looked; none disables embedding.
  explicit EmbedEngine(std::optional<std::filesystem::path> model_dir);

  const std::optional<std::filesystem::path>& model_dir() const { return model_dir_; }

  // One vector for the text behind the query or document prompt. Blocks; loads the
  // model on first use (a failed load is retried by the next request).
  EngineResult<Vectors> embed_blocking(const std::string& text, bool is_query);
  // One vector per fully formed text. Blocks.
  EngineResult<Vectors> embed_raw_blocking(const std::vector<std::string>& texts);

  // The cached index when it was built for this vault and this fingerprint.
  // `vault_key` names the vault (its database file), so another vault with an equal
  // fingerprint never gets this vault's index.
  std::shared_ptr<const VectorIndex> cached_index(const std::string& vault_key, Fingerprint fingerprint) const;
  std::shared_ptr<const VectorIndex> store_index(const std::string& vault_key, Fingerprint fingerprint,
                                                 VectorIndex index);
  // Brings the cache up to date with the vault's active vectors; failures are dropped.
  void warm_index(const vantorel_core::db::Pool& pool);
  void clear_index();

  // The cache key of a vault database.
  static std::string vault_key_of(const vantorel_core::db::Pool& pool);

 private:
  struct CachedIndex {
    std::string vault_key;
    Fingerprint fingerprint;
    std::shared_ptr<const VectorIndex> index;
  };

  // Runs `use` with the loaded embedder, loading it first when needed. Caller holds
  // embedder_mutex_.
  template <class F>
  EngineResult<Vectors> with_embedder(F&& use);

  const std::optional<std::filesystem::path> model_dir_;
  std::mutex embedder_mutex_;  // held across load and inference: embedding is serialised
  std::optional<vantorel_embed::Embedder> embedder_;
  mutable std::mutex index_mutex_;  // never held together with embedder_mutex_
  std::optional<CachedIndex> index_cache_;
};

}  // namespace vantorel_lib::embed_engine
