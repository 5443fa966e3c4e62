// The link graph command on real vault folders: what the graph holds, how long the
// session keeps it, and what clears it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "search_fixture.hpp"
#include "vantorel_core/reindex.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/vault_open.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vantorel_testing::write_file;
using Clock = std::chrono::steady_clock;

class GraphCommandTest : public vantorel_testing::SessionTest {
 protected:
  ordered_json node(const std::string& path, const std::vector<std::string>& tags, int weight) const {
    return {{"id", id_of(path)},
            {"title", scalar("SELECT title FROM notes WHERE path = '" + path + "'")},
            {"tags", tags},
            {"weight", weight}};
  }
  ordered_json edge(const std::string& from, const std::string& to) const {
    return {{"source", id_of(from)}, {"target", id_of(to)}};
  }

  vantorel_lib::state::GraphCache& cache() { return *harness.state.session->graph_cache; }
  void set_built(Clock::time_point built) {
    std::unique_lock lock(cache().lock);
    cache().built = built;
  }
  std::string first_title() { return call("graph_data")["nodes"][0]["title"].get<std::string>(); }
};

TEST_F(GraphCommandTest, NodesCarryTitleTagsAndWeightEdgesOnlyResolvedWikilinks) {
  EXPECT_EQ(call("graph_data", "{}", false).dump(),
            R"({"kind":"NoVault","message":"no vault is currently open","retriable":false})");
  open_session();
  EXPECT_EQ(call("graph_data").dump(), R"({"nodes":[],"edges":[]})");
  set_built(Clock::now() - 10s);  // the empty graph is cached: let the notes below show

  write_note("P.md", "# P\n\n![[Q]] and [[R]] and [[Nowhere]]\n");
  write_note("Q.md", "# Q\n\n#beta #alpha\n");
  write_note("R.md", "# R\n");
  write_note("S.md", "# S\n\n[[T]]\n");
  write_note("T.md", "# T\n\n[[R]]\n");
  scan();
  // T goes to the trash as the trash command leaves it: marked deleted, its own outgoing
  // links gone, the links pointing at it kept.
  const std::string t = id_of("T.md");
  run("UPDATE notes SET deleted_at = 1 WHERE id = ?", t);
  run("DELETE FROM links WHERE source_id = ?", t);

  const ordered_json graph = call("graph_data");
  EXPECT_EQ(graph["nodes"], (ordered_json{node("P.md", {}, 2), node("Q.md", {"alpha", "beta"}, 1), node("R.md", {}, 1),
                                          node("S.md", {}, 1)}));
  // The embed weighs but is no edge; the trashed target keeps its edge, without a node.
  std::vector<ordered_json> edges(graph["edges"].begin(), graph["edges"].end());
  std::sort(edges.begin(), edges.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
  std::vector<ordered_json> expected = {edge("P.md", "R.md"), {{"source", id_of("S.md")}, {"target", t}}};
  std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.dump() < b.dump(); });
  EXPECT_EQ(edges, expected);
}

TEST_F(GraphCommandTest, ServesTheCachedGraphForFiveSecondsOfTheMonotonicClock) {
  write_note("a.md", "# A\n");
  scan();
  open_session();
  ASSERT_EQ(first_title(), "a");

  struct Case {
    const char* what;
    Clock::duration built_ago;  // negative: a build instant ahead of the clock
    bool rebuilt;
  };
  const Case cases[] = {
      {"just built", 0s, false},
      {"4.9 s ago", 4900ms, false},
      {"ahead of the clock", -1h, false},
      {"5 s ago", 5s, true},
      {"a minute ago", 60s, true},
  };
  int renames = 0;
  for (const auto& c : cases) {
    // A change the watcher never reports, like the application's own note writes.
    const std::string title = "Title " + std::to_string(++renames);
    run("UPDATE notes SET title = ? WHERE path = 'a.md'", title);
    const std::string before = [&] {
      std::shared_lock lock(cache().lock);
      return cache().graph->nodes.at(0).title;
    }();
    set_built(Clock::now() - c.built_ago);
    EXPECT_EQ(first_title(), c.rebuilt ? title : before) << c.what;
  }
}

TEST_F(GraphCommandTest, AFailedBuildIsRetriableAndNeverCached) {
  write_note("a.md", "# A\n");
  scan();
  open_session();
  ASSERT_EQ(first_title(), "a");
  set_built(Clock::now() - 10s);
  run("ALTER TABLE links RENAME TO links_away");

  const ordered_json failed = call("graph_data", "{}", false);
  EXPECT_EQ(failed["kind"], "Graph");
  EXPECT_NE(failed["message"].get<std::string>().find("links"), std::string::npos) << failed.dump();
  EXPECT_EQ(failed["retriable"], true);
  {
    std::shared_lock lock(cache().lock);
    ASSERT_TRUE(cache().graph) << "the earlier graph stays";
    EXPECT_LT(cache().built, Clock::now() - 9s) << "and stays stale";
  }

  run("ALTER TABLE links_away RENAME TO links");
  run("UPDATE notes SET title = 'A again' WHERE path = 'a.md'");
  EXPECT_EQ(first_title(), "A again");
}

// A vault opened as the desktop opens it, with its watcher bridge running.
class GraphBridgeTest : public vantorel_testing::TempHomeTest {
 protected:
  boost::asio::thread_pool runtime{2};
  vantorel_testing::InvokeHarness harness;

  GraphBridgeTest() { harness.state.runtime = runtime.get_executor(); }
  ~GraphBridgeTest() override {
    {
      std::unique_lock lock(harness.state.lock);
      vantorel_lib::commands::close_session_locked(harness.state);
    }
    runtime.stop();
    runtime.join();
  }

  nlohmann::json ok(std::string_view name, const nlohmann::json& args = nlohmann::json::object()) {
    auto result = harness.invoke(name, args.dump(), 30s);
    EXPECT_TRUE(result.answered && result.answer.ok) << name << ": " << result.answer.json;
    return result.answered ? result.value() : nlohmann::json();
  }

  nlohmann::json tags_in_graph() { return ok("graph_data")["nodes"][0]["tags"]; }

  bool changed_event_names(const std::string& path) {
    for (const auto& e : harness.app.events()) {
      if (e.name == "vault://changed" && e.payload_json.find("\"" + path + "\"") != std::string::npos) return true;
    }
    return false;
  }

  static bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = Clock::now() + timeout;
    while (Clock::now() < deadline) {
      if (done()) return true;
      std::this_thread::sleep_for(20ms);
    }
    return done();
  }
};

TEST_F(GraphBridgeTest, OwnWritesWaitForTheLifetimeOutsideEditsShowAtOnce) {
  const fs::path vault = fs::canonical(temp_home_.make_dir("vault"));
  write_file(vault / "a.md", "# A\n\n#first\n");
  ok("vault_pick_existing", {{"path", vault.string()}});
  ASSERT_EQ(tags_in_graph(), nlohmann::json({"first"}));

  // The application's own write, as the note commands make it: recorded, written,
  // re-indexed. The watcher drops its echo, so the cached graph stays.
  vantorel_lib::commands::mark_path_written(harness.state, "a.md");
  write_file(vault / "a.md", "# A\n\n#own\n");
  auto handles = vantorel_lib::commands::session_handles(harness.state);
  ASSERT_TRUE(handles);
  ASSERT_TRUE(vantorel_core::indexer::reindex_note(handles->pool, vault, "a.md", {}));
  std::this_thread::sleep_for(600ms);  // long enough for the watcher to have seen the write
  EXPECT_EQ(tags_in_graph(), nlohmann::json({"first"}));

  // An edit from outside, once the own write is old enough not to be taken for its echo:
  // the bridge re-indexes it and drops the graph.
  std::this_thread::sleep_for(1600ms);
  write_file(vault / "a.md", "# A\n\n#outside\n");
  ASSERT_TRUE(wait_until([&] { return changed_event_names("a.md"); }));
  EXPECT_EQ(tags_in_graph(), nlohmann::json({"outside"}));
}

}  // namespace
