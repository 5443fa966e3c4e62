// The desktop commands at the vault's boundaries, through the dispatcher on real files
// and the real database: decomposed (NFD) file names, links out of the vault, hidden
// folders, hostile vault paths and names.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base64_text.hpp"
#include "search_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;
using vantorel_testing::b64;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// The two spellings look the same but differ in bytes: a plain e plus a combining accent takes 3
// bytes, the single letter 2. A file system that compares bytes sees two different names.
const std::string kNfdName = "Cafe\u0301";  // as a vault synced from a Mac spells it
const std::string kNfcName = "Caf\u00e9";

class VaultBoundariesTest : public vantorel_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before temp_home_ and the session are used.
    if (HasFatalFailure()) return;
    outside_ = temp_home_.make_dir("outside");
    write_file(outside_ / "secret.md", "outside secret\n");
    open_session();
  }

  std::vector<std::string> entries(const fs::path& folder) const {
    std::vector<std::string> names;
    std::error_code ec;
    // The iterator lists hidden entries too, and it does not descend into links to folders, so
    // such a link shows up as one name. With the error code, a folder that cannot be opened gives
    // an empty list instead of an exception.
    for (const auto& entry : fs::recursive_directory_iterator(folder, ec)) {
      names.push_back(entry.path().lexically_relative(folder).generic_string());
    }
    // Directory order is not defined, and the tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
  }

  ordered_json attachment(std::optional<std::string> note_path, const std::string& filename, bool expect_ok) {
    ordered_json a;
    // An absent note path is sent as an explicit null, so the key is there in either case.
    a["notePath"] = note_path ? ordered_json(*note_path) : ordered_json(nullptr);
    a["filename"] = filename;
    a["extHint"] = nullptr;
    a["bytesB64"] = b64("bytes");
    return call("attachment_save", a.dump(), expect_ok);
  }

  fs::path outside_;
};

TEST_F(VaultBoundariesTest, ADecomposedNoteIsFoundByEveryCommand) {
  fs::create_directories(vault_ / kNfdName);
  write_file(vault_ / (kNfdName + ".md"), "body\r\n");
  write_file(vault_ / kNfdName / "n.md", "inner\n");
  scan();
  // The files were written with the decomposed name, but their rows are found under the composed
  // one. The commands below therefore have to get from the stored path back to the spelling on
  // disk.
  const std::string id = id_of(kNfcName + ".md");
  const std::string inner = id_of(kNfcName + "/n.md");
  ASSERT_FALSE(id.empty());
  ASSERT_FALSE(inner.empty());

  const auto content = call("note_read", json{{"id", id}}.dump());
  EXPECT_EQ(content["body"], "body\r\n");
  EXPECT_EQ(content["path"], kNfcName + ".md");

  call("note_write", json{{"id", id}, {"body", "edited\n"}}.dump());
  // The new body was sent with a bare line feed. The file used CRLF before, and the write keeps
  // that style.
  EXPECT_EQ(read_file(vault_ / (kNfdName + ".md")), "edited\r\n");
  EXPECT_FALSE(fs::exists(vault_ / (kNfcName + ".md"))) << "no second spelling beside it";

  // The attachment goes into the folder as it is spelled on disk; the answer is NFC.
  EXPECT_EQ(attachment(kNfcName + "/n.md", "pic.png", true), kNfcName + "/pic.png");
  EXPECT_TRUE(fs::exists(vault_ / kNfdName / "pic.png"));
  EXPECT_FALSE(fs::exists(vault_ / kNfcName));

  // Opening finds the file under its decomposed folder: here it reaches the check that
  // refuses an executable file (a missing file would be "No such file or directory").
  write_file(vault_ / kNfdName / "run.sh", "#!/bin/sh\n");
  fs::permissions(vault_ / kNfdName / "run.sh", fs::perms::owner_exec, fs::perm_options::add);
  // The request uses the composed folder name, which does not exist on disk. The error message
  // repeats the path as it was asked for.
  const std::string asked = (vault_ / kNfcName / "run.sh").string();
  const auto opened = call("open_path", json{{"path", asked}}.dump(), false);
  EXPECT_EQ(opened["message"], "open " + asked + ": an executable file is not opened") << opened;

  // The new name has no extension, so .md is added. The decomposed file must be gone afterwards,
  // or the note would exist twice.
  EXPECT_EQ(call("note_rename", json{{"id", id}, {"newRelativePath", "Renamed"}}.dump()), "Renamed.md");
  EXPECT_EQ(read_file(vault_ / "Renamed.md"), "edited\r\n");
  EXPECT_FALSE(fs::exists(vault_ / (kNfdName + ".md")));
}

TEST_F(VaultBoundariesTest, NothingIsReadThroughALinkOutOfTheVault) {
  write_file(vault_ / "Fresh.md", "fresh\n");
  scan();
  // The note is indexed while it is an ordinary file and only then replaced by a link. The id
  // stays valid, so the refusal has to come from looking at the file at the time of access.
  const std::string id = id_of("Fresh.md");
  fs::remove(vault_ / "Fresh.md");
  fs::create_symlink(outside_ / "secret.md", vault_ / "Fresh.md");

  const auto read = call("note_read", json{{"id", id}}.dump(), false);
  EXPECT_EQ(read["kind"], "InvalidArg") << read;
  EXPECT_EQ(read["message"], "path leads outside the vault");
  const auto written = call("note_write", json{{"id", id}, {"body", "x"}}.dump(), false);
  EXPECT_EQ(written["message"], "path leads outside the vault");
  EXPECT_EQ(read_file(outside_ / "secret.md"), "outside secret\n");

  // A template that is such a link is left out; the others stay.
  write_file(vault_ / "templates/Daily.md", "daily\n");
  fs::create_symlink(outside_ / "secret.md", vault_ / "templates/Leak.md");
  EXPECT_EQ(call("templates_list", json{{"folder", ""}}.dump()),
            ordered_json::parse(R"([{"name":"Daily","content":"daily\n"}])"));
}

TEST_F(VaultBoundariesTest, AttachmentsNeverGoIntoHiddenFolders) {
  fs::create_directories(vault_ / ".obsidian");
  fs::create_directories(vault_ / ".git/hooks");
  // The name hooks is not hidden, but the link leads into .git. A check of the written path alone
  // would let it through.
  fs::create_symlink(".git/hooks", vault_ / "hooks");
  // The list mixes hidden folders named directly, reached through "..", "." or a leading slash,
  // and reached through a link, along with control characters. The explicit length of 10 keeps the
  // text after the NUL, which a plain literal would lose.
  const std::vector<std::string> refused_note_paths = {
      ".obsidian/n.md",  ".git/hooks/n.md", ".trash/n.md",       ".vantorel/n.md",  "a/../.git/hooks/n.md",
      "./.obsidian/n.md", "/.obsidian/n.md", "hooks/n.md",        "Daily\nx/n.md",   std::string("Da\0ly/n.md", 10),
      "..foo/n.md",
  };
  for (const auto& note_path : refused_note_paths) {
    const auto answer = attachment(note_path, "authorized_keys", false);
    EXPECT_EQ(answer["kind"], "InvalidArg") << note_path << " " << answer;
    EXPECT_EQ(answer["retriable"], false);
  }
  // The list also shows that no parent folder such as "a" or "..foo" was created on the way to a
  // refusal.
  EXPECT_EQ(entries(vault_), (std::vector<std::string>{".git", ".git/hooks", ".obsidian", "hooks"}))
      << "nothing written";

  // The file name cannot make a hidden file either: its leading dots go.
  EXPECT_EQ(attachment("Daily/n.md", ".bashrc", true), "Daily/bashrc.bin");
  // The slash in the file name turns into an underscore, giving ".._.ssh", and dropping the
  // leading dots leaves "_.ssh". In the note path, "a/.." cancels out.
  EXPECT_EQ(attachment("a/../Daily/n.md", "../.ssh", true), "Daily/_.ssh");
}

TEST_F(VaultBoundariesTest, HostileVaultPathsAreRefusedBeforeAnythingHappens) {
  const fs::path home = temp_home_.root();
  struct Case {
    std::string command;
    std::string path;
    std::string message;
  };
  // The first path is the real vault up to the NUL. Code that stopped reading there would open it
  // and report success, so the NUL must be found in the full string.
  const std::vector<Case> cases = {
      {"vault_pick_existing", vault_.string() + std::string("\0junk", 5),
       "vault path is invalid: path must not contain NUL characters"},
      {"vault_create_new", (home / "nv").string() + std::string("\0x", 2),
       "vault path is invalid: path must not contain NUL characters"},
      {"vault_create_new", (home / "nv\x01x").string(), "vault path is invalid: path must not contain control characters"},
      {"vault_create_new", (home / "nv\nx").string(), "vault path is invalid: path must not contain control characters"},
      {"vault_create_new", "relative/vault", "vault path is invalid: path must be absolute: relative/vault"},
      {"vault_pick_existing", "relative", "vault path is invalid: path must be absolute: relative"},
  };
  // The snapshot covers the whole home folder, so a vault created under a shortened or altered
  // name would show up as well.
  const auto before = entries(home);
  for (const auto& c : cases) {
    json args{{"path", c.path}};
    if (c.command == "vault_create_new") args["locale"] = nullptr;
    const auto answer = call(c.command, args.dump(), false);
    EXPECT_EQ(answer["kind"], "InvalidVault") << c.command << " " << answer;
    EXPECT_EQ(answer["message"], c.message);
  }
  EXPECT_EQ(entries(home), before);
  // A relative path would be resolved against the working directory, which the snapshot of home
  // does not cover.
  EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(VaultBoundariesTest, HostileNamesAreRefusedBeforeAnythingIsWritten) {
  write_file(vault_ / "Plan.md", "plan\n");
  fs::create_directories(vault_ / "Folder");
  fs::create_symlink(outside_, vault_ / "link");
  scan();
  const std::string plan = id_of("Plan.md");
  std::string japanese;
  for (int i = 0; i < 150; ++i) japanese += "\u65e5";  // 150 characters, 450 bytes
  // The limit applies to the name as it would be stored, so a note is measured with its ending:
  // 450 + 3 = 453 bytes. The folder case below has no ending and reports 450.
  const std::string long_segment = "name too long (453 bytes, max 255 bytes per file or folder name): " + japanese + ".md";

  struct Case {
    std::string command;
    json args;
    std::string message;
  };
  // Each entry reaches the name check through a different command or argument. The strings with a
  // NUL are given their length, 13 and 7, so that the NUL is really sent.
  const std::vector<Case> cases = {
      {"note_create", {{"title", japanese}, {"relativePath", nullptr}}, long_segment},
      {"note_create", {{"title", "x"}, {"relativePath", "Folder/" + japanese}}, long_segment},
      {"note_rename", {{"id", plan}, {"newRelativePath", japanese}}, long_segment},
      {"folder_create",
       {{"relativePath", japanese}},
       "name too long (450 bytes, max 255 bytes per file or folder name): " + japanese},
      {"note_create", {{"title", "x"}, {"relativePath", "link/secret2"}}, "path leads outside the vault"},
      {"note_create",
       {{"title", "x"}, {"relativePath", std::string("Folder/link\0x", 13)}},
       "path must not contain NUL characters"},
      {"note_create", {{"title", "x"}, {"relativePath", "a\tb"}}, "path must not contain control characters"},
      {"note_import",
       {{"filename", "x\u0007.md"}, {"content", "c"}, {"folder", nullptr}},
       "path must not contain control characters"},
      {"folder_set_locked", {{"path", std::string("Folder\0", 7)}, {"value", true}}, "path must not contain NUL characters"},
  };
  const auto before = entries(vault_);
  for (const auto& c : cases) {
    const auto answer = call(c.command, c.args.dump(), false);
    EXPECT_EQ(answer["kind"], "InvalidArg") << c.command << " " << answer;
    EXPECT_EQ(answer["message"], c.message) << c.command;
    EXPECT_EQ(answer["retriable"], false);
  }
  EXPECT_EQ(entries(vault_), before);
  // The case that goes through the link must leave the outside folder as it was. The single row
  // counted next is Plan.md, so no refused note reached the database.
  EXPECT_EQ(entries(outside_), std::vector<std::string>{"secret.md"});
  EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes"), "1");

  // Just under the limit still works: 84 characters of 3 bytes and ".md" make 255 bytes.
  const std::string fits(japanese.substr(0, 84 * 3));
  EXPECT_EQ(call("note_create", json{{"title", fits}, {"relativePath", nullptr}}.dump())["path"], fits + ".md");
}

}  // namespace
