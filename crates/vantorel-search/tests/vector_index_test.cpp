// Tests of the vector index: limits, scores, dimensions and keys
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "synthetic_vectors.hpp"
#include "vantorel_search/vector.hpp"

using vantorel_search::vector::VectorIndex;
using vantorel_search_testing::clustered_unit_vectors;

namespace {

// The key carries the vector's position, "hash-7" for vectors[7], so a test can turn a hit back
// into the vector it came from.
std::vector<VectorIndex::Entry> entries_of(const std::vector<std::vector<float>>& vectors) {
  std::vector<VectorIndex::Entry> entries;
  for (std::size_t i = 0; i < vectors.size(); ++i) entries.emplace_back("hash-" + std::to_string(i), vectors[i]);
  return entries;
}

std::vector<std::string> keys_of(const std::vector<VectorIndex::Hit>& hits) {
  std::vector<std::string> keys;
  for (const auto& hit : hits) keys.push_back(hit.first);
  return keys;
}

// Scores can be negative, so "no minimum" is minus infinity; with 0, vectors pointing away from
// the query could be left out and the hit counts below would change.
const float kNoMinimum = -std::numeric_limits<float>::infinity();

}  // namespace

// An index built from no entries and a default-constructed one must behave alike, whatever the
// query's dimension.
TEST(VectorIndex, EmptyIndexFindsNothing) {
  const VectorIndex built = VectorIndex::build({});
  const VectorIndex defaulted;
  const std::vector<float> query(768, 0.5f);
  for (const VectorIndex* index : {&built, &defaulted}) {
    EXPECT_EQ(index->size(), 0u);
    EXPECT_TRUE(index->search(query, 10, kNoMinimum).empty());
  }
}

TEST(VectorIndex, StoredVectorFindsItsOwnKeyFirstWithScoreOne) {
  const auto data = clustered_unit_vectors(40, 4, 768, 0.05f, 7);
  const VectorIndex index = VectorIndex::build(entries_of(data.vectors));
  ASSERT_EQ(index.size(), 40u);
  EXPECT_EQ(index.dim(), 768u);
  for (std::size_t i = 0; i < data.vectors.size(); ++i) {
    const auto hits = index.search(data.vectors[i], 5, kNoMinimum);
    ASSERT_EQ(hits.size(), 5u);
    EXPECT_EQ(hits[0].first, "hash-" + std::to_string(i));
    // Exact equality on purpose: the rounded squares of a unit vector may add up to slightly more
    // or less than 1, yet the reported score has to be 1.0f.
    EXPECT_EQ(hits[0].second, 1.0f);
    // The order is from best to worst; equal neighbours pass, since neither is greater than the
    // other.
    EXPECT_TRUE(std::is_sorted(hits.begin(), hits.end(), [](auto& a, auto& b) { return a.second > b.second; }));
  }
}

TEST(VectorIndex, CountLimits) {
  const auto data = clustered_unit_vectors(3, 3, 16, 0.1f, 1);
  const VectorIndex index = VectorIndex::build(entries_of(data.vectors));
  EXPECT_TRUE(index.search(data.vectors[0], 0, kNoMinimum).empty());
  // Asking for 10 of 3 stored vectors returns the 3 there are, and the set of keys below shows
  // that none is repeated to fill the gap.
  const auto hits = index.search(data.vectors[0], 10, kNoMinimum);
  EXPECT_EQ(hits.size(), 3u);
  const auto keys = keys_of(hits);
  EXPECT_EQ(std::set<std::string>(keys.begin(), keys.end()).size(), 3u);
}

TEST(VectorIndex, MinimumScoreIsInclusive) {
  const auto data = clustered_unit_vectors(30, 2, 64, 0.3f, 3);
  const VectorIndex index = VectorIndex::build(entries_of(data.vectors));
  const auto all = index.search(data.vectors[0], 30, kNoMinimum);
  ASSERT_EQ(all.size(), 30u);
  // The hits are sorted downwards, so this is the eleventh best score: a minimum that one stored
  // vector meets exactly.
  const float edge = all[10].second;
  ASSERT_LT(edge, 1.0f);

  const auto at = index.search(data.vectors[0], 30, edge);
  // nextafter gives the smallest float above the edge, so the two searches differ only in whether
  // a score equal to the edge still qualifies.
  const auto above = index.search(data.vectors[0], 30, std::nextafter(edge, 2.0f));
  // Counted from the full list rather than assumed to be 11, because other hits may tie with the
  // edge.
  const auto kept_at = std::count_if(all.begin(), all.end(), [&](auto& h) { return h.second >= edge; });
  EXPECT_EQ(static_cast<long>(at.size()), kept_at);
  EXPECT_EQ(at.back().second, edge);
  for (const auto& hit : above) EXPECT_GT(hit.second, edge);
  EXPECT_LT(above.size(), at.size());
}

// A vector without direction must not look identical to everything.
TEST(VectorIndex, ZeroVectorScoresZero) {
  auto data = clustered_unit_vectors(10, 2, 32, 0.2f, 5);
  data.vectors.push_back(std::vector<float>(32, 0.0f));
  // Its length is about 5.7e-9 (1e-9 times the root of 32), not zero, but it has to be treated
  // like the zero vector before it. The two get the keys hash-10 and hash-11.
  data.vectors.push_back(std::vector<float>(32, 1e-9f));  // near zero
  const VectorIndex index = VectorIndex::build(entries_of(data.vectors));

  for (std::size_t i = 0; i < 10; ++i) {
    for (const auto& hit : index.search(data.vectors[i], 12, kNoMinimum)) {
      if (hit.first == "hash-10" || hit.first == "hash-11") {
        EXPECT_EQ(hit.second, 0.0f);
      }
    }
  }
  // The same rule from the other side: a query without direction still returns all 12 entries,
  // each with score 0, so a minimum of 0.35 leaves nothing.
  for (const auto& query : {data.vectors[10], data.vectors[11]}) {
    const auto hits = index.search(query, 12, kNoMinimum);
    EXPECT_EQ(hits.size(), 12u);
    for (const auto& hit : hits) EXPECT_EQ(hit.second, 0.0f);
    EXPECT_TRUE(index.search(query, 12, 0.35f).empty());
  }
}

TEST(VectorIndex, OtherDimensionsAreSkippedAndFindNothing) {
  // The first entry sets the dimension to 3, so "short" with 2 components and "long" with 4 are
  // dropped and three entries remain.
  std::vector<VectorIndex::Entry> entries = {
      {"a", {1, 0, 0}}, {"short", {1, 0}}, {"b", {0, 1, 0}}, {"long", {1, 0, 0, 0}}, {"c", {0, 0, 1}}};
  const VectorIndex index = VectorIndex::build(entries);
  EXPECT_EQ(index.size(), 3u);
  EXPECT_EQ(index.dim(), 3u);
  const std::vector<std::string> expected = {"a", "b", "c"};
  auto found = keys_of(index.search(std::vector<float>{1, 0, 0}, 10, kNoMinimum));
  // "b" and "c" are both at right angles to the query and tie at 0, so the test does not depend on
  // their order.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
  EXPECT_TRUE(index.search(std::vector<float>{1, 0}, 10, kNoMinimum).empty());
  EXPECT_TRUE(index.search(std::vector<float>{1, 0, 0, 0}, 10, kNoMinimum).empty());
  EXPECT_TRUE(index.search(std::vector<float>{}, 10, kNoMinimum).empty());
}

// If the empty vector fixed the dimension at 0, "a" and "b" would both be skipped as mismatches;
// the dimension has to come from "a".
TEST(VectorIndex, LeadingEmptyVectorDoesNotSetTheDimension) {
  const std::vector<VectorIndex::Entry> entries = {{"empty", {}}, {"a", {1, 0}}, {"b", {0, 1}}};
  const VectorIndex index = VectorIndex::build(entries);
  EXPECT_EQ(index.dim(), 2u);
  EXPECT_EQ(index.size(), 2u);
  EXPECT_EQ(index.search(std::vector<float>{0, 1}, 1, kNoMinimum).at(0).first, "b");
}

// Searches with different k (hence different ef) running at once on one index must
// each get exactly what they get alone.
TEST(VectorIndex, ConcurrentSearchesMatchSequentialOnes) {
  const auto data = clustered_unit_vectors(1500, 10, 96, 0.15f, 11);
  const VectorIndex index = VectorIndex::build(entries_of(data.vectors));
  const std::vector<std::size_t> ks = {1, 5, 12, 20, 50, 200};

  std::vector<std::vector<VectorIndex::Hit>> expected;
  // The sequential answers are taken before any thread starts. The highest position used is 59 * 7
  // = 413, well inside the 1500 vectors.
  for (std::size_t q = 0; q < 60; ++q) expected.push_back(index.search(data.vectors[q * 7], ks[q % ks.size()], kNoMinimum));

  std::vector<std::thread> threads;
  // Each thread writes only its own element and the vector never grows, so the counters need no
  // lock.
  std::vector<int> mismatches(8, 0);
  for (int t = 0; t < 8; ++t) {
    // t is captured by value because the loop goes on changing it while the threads run; the rest
    // is shared by reference and outlives them, as they are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        // Even threads take even queries with k of 1, 12 or 50, odd threads odd ones with 5, 20 or
        // 200. Threads of equal parity thus repeat the same searches while the others use
        // different sizes.
        for (std::size_t q = t; q < 60; q += 2) {
          if (index.search(data.vectors[q * 7], ks[q % ks.size()], kNoMinimum) != expected[q]) ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 8; ++t) EXPECT_EQ(mismatches[t], 0) << "thread " << t;
}

TEST(VectorIndex, RecallAgainstExactSearch) {
  const auto data = clustered_unit_vectors(3000, 30, 128, 0.08f, 13);
  const VectorIndex index = VectorIndex::build(entries_of(data.vectors));
  ASSERT_EQ(index.size(), 3000u);

  std::size_t found = 0, wanted = 0;
  for (std::size_t q = 0; q < 100; ++q) {
    // Positions run from 1 to 99 * 29 + 1 = 2872, and the step of 29 visits all 30 groups in turn.
    const auto& query = data.vectors[q * 29 + 1];
    std::vector<std::pair<double, std::size_t>> exact;
    for (std::size_t i = 0; i < data.vectors.size(); ++i) {
      double dot = 0;
      for (std::size_t j = 0; j < query.size(); ++j) dot += static_cast<double>(query[j]) * data.vectors[i][j];
      // Negated so that the ascending sort puts the largest product first; equal products fall
      // back to the lower position. The vectors have unit length, so the product is the cosine.
      exact.emplace_back(-dot, i);
    }
    std::partial_sort(exact.begin(), exact.begin() + 10, exact.end());
    std::set<std::string> truth;
    for (int r = 0; r < 10; ++r) truth.insert("hash-" + std::to_string(exact[r].second));
    // Only membership in the true top ten counts, not the rank within it.
    for (const auto& hit : index.search(query, 10, kNoMinimum)) found += truth.count(hit.first);
    wanted += 10;
  }
  // 100 queries want 10 hits each, so at least 950 of 1000 must be found.
  EXPECT_GE(static_cast<double>(found) / static_cast<double>(wanted), 0.95);
}
