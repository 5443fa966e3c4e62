// Tests of reopening the last vault at start-up
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "vantorel_core/db.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/auto_open.hpp"
#include "vantorel_lib/invoke.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_lib::state::AutoOpenOutcome;

// Runs auto_open_last_vault on a temporary home and checks both the event sent to the page and the
// answer to a page that asks later. remember_last() saves the vault to reopen, run() calls the
// task, RecordingApp notes each event with the outcome stored at that moment, and
// expect_onboarding() compares them. emit() dereferences the state pointer, which run() sets
// before the task starts.
struct RecordingApp : vantorel_lib::AppHandle {
  std::vector<std::pair<std::string, std::string>> events;
  // What the task had stored when it sent each event.
  std::vector<AutoOpenOutcome> outcome_at_send;
  vantorel_lib::state::AppState* state = nullptr;
  void emit(std::string_view event, std::string_view payload) override {
    events.emplace_back(event, payload);
    outcome_at_send.push_back(state->auto_open.load());
  }
};

// Asks through the page's own command. The callback fills a local variable, so this relies on the
// command answering before invoke_handler returns.
bool pending(vantorel_lib::state::AppState& state) {
  vantorel_lib::InvokeServices services;
  services.state = &state;
  std::string answer;
  EXPECT_TRUE(vantorel_lib::invoke_handler(services, "vault_auto_open_pending", "{}",
                                           [&](vantorel_lib::InvokeAnswer a) { answer = a.json; }));
  return answer == "true";
}

// Starts from an empty list, so the given vault becomes its only entry and replaces what an
// earlier call in the same test saved.
void remember_last(const fs::path& vault) {
  vantorel_core::recent::RecentList list;
  vantorel_core::recent::record_opening(list, vault.string());
  ASSERT_TRUE(vantorel_core::recent::save(list));
}

class AutoOpenTest : public vantorel_testing::TempHomeTest {
 protected:
  void run() {
    app_.state = &state_;
    vantorel_lib::auto_open::auto_open_last_vault(app_, state_);
  }
  void expect_onboarding() {
    // The events are never cleared, so this helper fits one run() per test.
    ASSERT_EQ(app_.events.size(), 1u);
    EXPECT_EQ(app_.events[0].first, "vault://onboarding");
    EXPECT_EQ(app_.events[0].second, "null");
    // Stored before the event went out, so a page that missed it is not told to wait.
    EXPECT_EQ(app_.outcome_at_send[0], AutoOpenOutcome::NoVault);
    EXPECT_FALSE(pending(state_));
  }
  vantorel_lib::state::AppState state_;
  RecordingApp app_;
};

TEST_F(AutoOpenTest, NothingToReopenEndsInOnboarding) {
  // This test has saved no recent list yet.
  EXPECT_FALSE(vantorel_lib::auto_open::prechecks_pass());
  run();
  expect_onboarding();

  // A deleted folder and a plain file fail the same way.
  const fs::path gone = temp_home_.root() / "gone";
  remember_last(gone);
  EXPECT_FALSE(vantorel_lib::auto_open::prechecks_pass());
  const fs::path file = temp_home_.root() / "plain.txt";
  vantorel_testing::write_file(file, "x");
  remember_last(file);
  EXPECT_FALSE(vantorel_lib::auto_open::prechecks_pass());
}

TEST_F(AutoOpenTest, VaultNeverOpenedHereCreatesNoWorkspace) {
  const fs::path vault = temp_home_.make_dir("vault");
  remember_last(vault);
  EXPECT_FALSE(vantorel_lib::auto_open::prechecks_pass());
  run();
  expect_onboarding();
  // resolve() names the workspace folder without making it, so the check below shows what the run
  // itself left behind.
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault);
  ASSERT_TRUE(workspace);
  EXPECT_FALSE(fs::exists(workspace->dir));
}

TEST_F(AutoOpenTest, VaultThatFailsToOpenAfterThePrechecksStopsThePageWaiting) {
  const fs::path vault = temp_home_.make_dir("vault");
  remember_last(vault);
  auto workspace = vantorel_core::workspace::Workspace::resolve(vault);
  ASSERT_TRUE(workspace);
  // The prechecks want a workspace that already exists; the vault of the test above fails them for
  // lack of one. Folders and a manifest are enough to pass, whatever lies at the database path.
  ASSERT_TRUE(workspace->create_folders());
  ASSERT_TRUE(workspace->write_manifest(1700000000));
  // A folder where the database file belongs: opening the database fails.
  fs::create_directory(workspace->dir / vantorel_core::db::kDatabaseFileName);
  EXPECT_TRUE(vantorel_lib::auto_open::prechecks_pass());
  EXPECT_TRUE(pending(state_));  // the task is still running
  run();
  expect_onboarding();
}

}  // namespace
