// The desktop's single owner of the embedding model and of the cached vector index
#include "vantorel_lib/embed_engine.hpp"

#include <spdlog/spdlog.h>

namespace vantorel_lib::embed_engine {

// Only the folder is stored here; the model itself is loaded by the first call that needs it, so
// construction stays cheap.
EmbedEngine::EmbedEngine(std::optional<std::filesystem::path> model_dir) : model_dir_(std::move(model_dir)) {}

// Must be called with embedder_mutex_ held, since it may fill embedder_. A failed load leaves
// embedder_ empty, so the next call tries again. The flag in EngineError tells the two failures
// apart: true when there is no usable model, false when the loaded model rejected this input.
template <class F>
EngineResult<Vectors> EmbedEngine::with_embedder(F&& use) {
  if (!embedder_) {
    if (!model_dir_) return vantorel_storage::unexpected(EngineError{kModelUnavailable, true});
    auto loaded = vantorel_embed::Embedder::load(*model_dir_ / "model_q4.onnx", *model_dir_ / "tokenizer.json");
    if (!loaded) return vantorel_storage::unexpected(EngineError{loaded.error().message(), true});
    embedder_.emplace(std::move(loaded).value());
    spdlog::info("embed engine: model loaded");
  }
  auto result = use(*embedder_);
  if (!result) return vantorel_storage::unexpected(EngineError{result.error().message(), false});
  return std::move(result).value();
}

// The lock covers the load as well as the embedding, so concurrent callers queue here and the
// model is loaded once.
EngineResult<Vectors> EmbedEngine::embed_blocking(const std::string& text, bool is_query) {
  std::lock_guard lock(embedder_mutex_);
  return with_embedder([&](vantorel_embed::Embedder& e) { return e.embed(text, is_query); });
}

EngineResult<Vectors> EmbedEngine::embed_raw_blocking(const std::vector<std::string>& texts) {
  std::lock_guard lock(embedder_mutex_);
  return with_embedder([&](vantorel_embed::Embedder& e) { return e.embed_raw(texts); });
}

// Both the vault and the fingerprint must match. Null means that the caller has to build the index
// anew.
std::shared_ptr<const VectorIndex> EmbedEngine::cached_index(const std::string& vault_key,
                                                             Fingerprint fingerprint) const {
  std::lock_guard lock(index_mutex_);
  if (index_cache_ && index_cache_->vault_key == vault_key && index_cache_->fingerprint == fingerprint) {
    return index_cache_->index;
  }
  return nullptr;
}

std::shared_ptr<const VectorIndex> EmbedEngine::store_index(const std::string& vault_key, Fingerprint fingerprint,
                                                            VectorIndex index) {
  auto shared = std::make_shared<const VectorIndex>(std::move(index));
  std::shared_ptr<const VectorIndex> previous;
  {
    std::lock_guard lock(index_mutex_);
    // Moving the old handle out first keeps the assignment below from freeing a large index while
    // index_mutex_ is held.
    if (index_cache_) previous = std::move(index_cache_->index);
    index_cache_ = CachedIndex{vault_key, fingerprint, shared};
  }
  // `previous` is released outside the lock; holders of it keep their own handle.
  return shared;
}

void EmbedEngine::warm_index(const vantorel_core::db::Pool& pool) {
  if (!model_dir_) return;
  // Taken before the vectors are read: should rows change in between, the index is stored under
  // the older fingerprint and the next call rebuilds it.
  auto fingerprint = vantorel_core::embed_index::active_fingerprint(pool);
  if (!fingerprint || fingerprint->count < 1) return;
  const std::string key = vault_key_of(pool);
  if (cached_index(key, *fingerprint)) return;
  auto vectors = vantorel_core::embed_index::all_vectors(pool);
  if (!vectors) return;
  VectorIndex index = VectorIndex::build(*vectors);
  vectors->clear();
  store_index(key, *fingerprint, std::move(index));
}

void EmbedEngine::clear_index() {
  // Declared ahead of the lock guard, so it is destroyed after it and the index is freed with the
  // mutex already released.
  std::shared_ptr<const VectorIndex> previous;
  std::lock_guard lock(index_mutex_);
  if (index_cache_) previous = std::move(index_cache_->index);
  index_cache_.reset();
}

std::string EmbedEngine::vault_key_of(const vantorel_core::db::Pool& pool) { return pool.database_path().string(); }

}  // namespace vantorel_lib::embed_engine
