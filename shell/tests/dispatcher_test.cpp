// Tests of the command dispatcher: names, argument checks and managed state
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "invoke_support.hpp"
#include "vantorel_core/recent.hpp"
#include "vantorel_core/workspace.hpp"
#include "vantorel_lib/command_registry.hpp"
#include "vantorel_lib/embed_engine.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using vantorel_testing::InvokeHarness;
using vantorel_testing::write_file;
using namespace vantorel_lib::command_registry;

// Sets environment variables for one test and puts the old values back.
class ScopedEnv {
 public:
  // The old value is saved only on the first call for a name, so setting one variable twice in a
  // test still restores what was there before the test and not the value in between.
  void set(const char* name, std::optional<std::string> value) {
    if (!saved_.contains(name)) {
      // The text behind getenv's pointer may change or go away with a later setenv or unsetenv, so
      // it is copied into a string before the variable is touched.
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    // An empty string is a value like any other and leaves the variable set but empty; only
    // nullopt removes it. The locale test below depends on this difference.
    if (value) {
      setenv(name, value->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  // Restoring in the destructor also covers a test that returns early from a failed ASSERT.
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
  }

 private:
  // Holds the value each touched variable had at first; nullopt marks one that was not set and so
  // has to be removed again rather than set to an empty text.
  std::map<std::string, std::optional<std::string>> saved_;
};

// GoogleTest builds a new fixture object for each test, so state changed through the harness in
// one test does not reach the next.
class DispatcherTest : public vantorel_testing::TempHomeTest {
 protected:
  InvokeHarness harness;
};

// The refused names are near misses: other case, a trailing space, a real command with one letter
// added, and the empty name. A false `handled` says the dispatcher did not take the call at all,
// which differs from taking it and answering with an error.
TEST_F(DispatcherTest, PingAndNamesThatAreNotCommands) {
  const auto pong = harness.invoke("ping", "{}");
  ASSERT_TRUE(pong.handled && pong.answered);
  EXPECT_TRUE(pong.answer.ok);
  // The answer is JSON text, so the string arrives with its quotes.
  EXPECT_EQ(pong.answer.json, "\"pong\"");
  for (const std::string name : {"Ping", "ping ", "abc", "abcdefghijklmnopqrstuvwxyz", "", "note_reads", "plugin:app|version"}) {
    EXPECT_FALSE(harness.invoke(name).handled) << name;
  }
}

// Each row has one argument that is missing or has a wrong type or value, and the refusal must
// name that argument and the command.
TEST_F(DispatcherTest, ArgumentsAreRejectedNamingCommandAndKey) {
  struct Case {
    std::string command, args, key;
  };
  // The rows cover an unknown enum text, a fraction, a negative count, an absent key, null for a
  // required key, and wrong JSON types. For `["a",1]` only the second element is wrong, yet the
  // message names the key of the whole array.
  const Case cases[] = {
      {"notes_list", R"({"sort":"Bogus","limit":0,"offset":0})", "sort"},
      {"notes_list", R"({"sort":"TitleAsc","limit":1.5,"offset":0})", "limit"},
      {"notes_list", R"({"sort":"TitleAsc","limit":0})", "offset"},
      {"note_read", "{}", "id"},
      {"note_read", R"({"id":null})", "id"},
      {"note_create", R"({"title":7})", "title"},
      {"note_related", R"({"id":"a","limit":-1})", "limit"},
      {"open_path", R"({"path":[]})", "path"},
      {"vector_map", R"({"noteIds":["a",1]})", "noteIds"},
  };
  for (const auto& c : cases) {
    const auto result = harness.invoke(c.command, c.args);
    ASSERT_TRUE(result.handled && result.answered) << c.command;
    EXPECT_FALSE(result.answer.ok);
    const auto text = result.value();
    // A refusal while decoding is a bare JSON string, whereas an error from a command's body is an
    // object with kind, message and retriable. This check tells the two apart.
    ASSERT_TRUE(text.is_string()) << result.answer.json;
    const std::string message = text.get<std::string>();
    // The backquotes belong to the search: a plain `id` would already be found inside the word
    // "invalid".
    EXPECT_NE(message.find("`" + c.key + "`"), std::string::npos) << message;
    EXPECT_NE(message.find("`" + c.command + "`"), std::string::npos) << message;
  }
}

// The window hands the page's arguments over as a value rather than text: decoded and
// refused exactly as their text is, and a value the page could not write out is refused
// as text that is no JSON object.
TEST_F(DispatcherTest, ArgumentValuesAreDecodedLikeTheirText) {
  const std::pair<std::string, std::string> cases[] = {
      {"note_read", R"({"id":"x"})"},
      {"note_read", R"({"id":null})"},
      {"notes_list", R"({"sort":"Bogus","limit":0,"offset":0})"},
      {"note_create", R"({"title":7})"},
      {"os_locale", "{}"},
      {"note_read", "[1]"},
  };
  // Both routes are compared by their full JSON text, so a difference in the wording of an error
  // fails as well as a different outcome.
  for (const auto& [command, args] : cases) {
    const auto as_text = harness.invoke(command, args);
    const auto as_value = harness.invoke_value(command, nlohmann::json::parse(args));
    ASSERT_TRUE(as_text.answered && as_value.answered) << command << args;
    EXPECT_EQ(as_value.answer.ok, as_text.answer.ok) << command << args;
    EXPECT_EQ(as_value.answer.json, as_text.answer.json) << command << args;
  }
  // A discarded value is what the JSON library's parser yields for broken text when exceptions are
  // off. It is built directly here because the plain parse call used above would throw instead.
  const auto unreadable = harness.invoke_value("note_read", nlohmann::json(nlohmann::json::value_t::discarded));
  const auto not_json = harness.invoke("note_read", "{\"id\":");
  ASSERT_TRUE(unreadable.answered && not_json.answered);
  EXPECT_FALSE(unreadable.answer.ok);
  EXPECT_EQ(unreadable.answer.json, not_json.answer.json);
  EXPECT_EQ(unreadable.value(), "invalid args for command `note_read`: expected a JSON object");
}

TEST_F(DispatcherTest, OptionalArgumentsMayBeNullOrAbsentAndUnknownKeysAreIgnored) {
  // The body runs once the arguments decoded; with no vault open it answers NoVault.
  const std::string no_vault = R"({"kind":"NoVault","message":"no vault is currently open","retriable":false})";
  for (const std::string args : {R"({"title":"x"})", R"({"title":"x","relativePath":null})",
                                 R"({"title":"x","relativePath":"a.md","extra":[1,2]})"}) {
    const auto result = harness.invoke("note_create", args);
    ASSERT_TRUE(result.answered) << args;
    EXPECT_FALSE(result.answer.ok);
    EXPECT_EQ(result.answer.json, no_vault) << args;
  }
  // Keys travel in camelCase only.
  const auto snake = harness.invoke("note_history_get", R"({"entry_id":3})");
  EXPECT_NE(snake.answer.json.find("`entryId`"), std::string::npos) << snake.answer.json;
}

TEST_F(DispatcherTest, ManagedStateMissingIsRejectedBeforeTheBody) {
  const auto result = harness.invoke("search_notes", R"({"query":"x","limit":null})");
  ASSERT_TRUE(result.answered);
  EXPECT_FALSE(result.answer.ok);
  // The arguments are valid and no vault is open, so a body that ran could fail with an error of
  // its own. A plain string naming the state type shows that the call stopped earlier.
  EXPECT_NE(result.value().get<std::string>().find("EmbedEngine"), std::string::npos);
}

// Follows the suggested name through its whole range: `Vantorel`, then `Vantorel-2` and upwards to
// `Vantorel-999`, then back to the plain name once all of them are taken.
TEST_F(DispatcherTest, DefaultNewVaultPathSkipsTakenNames) {
  ScopedEnv env;
  // Without this, a documents folder set in the tester's own environment would decide the answer
  // instead of the temporary home.
  env.set("XDG_DOCUMENTS_DIR", std::nullopt);
  const fs::path documents = temp_home_.home() / "Documents";
  const auto ask = [&] {
    const auto result = harness.invoke("vault_default_new_path");
    EXPECT_TRUE(result.answer.ok) << result.answer.json;
    return result.value().get<std::string>();
  };
  EXPECT_EQ(ask(), (documents / "Vantorel").string());
  write_file(documents / "Vantorel", "a file counts as taken");
  EXPECT_EQ(ask(), (documents / "Vantorel-2").string());
  // Takes the numbered names 2 to 999. create_directory makes one level only, so the documents
  // folder has to exist by now.
  for (int n = 2; n <= 999; ++n) fs::create_directory(documents / ("Vantorel-" + std::to_string(n)));
  EXPECT_EQ(ask(), (documents / "Vantorel").string());

  // The same harness sees this file on its next call, so the documents folder is looked up afresh
  // for each request. `$HOME` expands to the temporary home.
  write_file(temp_home_.config_home() / "user-dirs.dirs", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
  EXPECT_EQ(ask(), (temp_home_.home() / "Docs" / "Vantorel").string());
}

// The rows fix the precedence: LANGUAGE wins over LANG, LC_ALL wins over LANG, and an empty
// LANGUAGE is passed over. From `pt_BR:en` the first entry is taken and its underscore becomes a
// hyphen, giving `pt-BR`; `ja_JP.UTF-8@mod` loses its charset and modifier. C and POSIX name no
// language and give null.
TEST_F(DispatcherTest, OsLocaleFromTheLanguageVariables) {
  struct Case {
    std::optional<std::string> language, lc_all, lang;
    nlohmann::json expected;
  };
  const Case cases[] = {
      {"pt_BR:en", std::nullopt, "de_DE.UTF-8", "pt-BR"},
      {std::nullopt, std::nullopt, "C.UTF-8", nullptr},
      {std::nullopt, std::nullopt, "POSIX", nullptr},
      {std::nullopt, "ja_JP.UTF-8@mod", "en_US.UTF-8", "ja-JP"},
      {"", std::nullopt, "en_GB.UTF-8", "en-GB"},
      {std::nullopt, std::nullopt, std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    // Declared inside the loop so that each row's variables are put back before the next row sets
    // its own.
    ScopedEnv env;
    env.set("LANGUAGE", c.language);
    env.set("LC_ALL", c.lc_all);
    // No row sets this variable, so a value from the tester's environment must not take part in
    // the choice.
    env.set("LC_MESSAGES", std::nullopt);
    env.set("LANG", c.lang);
    const auto result = harness.invoke("os_locale");
    ASSERT_TRUE(result.answer.ok);
    EXPECT_EQ(result.value(), c.expected) << c.lang.value_or("-");
  }
}

// Adds one precondition at a time and asks again after each, so every false answer has a single
// cause. The list has to be saved after each change because the command sees only the file, not
// this local object.
TEST_F(DispatcherTest, AutoOpenPendingRepeatsThePreChecks) {
  const auto pending = [&] { return harness.invoke("vault_auto_open_pending").value(); };
  EXPECT_EQ(pending(), false);  // no recent list

  const fs::path vault = temp_home_.make_dir("vault");
  vantorel_core::recent::RecentList list;
  list.recent = {vault.string()};
  ASSERT_TRUE(vantorel_core::recent::save(list));
  EXPECT_EQ(pending(), false);  // a list without a last vault

  const fs::path file_vault = temp_home_.root() / "file-vault";
  write_file(file_vault, "x");
  list.last = file_vault.string();
  ASSERT_TRUE(vantorel_core::recent::save(list));
  EXPECT_EQ(pending(), false);  // the last vault is a file

  list.last = vault.string();
  ASSERT_TRUE(vantorel_core::recent::save(list));
  EXPECT_EQ(pending(), false);  // no workspace.toml yet

  const auto workspace = vantorel_core::workspace::Workspace::resolve(vault);
  ASSERT_TRUE(workspace);
  // The content is broken on purpose: the check asks whether the manifest exists and does not
  // parse it.
  write_file(workspace->manifest_path(), "not even valid toml");
  EXPECT_EQ(pending(), true);

  // The files still meet the conditions that gave true just above, so the false answer can come
  // only from this recorded outcome.
  harness.state.auto_open = vantorel_lib::state::AutoOpenOutcome::NoVault;
  EXPECT_EQ(pending(), false);  // the start-up task already gave up
}

}  // namespace
