// search_notes through the call dispatch, on vaults indexed by the real indexer: the
// filter-only listing, the filters, sorting and paging, the keyword leg with its LIKE
// fall-back, locks, and (with the stand-in model) the semantic and hybrid legs.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <spdlog/spdlog.h>

#include "read_tools_fixture.hpp"
#include "vantorel_core/lock.hpp"
#include "vantorel_mcp/note_records.hpp"
#include "vantorel_mcp/stdio_transport.hpp"

namespace vantorel_mcp::server {
namespace {

using testing::VaultToolsTest;

std::string repeat(std::string_view text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

std::vector<std::string> sorted(std::vector<std::string> items) {
  std::sort(items.begin(), items.end());
  return items;
}

class SearchNotesTest : public VaultToolsTest {
 protected:
  // Notes n000.md .. that are updated one second apart, the last one newest.
  void write_numbered(int count) {
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "n%03d.md", i);
      write(name, "# Note " + std::to_string(i) + "\n\nplain filler text number " + std::to_string(i) + "\n");
    }
    scan();
    for (int i = 0; i < count; ++i) {
      char name[16];
      std::snprintf(name, sizeof name, "n%03d.md", i);
      exec("UPDATE notes SET updated_at = " + std::to_string(1'000'000 + i * 1000) + " WHERE path = '" + name + "'");
    }
  }

  std::vector<std::string> found(const Json& arguments) { return paths(call("search_notes", arguments)["results"]); }
};

TEST_F(SearchNotesTest, WithoutQueryListsNewestFirstAndPages) {
  write_numbered(105);

  const Json answer = call("search_notes");
  std::vector<std::string> keys;
  for (const auto& item : answer.items()) keys.push_back(item.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"mode", "sort", "count", "results"}));
  EXPECT_EQ(answer["mode"], "filter");
  EXPECT_EQ(answer["sort"], "updated_desc");
  ASSERT_EQ(answer["count"], 20);
  EXPECT_EQ(answer["results"][0]["path"], "n104.md");
  EXPECT_EQ(answer["results"][19]["path"], "n085.md");
  EXPECT_FALSE(answer["results"][0].contains("snippet"));
  EXPECT_FALSE(answer["results"][0].contains("similarity"));
  EXPECT_EQ(answer["results"][0]["title"], "n104");  // no front-matter title: the file name

  // White space alone is no query.
  EXPECT_EQ(call("search_notes", {{"query", " \t\n"}})["mode"], "filter");

  struct Case {
    Json arguments;
    std::size_t count;
    const char* first;
  };
  const Case cases[] = {
      {{{"limit", 0}}, 1, "n104.md"},
      {{{"limit", 1000}}, 100, "n104.md"},
      {{{"limit", 10}, {"offset", 100}}, 5, "n004.md"},
      {{{"offset", 105}}, 0, nullptr},
      {{{"offset", 4000000000u}}, 0, nullptr},
  };
  for (const auto& c : cases) {
    const Json page = call("search_notes", c.arguments);
    ASSERT_EQ(page["count"], c.count) << c.arguments;
    ASSERT_EQ(page["results"].size(), c.count) << c.arguments;
    if (c.first != nullptr) {
      EXPECT_EQ(page["results"][0]["path"], c.first) << c.arguments;
    }
  }
}

TEST_F(SearchNotesTest, FolderAndPrefixFiltersNormaliseAndMatchLiterally) {
  for (const char* path : {"Projects/a.md", "projects/b.md", "Projects/deep/c.md", "Prose.md", "Other/d.md",
                           "100%/e.md", "100x/f.md", "a_b/g.md", "axb/h.md", "ProjectsX/i.md"}) {
    write(path, "# Title\n\ntext\n");
  }
  scan();

  struct Case {
    Json arguments;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> projects = {"Projects/a.md", "Projects/deep/c.md", "projects/b.md"};
  const Case cases[] = {
      {{{"folder", "/Projects/"}}, projects},
      {{{"folder", "Projects"}}, projects},
      {{{"folder", "  projects//"}}, projects},
      {{{"path_prefix", "Pro"}},
       {"Projects/a.md", "Projects/deep/c.md", "ProjectsX/i.md", "Prose.md", "projects/b.md"}},
      {{{"path_prefix", "/Projects/"}}, projects},
      {{{"folder", "100%"}}, {"100%/e.md"}},
      {{{"path_prefix", "100%"}}, {"100%/e.md"}},
      {{{"folder", "a_b"}}, {"a_b/g.md"}},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(found(c.arguments)), c.expected) << c.arguments;
  // "/" leaves no folder: every note.
  EXPECT_EQ(call("search_notes", {{"folder", "/"}})["count"], 10);
  // A NUL would cut the pattern short and widen the scope: refused.
  for (const char* key : {"folder", "path_prefix"}) {
    const McpError error = call_error("search_notes", {{key, std::string("Projects\0x", 10)}});
    EXPECT_EQ(error.code, -32602) << key;
    EXPECT_EQ(error.message, std::string(key) + " must not contain NUL characters");
  }
}

// Folders and prefixes are stored in NFC: a decomposed argument finds the same notes,
// and a prefix ends on its exact bytes.
TEST_F(SearchNotesTest, DecomposedFolderAndPrefixMatchTheStoredNames) {
  for (const char* path : {"caf\xC3\xA9/a.md", "cafe/b.md", "caf\xC3\xA9s/c.md"}) write(path, "# Title\n\ntext\n");
  scan();
  const std::string decomposed = "cafe\xCC\x81";
  EXPECT_EQ(sorted(found({{"folder", decomposed}})), std::vector<std::string>{"caf\xC3\xA9/a.md"});
  EXPECT_EQ(sorted(found({{"path_prefix", decomposed}})),
            (std::vector<std::string>{"caf\xC3\xA9/a.md", "caf\xC3\xA9s/c.md"}));
  EXPECT_EQ(sorted(found({{"path_prefix", "cafe"}})), std::vector<std::string>{"cafe/b.md"});
}

TEST_F(SearchNotesTest, TagDateWordLinkAndStarFilters) {
  write("idea.md", "# Idea\n\n#idea one two three\n");
  write("Idea2.md", "# Other\n\n#Idea four\n");
  write("hub.md", "# Hub\n\nthe hub note\n");
  write("l1.md", "# L1\n\n[[hub]] and words here to count\n");
  write("l2.md", "# L2\n\n[[hub]]\n");
  scan();
  exec("UPDATE notes SET starred = 1 WHERE path = 'l2.md'");

  // 2026-05-26 15:00 local time, and the day before at 23:59:59.999.
  const std::int64_t day = *parse_iso_to_ms("2026-05-26");
  exec("UPDATE notes SET updated_at = " + std::to_string(day + 15 * 3600 * 1000) +
       ", created_at = " + std::to_string(day - 1) + " WHERE path = 'hub.md'");
  exec("UPDATE notes SET updated_at = " + std::to_string(day - 86'400'000) + ", created_at = " +
       std::to_string(day - 86'400'000) + " WHERE path <> 'hub.md'");

  const std::vector<std::string> all = {"Idea2.md", "hub.md", "idea.md", "l1.md", "l2.md"};
  struct Case {
    Json arguments;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {{{"tag", "#idea"}}, {"idea.md"}},
      {{{"tag", " idea "}}, {"idea.md"}},
      {{{"tag", "Idea"}}, {"Idea2.md"}},
      {{{"tag", "#"}}, all},
      {{{"updated_since", "yesterday"}}, all},
      // A plain date as upper bound covers that whole local day.
      {{{"updated_until", "2026-05-26"}}, all},
      {{{"updated_until", "2026-05-25"}}, {"Idea2.md", "idea.md", "l1.md", "l2.md"}},
      {{{"updated_since", "2026-05-26"}}, {"hub.md"}},
      {{{"updated_since", "2026-05-27"}}, {}},
      {{{"created_until", "2026-05-25"}}, all},
      {{{"created_since", "2026-05-26"}, {"created_until", "2026-05-26"}}, {}},
      {{{"min_links", 2}}, {"hub.md"}},
      {{{"min_words", 4}, {"max_words", 5}}, {"idea.md"}},
      {{{"starred_only", true}}, {"l2.md"}},
      {{{"starred_only", false}}, all},
  };
  for (const auto& c : cases) EXPECT_EQ(sorted(found(c.arguments)), c.expected) << c.arguments;

  // A date-time bound is taken as given.
  const std::string hub_updated = ms_to_iso(day + 15 * 3600 * 1000);
  EXPECT_EQ(found({{"updated_until", hub_updated}, {"updated_since", hub_updated}}),
            std::vector<std::string>{"hub.md"});
}

TEST_F(SearchNotesTest, SortsAreCaseInsensitiveAndEchoed) {
  write("a.md", "one\n");
  write("b.md", "one two three four\n");
  write("c.md", "one two\n");
  scan();
  exec("UPDATE notes SET updated_at = 3, created_at = 1, title = 'zeta' WHERE path = 'a.md';"
       "UPDATE notes SET updated_at = 1, created_at = 2, title = 'Alpha' WHERE path = 'b.md';"
       "UPDATE notes SET updated_at = 2, created_at = 3, title = 'beta' WHERE path = 'c.md';");

  struct Case {
    const char* sort;
    const char* echoed;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"UPDATED_ASC", "updated_asc", {"b.md", "c.md", "a.md"}},
      {"updated_desc", "updated_desc", {"a.md", "c.md", "b.md"}},
      {"Created_Desc", "created_desc", {"c.md", "b.md", "a.md"}},
      {"created_asc", "created_asc", {"a.md", "b.md", "c.md"}},
      {"title", "title", {"b.md", "c.md", "a.md"}},  // byte order: "Alpha" < "beta" < "zeta"
      {"words_desc", "words_desc", {"b.md", "c.md", "a.md"}},
      {"relevance", "relevance", {"a.md", "b.md", "c.md"}},  // without a query: path order
      {" title", " title", {"a.md", "b.md", "c.md"}},        // unknown: order kept, text echoed
  };
  for (const auto& c : cases) {
    const Json answer = call("search_notes", {{"sort", c.sort}});
    EXPECT_EQ(answer["sort"], c.echoed);
    EXPECT_EQ(paths(answer["results"]), c.expected) << c.sort;
  }
}

class KeywordSearchTest : public SearchNotesTest {
 protected:
  void SetUp() override {
    SearchNotesTest::SetUp();
    // bm25 needs a few dozen rows before its ranking means anything.
    for (int i = 0; i < 30; ++i) {
      write("filler/f" + std::to_string(i) + ".md", "# Filler " + std::to_string(i) + "\n\nnothing to see, page " +
                                                         std::to_string(i) + "\n");
    }
    write("garden/roses.md", "# Roses\n\nPrune the roses before the frost.\n");
    write("garden/beds.md", "# Beds\n\nThe beds get compost; roses like it too.\n");
    write("kitchen.md", "# Kitchen\n\nBread and butter.\n");
    scan();
  }
};

TEST_F(KeywordSearchTest, RanksByFullTextAndFallsBackToLikeOnlyWhenUnscoped) {
  // Without a model every ranked search is a keyword search.
  const Json answer = call("search_notes", {{"query", "roses"}});
  EXPECT_EQ(answer["mode"], "keyword");
  EXPECT_EQ(answer["sort"], "relevance");
  ASSERT_EQ(answer["count"], 2);
  EXPECT_EQ(answer["results"][0]["path"], "garden/roses.md");  // title weighs most
  EXPECT_EQ(answer["results"][0]["snippet"], "# Roses\n\nPrune the roses before the frost.");  // first chunk's preview
  EXPECT_EQ(call("search_notes", {{"query", "roses"}, {"mode", "semantic"}})["mode"], "keyword");

  // "arde" is no full-text term of any note: the unscoped search finds "garden" by LIKE,
  // with an excerpt around the match; inside a filter there is no fall-back.
  const Json like = call("search_notes", {{"query", "arde"}});
  EXPECT_EQ(sorted(paths(like["results"])), (std::vector<std::string>{"garden/beds.md", "garden/roses.md"}));
  EXPECT_EQ(call("search_notes", {{"query", "arde"}, {"folder", "garden"}})["count"], 0);

  // Only stop words: an empty full-text expression, served by LIKE when unscoped.
  EXPECT_GT(call("search_notes", {{"query", "the"}})["count"].get<int>(), 0);
  EXPECT_EQ(call("search_notes", {{"query", "the"}, {"tag", "none"}})["count"], 0);

  // Scoped full-text ranking keeps to the scope.
  EXPECT_EQ(found({{"query", "roses"}, {"path_prefix", "garden/b"}}), std::vector<std::string>{"garden/beds.md"});
  // The explicit sort overrides the ranking.
  exec("UPDATE notes SET updated_at = 4102444800000 WHERE path = 'garden/beds.md'");
  EXPECT_EQ(found({{"query", "roses"}, {"sort", "updated_desc"}}),
            (std::vector<std::string>{"garden/beds.md", "garden/roses.md"}));
}

// Every read of a keyword search happens on one connection of the pool, in one
// snapshot: the full-text ranking, the LIKE fall-back with its excerpts, the scope, the
// locks, the metadata and the snippets.
TEST_F(KeywordSearchTest, OneSearchOverStdioTakesOnePoolLease) {
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "kitchen", true));
  const std::vector<Json> searches = {
      {{"query", "roses"}},
      {{"query", "arde"}},
      {{"query", "roses"}, {"folder", "garden"}, {"sort", "title"}},
      Json::object(),
  };
  std::string input =
      R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
      R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})"
      "\n";
  for (std::size_t i = 0; i < searches.size(); ++i) {
    const Json call = {{"jsonrpc", "2.0"},
                       {"id", i + 1},
                       {"method", "tools/call"},
                       {"params", {{"name", "search_notes"}, {"arguments", searches[i]}}}};
    input += call.dump() + "\n";
  }
  server();  // the server state takes no lease of its own
  const std::uint64_t before = pool().leases();
  std::istringstream in(input);
  std::ostringstream out;
  ASSERT_TRUE(serve_stdio(server(), in, out));
  EXPECT_EQ(pool().leases() - before, searches.size());

  std::istringstream lines(out.str());
  std::string line;
  std::getline(lines, line);  // initialize
  for (std::size_t i = 0; i < searches.size(); ++i) {
    ASSERT_TRUE(std::getline(lines, line));
    const Json reply = Json::parse(line);
    ASSERT_TRUE(reply.contains("result")) << line;
    EXPECT_GT(Json::parse(reply["result"]["content"][0]["text"].get<std::string>())["count"].get<int>(), 0) << line;
  }
}

TEST_F(KeywordSearchTest, LockedNotesAreNeverReturned) {
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("garden/roses.md"), true));
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "filler", true));

  const std::vector<Json> searches = {
      Json::object(),
      {{"limit", 100}},
      {{"query", "roses"}},
      {{"query", "roses"}, {"folder", "garden"}},
      {{"query", "arde"}},
      {{"query", "nothing"}},
      {{"query", "page"}, {"path_prefix", "f"}},
      {{"query", "the"}, {"mode", "keyword"}},
  };
  for (const auto& arguments : searches) {
    for (const auto& path : found(arguments)) {
      EXPECT_NE(path, "garden/roses.md") << arguments;
      EXPECT_FALSE(path.starts_with("filler/")) << arguments;
    }
  }
  EXPECT_EQ(found({{"query", "roses"}}), std::vector<std::string>{"garden/beds.md"});
  EXPECT_EQ(call("search_notes", {{"limit", 100}})["count"], 2);
}

TEST_F(KeywordSearchTest, FailuresNameTheirStep) {
  // The full-text table is gone: the keyword leg fails, it is not skipped.
  exec("DROP TABLE notes_fts");
  McpError error = call_error("search_notes", {{"query", "roses"}});
  EXPECT_EQ(error.code, -32603);
  EXPECT_TRUE(error.message.starts_with("fts search: sqlite error: ")) << error.message;
  error = call_error("search_notes", {{"query", "roses"}, {"folder", "garden"}});
  EXPECT_TRUE(error.message.starts_with("fts search: sqlite error: ")) << error.message;
  // Filter-only searches do not touch it.
  EXPECT_EQ(call("search_notes", {{"folder", "garden"}})["count"], 2);

  exec("DROP TABLE folder_locks");
  error = call_error("search_notes");
  EXPECT_EQ(error.code, -32603);
  EXPECT_TRUE(error.message.starts_with("locked_note_ids: sqlite error: ")) << error.message;
}

// The semantic and hybrid legs with the stand-in model: a random embedding table with
// mean pooling, so texts sharing words get close vectors.
class SemanticSearchTest : public SearchNotesTest {
 protected:
  void SetUp() override {
    SearchNotesTest::SetUp();
    if (!model_available()) GTEST_SKIP() << "test model missing (run scripts/setup)";
    // Most of the vault should be reachable by meaning; ranking is what is tested.
    exec("INSERT INTO app_meta (key, value, updated_at) VALUES ('semantic_threshold', '0', 0)");
    for (int i = 0; i < 24; ++i) {
      write("filler/f" + std::to_string(i) + ".md",
            "# Filler " + std::to_string(i) + "\n\nhello world " + std::to_string(i) + "\n");
    }
    // Two chunks under one heading: one section.
    write("roses.md", "## Roses\n\n" + repeat("prune the roses in the garden ", 40) + "\n\n" +
                          repeat("water the roses in the garden ", 40) + "\n");
    write("cat.md", "# Cat\n\nthe cat sat on the mat\n");
    write("dog.md", "# Dog\n\nthe big dog\n");
    scan();
  }

  // Attaches a memory sink to the library's logger to count index rebuilds.
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> capture_log() {
    auto sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    auto logger = spdlog::get("vantorel_mcp");
    if (!logger) {
      logger = std::make_shared<spdlog::logger>("vantorel_mcp", sink);
      logger->set_level(spdlog::level::trace);
      spdlog::register_logger(logger);
    } else {
      logger->sinks().push_back(sink);
    }
    sinks_.push_back(sink);
    return sink;
  }
  void TearDown() override {
    if (auto logger = spdlog::get("vantorel_mcp")) {
      auto& sinks = logger->sinks();
      for (const auto& sink : sinks_) sinks.erase(std::remove(sinks.begin(), sinks.end(), sink), sinks.end());
    }
  }
  static int rebuilds(const std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>& sink) {
    int count = 0;
    for (const auto& line : sink->last_formatted()) count += line.find("vector index rebuilt") != std::string::npos;
    return count;
  }

  std::vector<std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt>> sinks_;
};

TEST_F(SemanticSearchTest, SemanticAndHybridRankTheNoteSharingTheQueryWordsFirst) {
  server_with_model();
  const Json semantic = call("search_notes", {{"query", "garden roses prune"}, {"mode", "Semantic"}});
  EXPECT_EQ(semantic["mode"], "semantic");
  ASSERT_GT(semantic["count"].get<int>(), 1);
  EXPECT_EQ(semantic["results"][0]["path"], "roses.md");
  // A vector hit shows its section: the heading path once, then the texts of both chunks
  // under it.
  const std::string section = semantic["results"][0]["snippet"];
  EXPECT_TRUE(section.starts_with("Roses\n\n## Roses\n\nprune the roses")) << section;
  EXPECT_NE(section.find("water the roses"), std::string::npos);
  EXPECT_EQ(section.find("\n\nRoses\n\n"), std::string::npos);

  const Json hybrid = call("search_notes", {{"query", "garden roses prune"}});
  EXPECT_EQ(hybrid["mode"], "hybrid");
  ASSERT_GT(hybrid["count"].get<int>(), 1);
  EXPECT_EQ(hybrid["results"][0]["path"], "roses.md");
  // Found by both legs: the keyword leg's hit and snippet (the first chunk's preview).
  const std::string preview = hybrid["results"][0]["snippet"];
  EXPECT_TRUE(preview.starts_with("## Roses\n\nprune the roses")) << preview;
  EXPECT_EQ(preview.find("water"), std::string::npos);

  const Json cat = call("search_notes", {{"query", "cat mat"}, {"mode", "semantic"}});
  EXPECT_EQ(cat["results"][0]["path"], "cat.md");

  struct Case {
    const char* mode;
    const char* effective;
  };
  for (const Case c : {Case{"  KEYWORD ", "keyword"}, Case{"vector", "hybrid"}, Case{"", "hybrid"}}) {
    EXPECT_EQ(call("search_notes", {{"query", "dog"}, {"mode", c.mode}})["mode"], c.effective) << c.mode;
  }

  // Scoped: the stored vectors of the scope's notes only.
  const Json scoped = call("search_notes", {{"query", "garden roses prune"}, {"mode", "semantic"}, {"folder", "filler"}});
  ASSERT_GT(scoped["count"].get<int>(), 0);
  for (const auto& path : paths(scoped["results"])) EXPECT_TRUE(path.starts_with("filler/")) << path;
}

TEST_F(SemanticSearchTest, LockedNotesStayHiddenFromTheVectorLegs) {
  server_with_model();
  ASSERT_TRUE(vantorel_core::lock::set_note_locked(pool(), id_of("roses.md"), true));
  ASSERT_TRUE(vantorel_core::lock::set_folder_locked(pool(), "filler", true));
  for (const char* mode : {"semantic", "hybrid"}) {
    for (const Json& filter : {Json::object(), Json{{"min_words", 0}}}) {
      Json arguments = filter;
      arguments["query"] = "garden roses prune hello world";
      arguments["mode"] = mode;
      arguments["limit"] = 100;
      EXPECT_EQ(sorted(found(arguments)), (std::vector<std::string>{"cat.md", "dog.md"})) << arguments;
    }
  }
}

// The query is embedded beside the keyword leg, but every read of a semantic or hybrid
// search, scoped or not, the rebuild of the vector index included, is on one connection.
// Keyword and semantic searches read in one snapshot. A hybrid search takes three
// leases: its keyword leg's, its vector leg's (on a thread of its own) and its page's,
// so that it never holds a connection while waiting for another.
TEST_F(SemanticSearchTest, EverySearchModeTakesItsPoolLeases) {
  server_with_model();
  write("late.md", "# Late\n\nroses in the late garden\n");
  scan();
  auto model = load_model();
  embed_pending(model);  // the next unscoped vector leg rebuilds the index
  for (const char* mode : {"hybrid", "semantic", "keyword"}) {
    for (const Json& filter : {Json::object(), Json{{"min_words", 0}}}) {
      Json arguments = filter;
      arguments["query"] = "garden roses";
      arguments["mode"] = mode;
      const std::uint64_t before = pool().leases();
      EXPECT_GT(call("search_notes", arguments)["count"].get<int>(), 0) << arguments;
      const std::uint64_t expected = std::string_view(mode) == "hybrid" ? 3u : 1u;
      EXPECT_EQ(pool().leases() - before, expected) << arguments;
    }
  }
}

TEST_F(SemanticSearchTest, OneChunkSharedByTwoNotesFindsBoth) {
  write("copy/roses.md", vantorel_testing::read_file(vault_ / "roses.md"));
  scan();
  server_with_model();
  const Json answer = call("search_notes", {{"query", "garden roses prune"}, {"mode", "semantic"}, {"limit", 2}});
  EXPECT_EQ(sorted(paths(answer["results"])), (std::vector<std::string>{"copy/roses.md", "roses.md"}));
}

TEST_F(SemanticSearchTest, NewEmbeddingsRebuildTheIndexOnceAtTheNextSearch) {
  server_with_model();
  const auto log = capture_log();
  const Json query = {{"query", "garden roses prune"}, {"mode", "semantic"}, {"limit", 100}};
  const auto before = found(query);
  EXPECT_EQ(rebuilds(log), 0);  // built at start for the current embeddings

  // One write through the tools: its chunks are embedded before it answers.
  call("create_note", {{"path", "fresh.md"}, {"content", "the roses of the new garden\n"}});
  const auto after = found(query);
  EXPECT_EQ(rebuilds(log), 1);
  EXPECT_EQ(after.size(), before.size() + 1);
  EXPECT_NE(std::find(after.begin(), after.end(), "fresh.md"), after.end());

  found(query);
  found({{"query", "cat"}});
  EXPECT_EQ(rebuilds(log), 1);
  auto fingerprint = vantorel_core::embed_index::active_fingerprint(pool());
  ASSERT_TRUE(fingerprint);
  EXPECT_EQ(server().state().vector_index->entry.count, fingerprint->count);
  EXPECT_EQ(server().state().vector_index->entry.updated_at, fingerprint->newest);

  // A trashed note keeps its vectors in the index but is never returned.
  exec("UPDATE notes SET deleted_at = 1 WHERE path = 'fresh.md'");
  const auto trashed = found(query);
  EXPECT_EQ(std::find(trashed.begin(), trashed.end(), "fresh.md"), trashed.end());
}

}  // namespace
}  // namespace vantorel_mcp::server
