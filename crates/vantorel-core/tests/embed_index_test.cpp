// Tests of the embedding store: codec, threshold, fingerprint, note vectors and semantic search
#include <algorithm>
#include <cmath>
#include <map>

#include <gtest/gtest.h>

#include "index_rows_fixture.hpp"
#include "vantorel_core/app_meta.hpp"
#include "vantorel_core/embed_index.hpp"

namespace vantorel_core {
namespace {

using embed_index::Fingerprint;
using embed_index::ScopedSemanticHit;

// A float takes four bytes, lowest first: 1.0f is 0x3F800000 and becomes 00 00 80 3F. Six bytes
// decode to one float, and the incomplete last two are dropped.
TEST(EmbedIndexCodecTest, LittleEndianFloatsWithTrailingBytesIgnored) {
  const std::vector<float> one{1.0f};
  // The explicit length is needed because the literal starts with a zero byte, which would
  // otherwise end the string at once.
  EXPECT_EQ(embed_index::vec_to_bytes(one), std::string("\x00\x00\x80\x3f", 4));
  EXPECT_EQ(embed_index::bytes_to_vec(std::string("\x00\x00\x80\x3f\x01\x02", 6)), one);
  EXPECT_TRUE(embed_index::bytes_to_vec("").empty());
  EXPECT_TRUE(embed_index::vec_to_bytes(std::vector<float>{}).empty());

  const std::vector<float> values{-2.5f, 0.0f, 3.25e-8f, 1e30f};
  // Exact comparison is right here, since the round trip copies bits and must not round even very
  // small or very large values.
  EXPECT_EQ(embed_index::bytes_to_vec(embed_index::vec_to_bytes(values)), values);
}

// Adds shortcuts for the stored threshold and the fingerprint to the row-building fixture, all
// working through the same pool as the functions under test.
class EmbedIndexTest : public testing::IndexRowsTest {
 protected:
  // A failed ASSERT leaves only this helper, so the calling test still runs on.
  void set_threshold(const std::string& value) const {
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE(db::app_meta::set(**lease, db::app_meta::kSemanticThreshold, value));
  }

  // ASSERT cannot be used in a function that returns a value. On an error the result is {-1, -1},
  // which matches no real count, so the caller's comparison fails too.
  Fingerprint fingerprint() const {
    auto fp = embed_index::active_fingerprint(pool());
    EXPECT_TRUE(fp) << fp.error().message();
    return fp ? *fp : Fingerprint{-1, -1};
  }

  static std::vector<std::string> ids_of(const std::vector<ScopedSemanticHit>& hits) {
    std::vector<std::string> ids;
    for (const auto& hit : hits) ids.push_back(hit.note_id);
    return ids;
  }
};

// A stored threshold counts only if the whole text is a number from 0 to 1, both ends included.
// Anything else gives the default 0.35, including 1.5, which parses but is out of range, and "
// 0.5", which has a space.
TEST_F(EmbedIndexTest, SemanticThresholdFallsBackForUnusableValues) {
  // Nothing is stored yet, so this is the default for a missing key.
  EXPECT_EQ(embed_index::semantic_threshold(pool()), 0.35f);
  struct Case {
    const char* stored;
    float expected;
  };
  for (const Case& c : {Case{"0.5", 0.5f}, Case{"1", 1.0f}, Case{"0", 0.0f}, Case{"+0.25", 0.25f}, Case{"1.5", 0.35f},
                        Case{"-0.1", 0.35f}, Case{" 0.5", 0.35f}, Case{"0.5 ", 0.35f}, Case{"abc", 0.35f},
                        Case{"NaN", 0.35f}, Case{"inf", 0.35f}, Case{"", 0.35f}}) {
    set_threshold(c.stored);
    EXPECT_EQ(embed_index::semantic_threshold(pool()), c.expected) << "'" << c.stored << "'";
  }
}

// The fingerprint pairs the number of active rows with their latest update time, and an empty
// table gives {0, 0}. Garbage collection goes by whether a live chunk uses the hash, not by the
// status of the row.
TEST_F(EmbedIndexTest, FingerprintCountsAndGarbageCollection) {
  EXPECT_EQ(fingerprint(), (Fingerprint{0, 0}));

  add_note("N", "n.md");
  add_chunk("c1", "N", 0, "live");
  // The last argument retires the chunk, so its embedding stays active but no live chunk refers to
  // it.
  add_chunk("c2", "N", 1, "retired", std::nullopt, std::nullopt, 5);
  add_embedding("live", "t", std::vector<float>{1, 0}, 100);
  add_embedding("retired", "t", std::vector<float>{0, 1}, 300);
  add_embedding("orphan-pending", "t", std::nullopt, 50);
  add_embedding("orphan-failed", "t", std::nullopt, 50, "failed");
  add_embedding("live-pending", "t", std::nullopt, 400);
  add_chunk("c3", "N", 2, "live-pending");

  // The active rows are "live" at 100 and "retired" at 300. The pending row at 400 must not raise
  // the time.
  EXPECT_EQ(fingerprint(), (Fingerprint{2, 300}));
  auto pending = embed_index::pending_count(pool());
  auto active = embed_index::active_count(pool());
  ASSERT_TRUE(pending && active);
  // The two are orphan-pending and live-pending; the failed row is not counted as pending.
  EXPECT_EQ(*pending, 2);
  EXPECT_EQ(*active, 2);

  auto vectors = embed_index::all_vectors(pool());
  ASSERT_TRUE(vectors) << vectors.error().message();
  // The "retired" row is active but left out, because its only chunk is retired.
  EXPECT_EQ(*vectors, (std::vector<embed_index::KeyedVector>{{"live", {1, 0}}}));

  auto removed = embed_index::gc_orphans(pool());
  ASSERT_TRUE(removed) << removed.error().message();
  // The three are retired, orphan-pending and orphan-failed; live-pending stays because chunk c3
  // still needs it.
  EXPECT_EQ(*removed, 3u);
  // Removing an active row changes the fingerprint as well, here from {2, 300} to {1, 100}.
  EXPECT_EQ(fingerprint(), (Fingerprint{1, 100}));
  EXPECT_EQ(rows("SELECT content_hash FROM chunk_embeddings ORDER BY content_hash"),
            (std::vector<std::vector<std::string>>{{"live"}, {"live-pending"}}));
}

// A note's vector is the mean of its live chunks' vectors, scaled to length 1. For P the mean (3,
// 4) has length 5 and gives (0.6, 0.8).
TEST_F(EmbedIndexTest, NoteVectorsAreUnitMeansOfLiveChunksOfLiveNotes) {
  add_note("P", "p.md");  // two chunks with (3, 4)
  add_embedded_chunk("P", 0, {3, 4});
  add_embedded_chunk("P", 1, {3, 4});
  add_note("Z", "z.md");  // only zeros
  add_embedded_chunk("Z", 0, {0, 0});
  add_note("S", "s.md");  // one vector shared by two chunks counts twice
  add_chunk("s0", "S", 0, "shared");
  add_chunk("s1", "S", 1, "shared");
  add_embedding("shared", "t", std::vector<float>{1, 0});
  add_embedded_chunk("S", 2, {0, 1});
  add_note("M", "m.md");  // vectors of two lengths: the first one met decides
  add_embedded_chunk("M", 0, {1, 0});
  add_embedded_chunk("M", 1, {0, 1});
  add_embedded_chunk("M", 2, {3, 1, 5});
  add_note({.id = "T", .path = "t.md", .deleted_at = 9});  // trashed note
  add_embedded_chunk("T", 0, {1, 1});
  add_note("R", "r.md");  // only a retired chunk
  add_chunk("r0", "R", 0, "retired-hash", std::nullopt, std::nullopt, 5);
  add_embedding("retired-hash", "t", std::vector<float>{1, 1});

  auto centroids = embed_index::note_vectors(pool());
  ASSERT_TRUE(centroids) << centroids.error().message();
  std::map<std::string, std::vector<float>> by_id(centroids->begin(), centroids->end());
  // P, Z, S and M remain; T is trashed and R has no live chunk, so neither gets an entry.
  ASSERT_EQ(by_id.size(), 4u);
  EXPECT_NEAR(by_id["P"][0], 0.6f, 1e-6);
  EXPECT_NEAR(by_id["P"][1], 0.8f, 1e-6);
  // A zero vector has no direction and cannot be divided by its length, so it stays zero instead
  // of turning into NaN.
  EXPECT_EQ(by_id["Z"], (std::vector<float>{0, 0}));
  // Looking up a missing id in the map inserts an empty vector, so the size must be checked before
  // the components are read.
  ASSERT_EQ(by_id["S"].size(), 2u);
  // The sum is (1, 0) + (1, 0) + (0, 1) = (2, 1) with length √5; counting the shared vector once
  // would give equal components.
  EXPECT_NEAR(by_id["S"][0], 2.0f / std::sqrt(5.0f), 1e-6);
  EXPECT_NEAR(by_id["S"][1], 1.0f / std::sqrt(5.0f), 1e-6);
  // Never a mix of both lengths; which one wins depends on the row order.
  const auto& m = by_id["M"];
  // If length 2 wins, (1, 0) and (0, 1) give √0.5 twice; otherwise (3, 1, 5) stands alone with
  // length √35.
  if (m.size() == 2) {
    EXPECT_NEAR(m[0], std::sqrt(0.5f), 1e-6);
    EXPECT_NEAR(m[1], std::sqrt(0.5f), 1e-6);
  } else {
    ASSERT_EQ(m.size(), 3u);
    EXPECT_NEAR(m[2], 5.0f / std::sqrt(35.0f), 1e-6);
  }
}

TEST_F(EmbedIndexTest, CentroidCacheIsReusedUntilTheFingerprintChanges) {
  add_note("A", "a.md");
  add_embedded_chunk("A", 0, {1, 0});
  embed_index::CentroidCache cache;
  auto first = cache.get(pool());
  ASSERT_TRUE(first) << first.error().message();
  auto again = cache.get(pool());
  ASSERT_TRUE(again);
  // The same address shows that the list was reused, not rebuilt with equal content.
  EXPECT_EQ(first->get(), again->get());

  add_note("B", "b.md");
  // The new active row raises the count from 1 to 2, so the fingerprint changes whatever the row's
  // update time is.
  add_embedded_chunk("B", 0, {0, 1});
  auto rebuilt = cache.get(pool());
  ASSERT_TRUE(rebuilt);
  // The first list is still held here, so a rebuilt one cannot happen to get its address.
  EXPECT_NE(first->get(), rebuilt->get());
  EXPECT_EQ((*first)->size(), 1u);  // the older list is unchanged for its holders
  EXPECT_EQ((*rebuilt)->size(), 2u);
}

// The score is the plain dot product, not the cosine: N5 at (0.75, 0) scores 0.75 although it
// points the same way as the query. Each note appears once, with the heading and text of its best
// chunk, ordered by falling score.
TEST_F(EmbedIndexTest, ScopedSearchKeepsEachNotesBestChunkAtOrAboveThreshold) {
  add_note("N1", "n1.md");
  add_embedded_chunk("N1", 0, {0.5f, 0.5f}, "weaker", "Weak");
  add_embedded_chunk("N1", 1, {1.0f, 0.0f}, "best", "Best");
  add_note("N2", "n2.md");
  // 0.5 has an exact binary form, so the comparison with the threshold really tests equality.
  add_embedded_chunk("N2", 0, {0.5f, 0.0f}, "exactly", std::nullopt);  // equals the threshold
  add_note("N3", "n3.md");
  add_embedded_chunk("N3", 0, {0.25f, 0.0f});  // below
  add_note("N4", "n4.md");
  add_embedded_chunk("N4", 0, {0.75f, 0.0f, 9.0f});  // other length: never scored
  add_note("N5", "n5.md");
  add_embedded_chunk("N5", 0, {0.75f, 0.0f}, "five");
  add_note("OUT", "out.md");  // not in scope
  add_embedded_chunk("OUT", 0, {1.0f, 0.0f});
  add_note("N7", "n7.md");  // retired chunk and pending row only
  add_chunk("n7r", "N7", 0, "n7-retired", std::nullopt, std::nullopt, 3);
  add_embedding("n7-retired", "t", std::vector<float>{1.0f, 0.0f});
  add_chunk("n7p", "N7", 1, "n7-pending");
  add_embedding("n7-pending", "t", std::nullopt);

  const std::vector<float> query{1.0f, 0.0f};
  // An id without a note is skipped and causes no error.
  const std::vector<std::string> scope{"N1", "N2", "N3", "N4", "N5", "N7", "missing"};
  auto hits = embed_index::scoped_semantic_search(pool(), query, scope, 0.5f, 10);
  ASSERT_TRUE(hits) << hits.error().message();
  // N1 keeps "best" at 1.0 over "weaker" at 0.5, and a chunk without a heading gives an empty
  // string.
  EXPECT_EQ(*hits, (std::vector<ScopedSemanticHit>{
                       {"N1", "Best", "best", 1.0f}, {"N5", "", "five", 0.75f}, {"N2", "", "exactly", 0.5f}}));

  auto limited = embed_index::scoped_semantic_search(pool(), query, scope, 0.5f, 2);
  ASSERT_TRUE(limited);
  // The limit cuts the ranked list from the end, so N2 with the lowest score goes.
  EXPECT_EQ(ids_of(*limited), (std::vector<std::string>{"N1", "N5"}));

  // An empty scope means no notes, not all notes, even with a threshold of 0.
  auto empty_scope = embed_index::scoped_semantic_search(pool(), query, {}, 0.0f, 10);
  ASSERT_TRUE(empty_scope);
  EXPECT_TRUE(empty_scope->empty());
}

TEST_F(EmbedIndexTest, ScopedSearchOverManyNotesMatchesTheExpectedRanking) {
  constexpr int kNotes = 2000;
  std::vector<std::string> scope;
  for (int i = 0; i < kNotes; ++i) {
    const std::string id = "N" + std::to_string(i);
    add_note(id, id + ".md");
    // Dividing by a power of two is exact, so the scores are distinct and N1024 lands precisely on
    // 0.5.
    add_embedded_chunk(id, 0, {static_cast<float>(i) / 2048.0f, 0.0f});
    scope.push_back(id);
  }
  auto hits = embed_index::scoped_semantic_search(pool(), std::vector<float>{1.0f, 0.0f}, scope, 0.5f, 5000);
  ASSERT_TRUE(hits) << hits.error().message();
  // N1024 to N1999 reach the threshold, which makes 976 hits, well below the limit of 5000.
  ASSERT_EQ(hits->size(), static_cast<std::size_t>(kNotes - 1024));
  for (std::size_t k = 0; k < hits->size(); ++k) {
    // Higher numbers score higher, so rank 0 is N1999 and the last rank is N1024.
    ASSERT_EQ((*hits)[k].note_id, "N" + std::to_string(kNotes - 1 - k));
  }
}

// L and F point the same way as T and would score 1, so only their locks keep them out: L by its
// own flag, F through its folder.
TEST_F(EmbedIndexTest, RelatedNotesLeaveOutTheNoteItselfAndLockedNotes) {
  add_note("T", "t.md");
  add_embedded_chunk("T", 0, {1, 0, 0});
  add_note("A", "a.md");
  add_embedded_chunk("A", 0, {1, 0, 0});
  add_note("B", "b.md");
  add_embedded_chunk("B", 0, {0, 1, 0});
  add_note("C", "c.md");
  add_embedded_chunk("C", 0, {-1, 0, 0});
  add_note({.id = "L", .path = "l.md", .locked = 1});
  add_embedded_chunk("L", 0, {1, 0, 0});
  add_note("F", "Private/deep/f.md");
  add_embedded_chunk("F", 0, {1, 0, 0});
  add_note("G", "Private2/g.md");  // a sibling with the locked folder's name as prefix
  add_embedded_chunk("G", 0, {0, 0, 1});
  add_note("D", "d.md");
  add_embedded_chunk("D", 0, {1, 0});  // another length: not comparable
  // The lock reaches notes in deeper folders such as Private/deep, but Private2 is a different
  // folder.
  run("INSERT INTO folder_locks (path, locked_at) VALUES ('Private', 1)");
  embed_index::CentroidCache cache;

  using Related = std::vector<std::pair<std::string, float>>;
  auto related = embed_index::related_notes(pool(), cache, "T", 10);
  ASSERT_TRUE(related) << related.error().message();
  // With no threshold stored the default 0.35 applies, so B and G at 0 and C at -1 drop out.
  EXPECT_EQ(*related, (Related{{"A", 1.0f}}));

  set_threshold("0");  // a similarity equal to the threshold counts
  related = embed_index::related_notes(pool(), cache, "T", 10);
  ASSERT_TRUE(related);
  // B and G tie at 0, so their order is not part of the expectation and the tail is sorted before
  // comparing.
  auto tail = Related(related->begin() + 1, related->end());
  std::sort(tail.begin(), tail.end());
  EXPECT_EQ(related->front(), (std::pair<std::string, float>{"A", 1.0f}));
  EXPECT_EQ(tail, (Related{{"B", 0.0f}, {"G", 0.0f}}));

  related = embed_index::related_notes(pool(), cache, "T", 1);
  ASSERT_TRUE(related);
  EXPECT_EQ(*related, (Related{{"A", 1.0f}}));

  // A locked note still gets its related notes.
  related = embed_index::related_notes(pool(), cache, "L", 10);
  ASSERT_TRUE(related);
  std::vector<std::string> ids;
  for (const auto& entry : *related) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  // T is now a result, while F stays hidden by its folder and L is left out as the note asked
  // about.
  EXPECT_EQ(ids, (std::vector<std::string>{"A", "B", "G", "T"}));

  // An id without a vector gives an empty list, not an error.
  auto none = embed_index::related_notes(pool(), cache, "no-vectors", 10);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace vantorel_core
