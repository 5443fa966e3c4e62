// The English stop words of the full-text index, by what they do: a stop word alone finds
// nothing, the words beside it still match, and words that merely resemble one are kept.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "db_fixture.hpp"
#include "vantorel_core/fts.hpp"

namespace vantorel_core {
namespace {

class FtsStopWordsTest : public testing::VaultDbTest {
 protected:
  // A note indexed with this body (its title and tags hold no English word).
  void index(const std::string& id, const std::string& body) {
    auto lease = pool().acquire();
    ASSERT_TRUE(lease);
    ASSERT_TRUE((*lease)->execute("INSERT INTO notes (id, path, title, content_hash) VALUES (?, ?, 'x1', 'h')", id,
                                  id + ".md"));
    ASSERT_TRUE(fts::upsert(**lease, id, "x1", body, ""));
  }

  std::vector<std::string> found(const std::string& query) {
    auto hits = fts::search(pool(), query, 10);
    EXPECT_TRUE(hits) << query;
    std::vector<std::string> ids;
    if (hits) {
      for (const auto& hit : *hits) ids.push_back(hit.note_id);
    }
    return ids;
  }
};

TEST_F(FtsStopWordsTest, AStopWordAloneFindsNothingAndTheWordBesideItStillMatches) {
  index("garden", "the roses of the garden and what we do with them");
  index("theme", "theme thé ourselvesx");
  struct Case {
    const char* query;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"the", {}},
      {"THE Of", {}},
      {"and What we DO with them", {}},
      {"yourselves ourselves", {}},
      {"the garden", {"garden"}},
      {"Roses OF", {"garden"}},
      // Near misses of stop words are words of their own.
      {"theme", {"theme"}},
      {"thé", {"theme"}},
      {"ourselvesx", {"theme"}},
      {"them", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(found(c.query), c.ids) << c.query;
}

TEST_F(FtsStopWordsTest, PiecesThatResembleStopWordsAreKept) {
  const std::pair<const char*, const char*> cases[] = {
      {"The", " "},          {"YOURSELVES", " "},   {"Don", " "},           {"yourselvesx", " yourselvesx"},
      {"themselvess", " themselvess"}, {"xthe", " xthe"}, {"the1", " the1"}, {"th", " th"},
      {"don't", " don't"},   {"aren't", " aren't"}, {"b", " b"},             {"A-B", " A-B"},
      {"th\xC3\xA9", " th\xC3\xA9"},
  };
  for (const auto& [piece, expected] : cases) EXPECT_EQ(fts::preprocess(piece), expected) << piece;
}

}  // namespace
}  // namespace vantorel_core
