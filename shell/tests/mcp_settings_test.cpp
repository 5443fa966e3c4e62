// Tests of the MCP settings: client configuration, token, serve command and the user unit
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <regex>

#include "search_fixture.hpp"
#include "vantorel_lib/model_folder.hpp"
#include "vantorel_lib/user_service.hpp"

namespace {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Runs the MCP settings commands on a temporary home and checks what they leave behind: JSON
// answers, a token file, a quoted shell command and a systemd user unit. Several commands need an
// open session and use its root, so tests open it first and may then move the root to a folder
// with awkward characters. The autostart tests add a fake systemctl that records its calls, and
// compare that record and the unit on disk with exact text.
std::string exe_text() { return vantorel_lib::model_folder::executable_path()->string(); }

class McpSettingsTest : public vantorel_testing::SessionTest {
 protected:
  // Points the session at another vault folder (the database stays).
  void set_root(const fs::path& root) {
    // fs::canonical fails on a path that does not exist, so the folder has to be made first.
    fs::create_directories(root);
    harness.state.session->root = fs::canonical(root);
  }
};

TEST_F(McpSettingsTest, ClientConfigurationWithAndWithoutAVault) {
  const json bare = call("mcp_config");
  EXPECT_EQ(bare["command"], exe_text());
  EXPECT_EQ(bare["args"], json::array({"mcp"}));
  // The snippet is compared as text, so its indentation and key order count. Dumping the path as
  // JSON adds the quotes and escapes.
  EXPECT_EQ(bare["snippet"], "{\n  \"mcpServers\": {\n    \"vantorel\": {\n      \"command\": " + json(exe_text()).dump() +
                                 ",\n      \"args\": [\n        \"mcp\"\n      ]\n    }\n  }\n}");
  open_session();
  const json with_vault = call("mcp_config");
  EXPECT_EQ(with_vault["args"], json::array({"mcp", "--vault", vault_.string()}));
  EXPECT_EQ(json::parse(with_vault["snippet"].get<std::string>())["mcpServers"]["vantorel"]["args"],
            with_vault["args"]);
}

TEST_F(McpSettingsTest, TokenIsKeptInTheWorkspaceAndReplacedOnRegeneration) {
  for (const char* name : {"mcp_http_info", "mcp_http_regenerate_token", "mcp_http_set_autostart"}) {
    EXPECT_EQ(call(name, R"({"enabled":false})", false)["kind"], "NoVault") << name;
  }
  // Reading the autostart state is the exception: without a vault it answers false instead of
  // failing.
  EXPECT_EQ(call("mcp_http_autostart_get"), false);
  open_session();
  const json first = call("mcp_http_info");
  const std::string token = first["token"];
  // regex_match must cover the whole string, so the token is exactly 64 lower-case hex digits.
  EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{64}")));
  EXPECT_EQ(call("mcp_http_info")["token"], token);
  const fs::path file = workspace_dir_ / "mcp_http_token";
  // The file holds the bare token, so even a trailing newline would fail here.
  EXPECT_EQ(read_file(file), token);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  // The mask removes the file type bits from st_mode; 0600 lets only the owner read and write the
  // token.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_TRUE(std::regex_match(first["url"].get<std::string>(), std::regex(R"(http://[0-9.]+:8787/mcp)")));

  const json renewed = call("mcp_http_regenerate_token");
  EXPECT_NE(renewed, token);
  EXPECT_EQ(call("mcp_http_info")["token"], renewed);
}

TEST_F(McpSettingsTest, ServeCommandQuotesForTheShellAndRunningFollowsAListener) {
  open_session();
  // The name holds the characters that stay special inside double quotes in a POSIX shell: quote,
  // dollar, backtick and backslash. Each gets a backslash below, while the spaces are covered by
  // the quotes.
  set_root(temp_home_.root() / "we\"ird $HOME `x` \\ vault");
  const json info = call("mcp_http_info");
  // Appending an empty path gives the root a trailing slash, so the escaped folder name can follow
  // it directly.
  EXPECT_EQ(info["serve_command"], "\"" + exe_text() + "\" mcp --vault \"" + (temp_home_.root() / "").string() +
                                       "we\\\"ird \\$HOME \\`x\\` \\\\ vault\" --http 0.0.0.0:8787");

  // Only when this test owns the port can it tell a listener apart from none.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(8787);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    GTEST_SKIP() << "port 8787 is in use";
  }
  EXPECT_EQ(call("mcp_http_info")["running"], true);
  ::close(fd);
  // Only the socket changed between the two calls, so the state must be probed anew and not
  // remembered.
  EXPECT_EQ(call("mcp_http_info")["running"], false);
}

// systemctl is a recording stand-in found first on PATH.
class AutostartTest : public McpSettingsTest {
 protected:
  void SetUp() override {
    McpSettingsTest::SetUp();
    // A fatal failure in the parent's SetUp returns only from that function, so it has to be
    // checked before building on the fixture.
    if (HasFatalFailure()) return;
    const fs::path bin = temp_home_.make_dir("bin");
    calls_ = temp_home_.root() / "calls.txt";
    // Each call appends one line with its arguments joined by spaces. The first argument is
    // --user, which makes $2 the verb; enable fails with "boom" on stderr once a file named "fail"
    // exists in the temporary home.
    write_file(bin / "systemctl",
               "#!/bin/sh\n"
               "printf '%s\\n' \"$*\" >> '" + calls_.string() + "'\n"
               "if [ \"$2\" = \"enable\" ] && [ -f '" + (temp_home_.root() / "fail").string() + "' ]; then\n"
               "  printf boom >&2; exit 1\n"
               "fi\n");
    // Without the execute bit a PATH search would pass over the script and could reach a real
    // systemctl.
    fs::permissions(bin / "systemctl", fs::perms::owner_all);
    // The text is copied because the pointer from getenv may no longer be valid after setenv.
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + saved_path_).c_str(), 1);
    open_session();
  }
  void TearDown() override { ::setenv("PATH", saved_path_.c_str(), 1); }

  fs::path unit_file() const { return temp_home_.config_home() / "systemd/user/app.vantorel.mcp-http.service"; }
  std::string calls() const { return read_file(calls_); }

  fs::path calls_;
  std::string saved_path_;
};

TEST_F(AutostartTest, EnablingWritesTheUnitAndStartsIt) {
  // systemd expands % and $ in ExecStart, so they must be doubled: "100% $x" becomes "100%% $$x".
  // Quotes and backslashes get a backslash, and the line break becomes the two characters \n,
  // which keeps the command on one line.
  const fs::path odd = temp_home_.root() / "a \"b\" 100% $x\\y\nz";
  set_root(odd);
  call("mcp_http_set_autostart", R"({"enabled":true})");
  const std::string unit = read_file(unit_file());
  const std::string log = (temp_home_.data_home() / "Vantorel/logs/mcp-http.log").string();
  const std::string root = temp_home_.root().string();
  EXPECT_EQ(unit,
            "[Unit]\nDescription=Vantorel MCP server (streamable HTTP)\n\n[Service]\n"
            "ExecStart=\"" + exe_text() + "\" \"mcp\" \"--vault\" \"" + root +
                "/a \\\"b\\\" 100%% $$x\\\\y\\nz\" \"--http\" \"0.0.0.0:8787\"\n"
                "Restart=always\nStandardError=append:" + log + "\n\n[Install]\nWantedBy=default.target\n");
  // The reload has to come between writing the unit and enabling it, because systemd does not pick
  // up a changed unit file by itself.
  EXPECT_EQ(calls(),
            "--user disable --now app.vantorel.mcp-http.service\n--user daemon-reload\n"
            "--user enable --now app.vantorel.mcp-http.service\n");
  struct stat info {};
  // lstat does not follow links, so this shows that the log itself is a regular file.
  ASSERT_EQ(::lstat(log.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(call("mcp_http_autostart_get"), true);

  // systemd itself reads the arguments back unchanged, when it is there to ask.
  if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
    const std::string verify = "SYSTEMD_LOG_LEVEL=debug systemd-analyze --user verify '" + unit_file().string() +
                               "' > '" + (temp_home_.root() / "verify.txt").string() + "' 2>&1";
    const int status = std::system(verify.c_str());
    EXPECT_EQ(status, 0) << read_file(temp_home_.root() / "verify.txt");
  }
}

TEST_F(AutostartTest, FailedEnableIsRetriableAndLeavesTheUnitInstalled) {
  write_file(temp_home_.root() / "fail", "");
  const json error = call("mcp_http_set_autostart", R"({"enabled":true})", false);
  EXPECT_EQ(error.dump(), R"({"kind":"Io","message":"systemctl enable failed: boom","retriable":true})");
  // A failed enable does not roll back the unit, so autostart still reads as on.
  EXPECT_EQ(call("mcp_http_autostart_get"), true);
}

TEST_F(AutostartTest, DisablingRemovesTheUnitAndSucceedsWithNothingInstalled) {
  call("mcp_http_set_autostart", R"({"enabled":true})");
  ASSERT_TRUE(fs::exists(unit_file()));
  // Dropping the record of the enabling calls leaves only those of the disabling to compare.
  fs::remove(calls_);
  call("mcp_http_set_autostart", R"({"enabled":false})");
  EXPECT_FALSE(fs::exists(unit_file()));
  EXPECT_EQ(calls(), "--user disable --now app.vantorel.mcp-http.service\n");
  call("mcp_http_set_autostart", R"({"enabled":false})");
  EXPECT_EQ(call("mcp_http_autostart_get"), false);
}

TEST_F(AutostartTest, LogFileIsNeverOpenedThroughALink) {
  const fs::path logs = temp_home_.data_home() / "Vantorel/logs";
  fs::create_directories(logs);
  const fs::path elsewhere = temp_home_.root() / "elsewhere.txt";
  // The link's target does not exist, so opening the log through it for writing would create
  // elsewhere.txt. Its absence below shows that the link was not followed.
  fs::create_symlink(elsewhere, logs / "mcp-http.log");
  const json error = call("mcp_http_set_autostart", R"({"enabled":true})", false);
  EXPECT_EQ(error["kind"], "Io");
  EXPECT_TRUE(error["message"].get<std::string>().starts_with("write unit: ")) << error;
  EXPECT_FALSE(fs::exists(elsewhere));
  // A refused log file also stops the unit from being installed.
  EXPECT_FALSE(fs::exists(unit_file()));
}

}  // namespace
