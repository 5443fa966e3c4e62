#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/error.hpp"

// The embedding vectors of the vault database (table chunk_embeddings): their BLOB
// encoding, the fingerprint that tells caches whether they are current, reads of the
// vectors, per-note centroids, and the semantic searches built on them.
namespace vantorel_core::embed_index {

// Minimum similarity of a semantic hit when the vault sets none (or an unusable one).
inline constexpr float kDefaultSemanticThreshold = 0.35f;

// (number of active rows, greatest updated_at among them; 0 when none). Every store or
// removal of an active vector changes it.
struct Fingerprint {
  std::int64_t count = 0;
  std::int64_t newest = 0;
  bool operator==(const Fingerprint&) const = default;
};

// (content hash or note id, vector).
using KeyedVector = std::pair<std::string, std::vector<float>>;
// (note id, unit-length mean of the note's chunk vectors), in no particular order.
using CentroidList = std::vector<KeyedVector>;
using SharedCentroids = std::shared_ptr<const CentroidList>;

// One note found by scoped_semantic_search, with its best-matching chunk.
struct ScopedSemanticHit {
  std::string note_id;
  std::string heading_path;     // empty when the chunk has none
  std::string content_preview;  // empty when the chunk has none
  float score = 0;              // dot product with the query
  bool operator==(const ScopedSemanticHit&) const = default;
};

// A live chunk whose text has a looked-up hash.
struct ChunkOfHash {
  std::string content_hash;
  std::string note_id;
  std::string content_preview;  // empty when the chunk has none
  std::string heading_path;     // empty when the chunk has none
  bool operator==(const ChunkOfHash&) const = default;
};

// (note id, heading path): one section of a note.
using SectionKey = std::pair<std::string, std::string>;

// 4 bytes per component, little-endian IEEE 754, in component order.
std::string vec_to_bytes(std::span<const float> vec);
// The inverse; 1 to 3 trailing bytes are ignored.
std::vector<float> bytes_to_vec(std::string_view bytes);

Result<Fingerprint> active_fingerprint(const db::Pool& pool);
Result<Fingerprint> active_fingerprint(db::Connection& conn);

// (content hash, vector) of every active row whose hash a live chunk still uses, each
// hash once, in the database's order.
Result<std::vector<KeyedVector>> all_vectors(const db::Pool& pool);
Result<std::vector<KeyedVector>> all_vectors(db::Connection& conn);

// The vault's minimum similarity for semantic hits (app_meta "semantic_threshold"),
// 0.35 when missing, unreadable or outside 0..1. Never fails.
float semantic_threshold(const db::Pool& pool);
float semantic_threshold(db::Connection& conn);

Result<std::int64_t> pending_count(const db::Pool& pool);
Result<std::int64_t> active_count(const db::Pool& pool);

// Deletes rows of any status whose hash no live chunk uses; returns how many.
Result<std::uint64_t> gc_orphans(const db::Pool& pool);

// The per-note vectors of the live notes: the mean of each note's active chunk
// vectors (a vector shared by two chunks counts twice; vectors whose length differs
// from the note's first are ignored), scaled to unit length unless it is all zeros.
// Locked notes are included.
Result<CentroidList> note_vectors(const db::Pool& pool);

// Holds the centroid list built for one embedding fingerprint and hands it out shared
// until the fingerprint changes. Safe to use from several threads.
class CentroidCache {
 public:
  CentroidCache() = default;
  CentroidCache(const CentroidCache&) = delete;
  CentroidCache& operator=(const CentroidCache&) = delete;

  // The current list, rebuilt (with no lock held) when the fingerprint changed. A
  // failure leaves the cache as it was.
  Result<SharedCentroids> get(const db::Pool& pool);

 private:
  struct Entry {
    Fingerprint fingerprint;
    SharedCentroids centroids;
  };
  std::shared_mutex mutex_;
  std::optional<Entry> entry_;
};

// Semantic search restricted to the given notes: every live chunk of theirs with an
// active vector is scored by its dot product with `query`; stored vectors of another
// length are skipped. A chunk reaching `threshold` competes for its note, which keeps
// its best chunk (the first read on equal scores). Notes best first (stable), at most
// `limit`. Ids are sent in statements of at most 900.
Result<std::vector<ScopedSemanticHit>> scoped_semantic_search(const db::Pool& pool, std::span<const float> query,
                                                              std::span<const std::string> note_ids, float threshold,
                                                              std::size_t limit);
Result<std::vector<ScopedSemanticHit>> scoped_semantic_search(db::Connection& conn, std::span<const float> query,
                                                              std::span<const std::string> note_ids, float threshold,
                                                              std::size_t limit);

// The live chunks whose text has one of the hashes (one text is stored once, so a hash
// can stand for chunks of several notes), in the database's order; one statement per
// 900 hashes.
Result<std::vector<ChunkOfHash>> chunks_with_hashes(db::Connection& conn, std::span<const std::string> hashes);
Result<std::vector<ChunkOfHash>> chunks_with_hashes(const db::Pool& pool, std::span<const std::string> hashes);

// The text of each section asked for: the embedding-queue texts of the note's live
// chunks under that heading path, in chunk order, joined with a blank line, the heading
// path written once in front (when not empty) instead of at the start of every text.
// Sections without a live chunk text have no entry.
Result<std::map<SectionKey, std::string>> section_texts(db::Connection& conn, std::span<const SectionKey> pairs);

// The notes closest in meaning to a note: cosine similarity of centroids, leaving out
// the note itself and every locked note, keeping similarities at or above the vault's
// threshold, best first (stable in list order), at most `limit`. A note without a
// centroid gives an empty list. Centroids of another length than the note's are
// skipped.
Result<std::vector<std::pair<std::string, float>>> related_notes(const db::Pool& pool, CentroidCache& cache,
                                                                 std::string_view note_id, std::size_t limit);

}  // namespace vantorel_core::embed_index
