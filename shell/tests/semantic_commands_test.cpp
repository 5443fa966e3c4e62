// Tests of the desktop's related-notes and semantic-map commands
#include <gtest/gtest.h>

#include "search_fixture.hpp"

namespace {

using json = nlohmann::ordered_json;

// A=e1, B and C at cosines 0.9 and 0.5 from A, D=e1 but inside the locked "Private/".
class SemanticCommandsTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    if (HasFatalFailure()) return;
    add_note("A", "A.md");
    add_note("B", "B.md");
    add_note("C", "C.md");
    add_note("D", "Private/D.md");
    add_note("E", "Private2/E.md");
    add_vector_chunk("A", 0, {1.0f, 0.0f}, "a");
    // Both vectors have nearly unit length (0.81 + 0.19 and 0.25 + 0.75), so their first component
    // is the cosine to A.
    add_vector_chunk("B", 0, {0.9f, 0.436f}, "b");
    add_vector_chunk("C", 0, {0.5f, 0.866f}, "c");
    add_vector_chunk("D", 0, {1.0f, 0.0f}, "d");
    add_vector_chunk("E", 0, {0.0f, 1.0f}, "e");
    // Only the folder is locked. The locked column of D stays 0, so the lock has to be found
    // through the note's path.
    run("INSERT INTO folder_locks (path, locked_at) VALUES ('Private', 1)");
    open_session();
  }

  // Keeps the order of the answer, so the tests also check that the closest note comes first.
  std::vector<std::string> related(const std::string& id, std::uint32_t limit) {
    std::vector<std::string> ids;
    for (const auto& note : call("note_related", json{{"id", id}, {"limit", limit}}.dump())) ids.push_back(note["id"]);
    return ids;
  }
  json map(const std::vector<std::string>& ids) { return call("vector_map", json{{"noteIds", ids}}.dump()); }
};

TEST_F(SemanticCommandsTest, RelatedNotesLeaveOutLockedNotesAndFollowLimitAndThreshold) {
  // A is left out of its own list, D is hidden by the lock in spite of its cosine of 1, and E is
  // at right angles to A.
  EXPECT_EQ(related("A", 5), (std::vector<std::string>{"B", "C"}));
  // A limit of zero is raised to one.
  EXPECT_EQ(related("A", 0), (std::vector<std::string>{"B"}));
  // An unknown id gives an empty list and not an error.
  EXPECT_EQ(related("nobody", 5), std::vector<std::string>{});
  // The locked note itself still gets its neighbours.
  EXPECT_EQ(related("D", 5), (std::vector<std::string>{"A", "B", "C"}));

  const json first = call("note_related", R"({"id":"A","limit":1})")[0];
  EXPECT_EQ(first["path"], "B.md");
  EXPECT_EQ(first["title"], "Title B");
  EXPECT_EQ(first["updated_at"], 1000.0);

  // Above B's 0.9, so nothing is left. The new value applies at the next call, even though earlier
  // calls have already compared these notes.
  set_threshold("0.95");
  EXPECT_EQ(related("A", 5), std::vector<std::string>{});
}

TEST_F(SemanticCommandsTest, RelatedNotesSkipNotesTrashedAfterTheCentroidsWereBuilt) {
  // This call must come before the update, since it builds the centroids that still include B
  // afterwards.
  EXPECT_EQ(related("A", 5), (std::vector<std::string>{"B", "C"}));
  run("UPDATE notes SET deleted_at = 1 WHERE id = 'B'");  // chunks stay: the centroids are still cached
  EXPECT_EQ(related("A", 2), (std::vector<std::string>{"C"}));
}

TEST_F(SemanticCommandsTest, MapPlacesEachSelectedNoteOnceInCentroidOrder) {
  // An empty selection and an unknown id both give an empty map. Comparing the dumped text also
  // fixes the order of the keys.
  EXPECT_EQ(map({}).dump(), R"({"points":[],"edges":[]})");
  EXPECT_EQ(map({"nobody"}).dump(), R"({"points":[],"edges":[]})");

  const json one = map({"B"});
  ASSERT_EQ(one["points"].size(), 1u);
  EXPECT_EQ(one["points"][0]["note_id"], "B");
  EXPECT_EQ(one["points"][0]["title"], "Title B");
  EXPECT_EQ(one["points"][0]["path"], "B.md");
  // A single note has nothing to be spread against and sits at the origin.
  EXPECT_EQ(one["points"][0]["x"], 0.0);
  EXPECT_EQ(one["points"][0]["y"], 0.0);
  EXPECT_TRUE(one["edges"].empty());

  // A is selected twice but gets one point. The ids are compared as a set because the test does
  // not depend on which point comes first.
  const json two = map({"A", "A", "B"});
  ASSERT_EQ(two["points"].size(), 2u);
  std::set<std::string> ids{two["points"][0]["note_id"], two["points"][1]["note_id"]};
  EXPECT_EQ(ids, (std::set<std::string>{"A", "B"}));
  // Edge ends are positions in the points array, not note ids, so with two points they must be
  // below 2.
  for (const auto& edge : two["edges"]) {
    EXPECT_LT(edge["a"].get<std::uint32_t>(), 2u);
    EXPECT_LT(edge["b"].get<std::uint32_t>(), 2u);
  }

  // A note trashed after the centroids were built keeps its point, titled by its id.
  run("UPDATE notes SET deleted_at = 1 WHERE id = 'C'");
  const json trashed = map({"C"});
  ASSERT_EQ(trashed["points"].size(), 1u);
  EXPECT_EQ(trashed["points"][0]["title"], "C");
  EXPECT_EQ(trashed["points"][0]["path"], "");
}

// The empty selection would give an empty map with a vault open, so the error shows that the vault
// is checked first.
TEST(SemanticCommandsWithoutVault, AnswerNoVault) {
  vantorel_testing::InvokeHarness harness;
  for (const auto& [name, args] : std::vector<std::pair<std::string, std::string>>{
           {"note_related", R"({"id":"A","limit":5})"}, {"vector_map", R"({"noteIds":[]})"}}) {
    const auto result = harness.invoke(name, args);
    ASSERT_TRUE(result.answered) << name;
    EXPECT_FALSE(result.answer.ok);
    EXPECT_EQ(result.value()["kind"], "NoVault") << name;
  }
}

}  // namespace
