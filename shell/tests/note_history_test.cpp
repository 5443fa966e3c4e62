// note_history_list and note_history_get through the dispatcher.
#include "search_fixture.hpp"

namespace {

class NoteHistoryTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the derived one has
    // to check before it touches the session.
    if (HasFatalFailure()) return;
    open_session();
    add_note("n1", "One.md");
    add_note("n2", "Two.md");
    // Entries 7 and 9 share saved_at 200, so their order needs a tiebreak; entry 12 belongs to n2
    // and must stay out of n1's list.
    run("INSERT INTO note_history (id, note_id, saved_at, content) VALUES (3, 'n1', 100, 'old'), "
        "(7, 'n1', 200, 'seven'), (9, 'n1', 200, 'nine'), (12, 'n2', 300, 'other')");
  }

  nlohmann::ordered_json not_found(const std::string& message) {
    return {{"kind", "NotFound"}, {"message", message}, {"retriable", false}};
  }
};

TEST_F(NoteHistoryTest, ListIsNewestFirstWithTheHigherIdFirstOnEqualTimes) {
  // The JSON library compares integers and floats by value, so 9.0 here also matches a plain 9.
  EXPECT_EQ(call("note_history_list", R"({"id":"n1"})"),
            nlohmann::ordered_json::parse(
                R"([{"id":9.0,"saved_at":200.0},{"id":7.0,"saved_at":200.0},{"id":3.0,"saved_at":100.0}])"));
  add_note("n3", "Three.md");
  EXPECT_EQ(call("note_history_list", R"({"id":"n3"})"), nlohmann::ordered_json::array());
}

TEST_F(NoteHistoryTest, ATrashedNoteHasNoListButItsVersionsStayReadable) {
  run("UPDATE notes SET deleted_at = 1 WHERE id = 'n1'");
  // The list looks for a live note first, while the get below needs just the entry id and still
  // finds entry 3.
  EXPECT_EQ(call("note_history_list", R"({"id":"n1"})", false), not_found("note n1 not found"));
  EXPECT_EQ(call("note_history_list", R"({"id":""})", false), not_found("note  not found"));
  EXPECT_EQ(call("note_history_get", R"({"entryId":3})"), "old");
}

TEST_F(NoteHistoryTest, GetTruncatesTheIdTowardZero) {
  struct Case {
    // Kept as text so that the argument carries the number exactly as spelled.
    std::string entry_id;
    std::optional<std::string> content;  // none: NotFound with this text
    std::string shown;
  };
  // 12.99 is cut to 12 and finds "other"; 42.5 is cut to 42, which has no row, and the message
  // shows the number as given. 1e19 lies beyond a signed 64-bit integer and must still end as
  // NotFound.
  const std::vector<Case> cases = {
      {"7", "seven", ""},
      {"7.9", "seven", ""},
      {"12.99", "other", ""},
      {"42", std::nullopt, "42"},
      {"42.5", std::nullopt, "42.5"},
      {"-0.5", std::nullopt, "-0.5"},
      {"1e19", std::nullopt, "10000000000000000000"},
      {"-1e300", std::nullopt, "-1" + std::string(300, '0')},
      {"0.0001", std::nullopt, "0.0001"},
  };
  for (const auto& c : cases) {
    const std::string args = R"({"entryId":)" + c.entry_id + "}";
    if (c.content) {
      EXPECT_EQ(call("note_history_get", args), *c.content) << c.entry_id;
    } else {
      EXPECT_EQ(call("note_history_get", args, false), not_found("history entry " + c.shown + " not found"))
          << c.entry_id;
    }
  }
  run("DELETE FROM note_history WHERE id = 7");
  // With 7 gone, 7.9 must not slide on to the next entry, 9.
  EXPECT_EQ(call("note_history_get", R"({"entryId":7.9})", false), not_found("history entry 7.9 not found"));
}

TEST_F(NoteHistoryTest, SavesThroughNoteWriteAppearInTheList) {
  vantorel_testing::write_file(vault_ / "Crlf.md", "a\r\nb\r\n");
  scan();
  const std::string id = id_of("Crlf.md");
  call("note_write", nlohmann::json{{"id", id}, {"body", "c\n"}}.dump());
  const auto list = call("note_history_list", nlohmann::json{{"id", id}}.dump());
  ASSERT_EQ(list.size(), 1u) << list;
  EXPECT_EQ(list[0].size(), 2u);
  // The listed id goes back unchanged as the argument, and the stored version has "\n" where the
  // file had "\r\n".
  EXPECT_EQ(call("note_history_get", nlohmann::json{{"entryId", list[0]["id"]}}.dump()), "a\nb\n");
}

}  // namespace
