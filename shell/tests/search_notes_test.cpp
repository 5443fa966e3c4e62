// Tests of the desktop search command: ranking, filter-only queries, titles and scopes
#include <gtest/gtest.h>

#include <algorithm>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "search_fixture.hpp"
#include "vantorel_lib/logging.hpp"
#include "vantorel_lib/search_support.hpp"
#include "../../crates/vantorel-embed/tests/tiny_definition.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vantorel_lib::embed_engine::EmbedEngine;
using vantorel_testing::write_file;

class SearchNotesTest : public vantorel_testing::SessionTest {
 protected:
  // A null limit is sent as JSON null, which leaves the number of results to the command's
  // default. Without an engine the search runs with no_model.
  json search(const std::string& query, const json& limit = nullptr, EmbedEngine* engine = nullptr) {
    return call("search_notes", json{{"query", query}, {"limit", limit}}.dump(), engine ? engine : &no_model);
  }
  // Keeps the order of the results, so comparing the list also checks the ranking.
  static std::vector<std::string> paths(const json& results) {
    std::vector<std::string> out;
    for (const auto& r : results) out.push_back(r["note_path"]);
    return out;
  }
  std::string first_preview(const std::string& path) const {
    return scalar("SELECT content_preview FROM chunks WHERE note_id = '" + id_of(path) +
                  "' AND deleted_at IS NULL ORDER BY chunk_idx LIMIT 1");
  }
};

TEST_F(SearchNotesTest, WithoutAVaultEveryQueryFailsWithNoVault) {
  // With a vault open a blank query gives an empty list, so the second case shows that the vault
  // is checked before the query is found to be blank.
  for (const char* query : {"plan", "   "}) {
    const json error = call("search_notes", json{{"query", query}, {"limit", nullptr}}.dump(), false);
    EXPECT_EQ(error["kind"], "NoVault") << query;
  }
}

TEST_F(SearchNotesTest, FullTextHitsAreRankedByReciprocalRankWithFirstChunkSnippets) {
  write_note("a.md", "# Alpha\n\nThe plan for the plan of plans: plan it.\n");
  write_note("b.md", "# Beta\n\nA plan here.\n");
  write_note("c.md", "# Gamma\n\nSomething else, but a plan too, eventually, after a long text.\n");
  write_note("d.md", "# Delta\n\nNothing to see.\n");
  scan();
  open_session();

  const json results = search("plan");
  ASSERT_EQ(results.size(), 3u);
  // The scores are 1 / (60 + rank) with ranks from 1: 1/61, 1/62 and 1/63. They depend on position
  // only, not on how strong a match is, and are compared as floats because the digits here are
  // rounded.
  const std::vector<double> scores{0.016393442, 0.016129032, 0.015873017};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(results[i]["score"].get<float>(), static_cast<float>(scores[i]));
    const std::string path = results[i]["note_path"];
    EXPECT_EQ(results[i]["snippet"], first_preview(path)) << path;
    EXPECT_EQ(results[i]["note_id"], id_of(path));
    EXPECT_GT(results[i]["updated_at"].get<double>(), 0.0);
  }
  EXPECT_EQ(results[0]["note_path"], "a.md");  // the most occurrences
  // Blank text is an empty result and not an error, unlike the malformed date below, which fails
  // the whole query although "plan" alone would match.
  EXPECT_TRUE(search("   \t").empty());
  const json syntax = call("search_notes", R"({"query":"updated>notadate plan","limit":null})", false);
  EXPECT_EQ(syntax["kind"], "QuerySyntax");
  EXPECT_EQ(syntax["retriable"], false);
}

TEST_F(SearchNotesTest, FilterOnlyQueriesListNotesWithExcerptsAndNoScore) {
  write_note("old.md", "---\ntags: [x]\n---\n# Old\n\nFirst note body.\n");
  write_note("new.md", "---\ntags: [x]\n---\n# New\n\nSecond note body.\n");
  write_note("other.md", "# Other\n\nUntagged.\n");
  scan();
  // The scan stamps both notes itself, so fixed times are written over them to make the
  // newest-first order certain: 200 comes before 100.
  run("UPDATE notes SET updated_at = 100 WHERE path = 'old.md'");
  run("UPDATE notes SET updated_at = 200 WHERE path = 'new.md'");
  open_session();

  const json tagged = search("tag:x");
  EXPECT_EQ(paths(tagged), (std::vector<std::string>{"new.md", "old.md"}));
  for (const auto& r : tagged) {
    EXPECT_EQ(r["score"], 0);
    // There is no text to match, so the snippet is the note's stored excerpt instead of a chunk
    // preview.
    EXPECT_EQ(r["snippet"], scalar("SELECT excerpt FROM notes WHERE path = '" + r["note_path"].get<std::string>() + "'"));
  }
  EXPECT_EQ(paths(search("tag:x sort:title")), (std::vector<std::string>{"new.md", "old.md"}));
  // A sort on its own counts as a query and lists untagged notes too.
  EXPECT_EQ(paths(search("sort:title")), (std::vector<std::string>{"new.md", "old.md", "other.md"}));
  // Limits below one are raised to one, so both 0 and -5 return a single note out of three.
  EXPECT_EQ(search("sort:title", 0).size(), 1u);
  EXPECT_EQ(search("sort:title", -5).size(), 1u);
}

// Tag filters match ASCII letters in either case and nothing looser, every tag must
// hold, and the other filters still apply to the tagged notes, ranked or listed.
TEST_F(SearchNotesTest, TagFiltersFoldOnlyAsciiCaseAndCombineWithOtherFilters) {
  write_note("a.md", "---\ntags: [Work, plan]\n---\n# A\n\nreport one\n");
  write_note("b.md", "---\ntags: [work, Übung]\n---\n# B\n\nreport two\n");
  write_note("sub/c.md", "---\ntags: [WORK]\n---\n# C\n\nreport three\n");
  write_note("d.md", "---\ntags: [workshop]\n---\n# D\n\nreport four\n");
  scan();
  // The dates fall from a to c, so the default newest-first order is the same as the order by
  // title, and one expected list serves both. The cutoff of 2024-03-01 leaves out only a.md.
  run("UPDATE notes SET updated_at = 1710028800000 WHERE path = 'a.md'");      // 2024-03-10
  run("UPDATE notes SET updated_at = 1707523200000 WHERE path = 'b.md'");      // 2024-02-10
  run("UPDATE notes SET updated_at = 1704844800000 WHERE path = 'sub/c.md'");  // 2024-01-10
  open_session();

  struct Case {
    const char* query;
    std::vector<std::string> expected;
  };
  // "tag:wor" finds nothing, so a tag must match whole and "work" does not reach "workshop".
  // "tag:übung" finds nothing because ü and Ü are not ASCII and are not folded, while "tag:PLAN"
  // does match "plan".
  const Case cases[] = {
      {"tag:work", {"a.md", "b.md", "sub/c.md"}},
      {"tag:WoRk sort:title", {"a.md", "b.md", "sub/c.md"}},
      {"tag:work tag:PLAN", {"a.md"}},
      {"tag:übung", {}},
      {"tag:Übung", {"b.md"}},
      {"tag:wor", {}},
      {"tag:work folder:sub", {"sub/c.md"}},
      {"tag:work updated<2024-03-01", {"b.md", "sub/c.md"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(paths(search(c.query)), c.expected) << c.query;
    // The same filters around free words rank only those notes.
    std::vector<std::string> ranked = paths(search(std::string("report ") + c.query));
    // The order among text hits is not under test here. Sorting makes the lists comparable, since
    // the expected paths are already in alphabetical order.
    std::sort(ranked.begin(), ranked.end());
    EXPECT_EQ(ranked, c.expected) << "report " << c.query;
  }
}

TEST_F(SearchNotesTest, TitleFallsBackToTheFileNameWithoutMd) {
  add_note("n1", "a/b/Note.md");
  add_note("n2", "a/b/Note.markdown");
  // add_note gives each row a title, so it is emptied here to force the fallback.
  run("UPDATE notes SET title = ''");
  open_session();
  const json results = search("Note");
  std::map<std::string, std::string> titles;
  for (const auto& r : results) titles[r["note_path"]] = r["title"];
  // Only the ".md" ending is cut off, so "Note.markdown" keeps its full name.
  EXPECT_EQ(titles, (std::map<std::string, std::string>{{"a/b/Note.md", "Note"},
                                                        {"a/b/Note.markdown", "Note.markdown"}}));
}

// The keyword fallback: literal "%" and a scope applied before the candidate cut.
TEST_F(SearchNotesTest, KeywordFallbackMatchesLiterallyAndKeepsScopedMatchesBehindNewerOnes) {
  write_note("first.md", "# First\n\nvalue xx50%yy here\n");
  // Were "%" treated as a wildcard, "xx50%yy" would match "xx500yy" as well, and this note would
  // show up in the first search.
  write_note("second.md", "# Second\n\nvalue xx500yy here\n");
  write_note("tagged.md", "---\ntags: [x]\n---\n# Tagged\n\nzz50%zz tagged\n");
  for (int i = 0; i < 200; ++i) {
    write_note("filler/f" + std::to_string(i) + ".md", "# Filler\n\nqq50%qq filler\n");
  }
  scan();
  // This makes the tagged note the oldest match, behind 200 newer fillers that also contain "50%".
  // If the tag were applied only after the candidates had been cut to the newest, the note would
  // be lost.
  run("UPDATE notes SET updated_at = 1 WHERE path = 'tagged.md'");
  open_session();

  const json literal = search("xx50%yy");
  ASSERT_EQ(paths(literal), std::vector<std::string>{"first.md"});
  EXPECT_NE(literal[0]["snippet"].get<std::string>().find("50%"), std::string::npos);

  EXPECT_EQ(paths(search("50% tag:x")), std::vector<std::string>{"tagged.md"});
  // 202 notes contain "50%": the fillers, first.md and tagged.md. Asking for 1000 still gives 200,
  // the upper bound on results, and asking for no number gives 50.
  EXPECT_EQ(search("50%", 1000).size(), 200u);
  EXPECT_EQ(search("50%").size(), 50u);
}

// A model folder whose model does not load: each leg warns once, lexical results stay.
TEST_F(SearchNotesTest, BrokenModelWarnsOnceAndKeepsLexicalResults) {
  write_note("a.md", "---\ntags: [x]\n---\n# A\n\nThe plan.\n");
  scan();
  // Gives the note an active stored vector, so the vector search has something to compare the
  // query with.
  activate_note_vectors(id_of("a.md"), vantorel_testing::axis(4, 0));
  open_session();
  // Both files are present, so the folder looks complete and the failure comes only when the query
  // is to be embedded.
  const fs::path model_dir = temp_home_.make_dir("broken-model");
  write_file(model_dir / "model_q4.onnx", "not a model");
  write_file(model_dir / "tokenizer.json", "{}");
  EmbedEngine broken(model_dir);

  auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(16);
  // The pattern keeps level, logger name and message without a time, so the lines can be compared
  // by their beginning.
  sink->set_pattern("%l %n %v");
  auto logger = vantorel_lib::logging::logger("vantorel_lib::commands");
  logger->sinks().push_back(sink);
  const auto lines = [&] { return sink->last_formatted(); };

  EXPECT_EQ(paths(search("plan", nullptr, &broken)), std::vector<std::string>{"a.md"});
  auto logged = lines();
  ASSERT_EQ(logged.size(), 1u);
  EXPECT_TRUE(logged[0].starts_with("warning vantorel_lib::commands vector search: query embed failed error="))
      << logged[0];

  // A tag filter sends the query down the scoped path, which logs its own message. The buffer
  // still holds the first line, so two lines mean that this search added exactly one.
  EXPECT_EQ(paths(search("tag:x plan", nullptr, &broken)), std::vector<std::string>{"a.md"});
  logged = lines();
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_TRUE(logged[1].starts_with("warning vantorel_lib::commands scoped vector search: query embed failed error="))
      << logged[1];
  // The logger outlives the test, so the sink is taken off again. This relies on no other sink
  // having been added since.
  logger->sinks().pop_back();
}

// With the generated test model: vectors are placed at known similarities to the query.
class SemanticSearchTest : public SearchNotesTest {
 protected:
  static fs::path test_model() { return fs::path(VANTOREL_SOURCE_DIR) / ".deps/test-model/model.onnx"; }

  // The model is linked under the file name used in a model folder, and the tokenizer is written
  // from the shared test definition. The folder belongs to the temporary home, so the engine must
  // be used while the fixture lives.
  std::unique_ptr<EmbedEngine> engine_with_test_model() {
    const fs::path dir = temp_home_.make_dir("model");
    fs::create_symlink(test_model(), dir / "model_q4.onnx");
    write_file(dir / "tokenizer.json", tiny::definition().dump());
    return std::make_unique<EmbedEngine>(dir);
  }

  // A unit vector whose dot product with the unit vector `q` is `similarity`.
  static std::vector<float> at_similarity(const std::vector<float>& q, float similarity) {
    std::vector<float> other(q.size(), 0.0f);
    // Starts from an axis that is not nearly parallel to q. Otherwise the subtraction below would
    // leave almost nothing, and dividing by its length would blow up rounding errors. If q[0] is
    // 0.9 or more in size, q needs a second component.
    const std::size_t axis = std::abs(q[0]) < 0.9f ? 0 : 1;
    other[axis] = 1.0f;
    // The starting vector has a single 1, so its dot product with q is just that component of q.
    // Taking this share of q away leaves a vector at right angles to q.
    float along = q[axis];
    float norm = 0;
    for (std::size_t i = 0; i < q.size(); ++i) {
      other[i] -= along * q[i];
      norm += other[i] * other[i];
    }
    norm = std::sqrt(norm);
    std::vector<float> v(q.size());
    // The two parts are perpendicular and their squares add up to 1, so the result has unit
    // length. For q = {1, 0} and 0.6 the rest is 0.8 and the vector {0.6, 0.8}. The similarity
    // must lie between -1 and 1, or the root is not a number.
    const float rest = std::sqrt(1.0f - similarity * similarity);
    for (std::size_t i = 0; i < q.size(); ++i) v[i] = similarity * q[i] + rest * other[i] / norm;
    return v;
  }
};

TEST_F(SemanticSearchTest, NoteWithSeveralMatchingChunksComesOnceWithItsBestPreview) {
  if (!fs::exists(test_model())) GTEST_SKIP() << "test model missing (run scripts/setup)";
  auto engine = engine_with_test_model();
  // The text is the same as in the searches below, so the similarities placed around this vector
  // hold for the query the command embeds.
  auto query = engine->embed_blocking("orbit", true);
  ASSERT_TRUE(query) << query.error().message;
  const std::vector<float> q = query->front();

  add_note("n1", "n1.md");
  add_note("n2", "n2.md");
  // The notes have no files to scan tags from, so the rows are added by hand for the scoped query.
  run("INSERT INTO tags (note_id, tag) VALUES ('n1', 'x'), ('n2', 'x')");
  add_vector_chunk("n1", 0, at_similarity(q, 0.6f), "weaker");
  // The best chunk is neither first nor last, so taking the preview from either end of the note
  // would fail.
  add_vector_chunk("n1", 1, at_similarity(q, 0.9f), "best");
  add_vector_chunk("n1", 2, at_similarity(q, 0.7f), "middle");
  add_vector_chunk("n2", 0, at_similarity(q, 0.8f), "second note");
  // With two floats this vector cannot be compared with the query. It must be passed over without
  // failing the search or replacing the preview of n2.
  add_vector_chunk("n2", 1, std::vector<float>{1.0f, 0.0f}, "other length");
  // Lies below the weakest placed similarity, 0.6, so the threshold removes none of the comparable
  // chunks.
  set_threshold("0.5");
  open_session();

  for (const char* text : {"orbit", "orbit tag:x"}) {
    const json results = search(text, nullptr, engine.get());
    ASSERT_EQ(paths(results), (std::vector<std::string>{"n1.md", "n2.md"})) << text;
    EXPECT_EQ(results[0]["snippet"], "best") << text;
    EXPECT_EQ(results[1]["snippet"], "second note") << text;
    // The note takes one rank, the first, however many of its chunks match; adding up a share for
    // each chunk would give more than 1/61.
    EXPECT_FLOAT_EQ(results[0]["score"].get<float>(), static_cast<float>(1.0 / 61.0)) << text;
  }
}

}  // namespace
