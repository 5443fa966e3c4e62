// Tests of the command grants of the main window's page
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "vantorel_lib/grants.hpp"

namespace {

using namespace vantorel_lib::grants;

TEST(GrantsTest, TableIsSortedUniqueAndComplete) {
  const auto granted = table();
  // Pins the table's size, so granting or withdrawing a command means changing this number too.
  EXPECT_EQ(granted.size(), 119u);
  // Equal neighbours still count as sorted here. Duplicates show only in the set below, which
  // would then be smaller than the table.
  EXPECT_TRUE(std::is_sorted(granted.begin(), granted.end(),
                             [](const Grant& a, const Grant& b) { return a.command < b.command; }));
  std::set<std::string_view> names;
  for (const auto& grant : granted) names.insert(grant.command);
  EXPECT_EQ(names.size(), granted.size());
  // What the front end calls must be there.
  for (const char* name : {"plugin:app|version", "plugin:dialog|open", "plugin:dialog|save", "plugin:event|listen",
                           "plugin:event|unlisten", "plugin:opener|open_url", "plugin:opener|reveal_item_in_dir",
                           "plugin:process|restart", "plugin:updater|check", "plugin:updater|download",
                           "plugin:updater|install", "plugin:window|set_theme", "plugin:window|start_dragging"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
}

TEST(GrantsTest, CheckAllowsOnlyGrantedCommandsOfTheMainWindowsOwnPage) {
  // An empty optional means the command is allowed; a refusal carries the message text.
  EXPECT_EQ(check("plugin:window|set_theme", "main", true), std::nullopt);
  const struct {
    const char* command;
    const char* label;
    bool local;
  } refused[] = {
      {"plugin:window|set_title", "main", true},
      {"plugin:window|set_size", "main", true},
      {"plugin:window|close", "main", true},
      {"plugin:window-state|save_window_state", "main", true},
      {"plugin:window-state|restore_state", "main", true},
      {"plugin:window-state|filename", "main", true},
      {"plugin:window|set_theme", "other", true},
      {"plugin:window|set_theme", "main2", true},
      {"plugin:window|set_theme", "main", false},
  };
  // The first six rows fail on the command alone, the next two on the window label, the last on
  // the page not being local. The label main2 shows that main is not matched as a prefix. The
  // message is the same in each case and does not tell which condition failed.
  for (const auto& c : refused) {
    EXPECT_EQ(check(c.command, c.label, c.local), std::string("Command ") + c.command + " not allowed by ACL")
        << c.command << " " << c.label;
  }
}

TEST(GrantsTest, OpenerScope) {
  for (const char* url : {"https://example.org/a?b", "http://localhost:8080/", "mailto:someone@example.org",
                          "tel:+4912345"}) {
    EXPECT_TRUE(opener_allows(url)) << url;
  }
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "ftp://example.org", "HTTPS://x", "",
                          "app://localhost/index.html"}) {
    EXPECT_FALSE(opener_allows(url)) << url;
  }
}

TEST(GrantsTest, GlobMatch) {
  EXPECT_TRUE(glob_match("main", "main"));
  // The pattern must cover the whole text, not just its beginning.
  EXPECT_FALSE(glob_match("main", "mainx"));
  // The first star takes b and the second takes d; a star may also match nothing, as the next line
  // shows.
  EXPECT_TRUE(glob_match("a*c*e", "abcde"));
  EXPECT_TRUE(glob_match("*", ""));
  EXPECT_FALSE(glob_match("a*c", "abd"));
}

}  // namespace
