// Attachments and image names through the dispatcher on a real vault folder.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include <boost/asio/thread_pool.hpp>
#include <nlohmann/json.hpp>

#include "base64_text.hpp"
#include "search_fixture.hpp"
#include "vantorel_lib/command_helpers.hpp"
#include "vantorel_lib/vault_session.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using nlohmann::ordered_json;
using vantorel_testing::b64;
using vantorel_testing::read_file;
using vantorel_testing::write_file;

// Drives attachment_save and vault_image_basenames through the command dispatcher and then looks
// at the files under vault_. args() builds the JSON text; save() encodes its bytes and returns the
// stored path, while refused() hands on its Base64 text as given and asks call() for the error
// answer. A test needs open_session() before a save can succeed. The concurrent test goes round
// call() and gives its requests straight to invoke_handler with a thread pool of its own.
class AttachmentCommandsTest : public vantorel_testing::SessionTest {
 protected:
  std::string args(std::optional<std::string> note_path, const std::string& filename,
                   std::optional<std::string> ext_hint, const std::string& bytes_b64) {
    ordered_json a;
    // An absent path or hint is sent as null and not left out, so a request carries all four keys;
    // an empty string stays an empty string.
    a["notePath"] = note_path ? ordered_json(*note_path) : ordered_json(nullptr);
    a["filename"] = filename;
    a["extHint"] = ext_hint ? ordered_json(*ext_hint) : ordered_json(nullptr);
    a["bytesB64"] = bytes_b64;
    return a.dump();
  }
  std::string save(std::optional<std::string> note_path, const std::string& filename,
                   std::optional<std::string> ext_hint = std::nullopt, std::string_view bytes = "data") {
    const auto answer = call("attachment_save", args(note_path, filename, ext_hint, b64(bytes)));
    // A string answer is the saved path. Any other JSON comes back as its dump, so a failed
    // comparison shows the whole answer.
    return answer.is_string() ? answer.get<std::string>() : answer.dump();
  }
  ordered_json refused(std::optional<std::string> note_path, const std::string& filename,
                       std::optional<std::string> ext_hint, const std::string& bytes_b64) {
    return call("attachment_save", args(note_path, filename, ext_hint, bytes_b64), false);
  }
  std::size_t entries_below(const fs::path& folder) {
    // Counts files, folders and links at every depth. The iterator does not follow folder links by
    // default, so what lies behind one is not counted.
    return static_cast<std::size_t>(std::distance(fs::recursive_directory_iterator(folder), {}));
  }
};

TEST_F(AttachmentCommandsTest, SavesBesideTheNoteUnderAFreeCleanedName) {
  EXPECT_EQ(refused("n.md", "x.png", std::nullopt, "abc").dump(),
            R"({"kind":"NoVault","message":"no vault is currently open","retriable":false})")
      << "no vault: refused before the bytes are looked at";
  open_session();

  // The extension is put in lower case and the number goes before it, starting at 1: with
  // Photo.png taken, the second save becomes Photo-1.png and the third Photo-2.png.
  EXPECT_EQ(save("Daily/n.md", "Photo.PNG", std::nullopt, "one"), "Daily/Photo.png");
  EXPECT_EQ(save("Daily/n.md", "Photo.PNG", std::nullopt, "two"), "Daily/Photo-1.png");
  EXPECT_EQ(save("Daily/n.md", "Photo.PNG", std::nullopt, "three"), "Daily/Photo-2.png");
  // The first file must still hold its own bytes after two more saves under its name.
  EXPECT_EQ(read_file(vault_ / "Daily/Photo.png"), "one");
  EXPECT_EQ(read_file(vault_ / "Daily/Photo-2.png"), "three");

  struct Case {
    std::optional<std::string> note_path;
    const char* filename;
    std::optional<std::string> ext_hint;
    const char* saved;
  };
  // The rows share one vault and run in order, which is why the second README becomes README-1. A
  // slash in a file name turns into an underscore. "verylongext" does not count as an extension,
  // so the hint CSV is appended in lower case. Without a usable extension, a null or malformed
  // hint gives .bin, but an empty hint adds nothing. A blank or slash before the note path is
  // dropped.
  const Case cases[] = {
      {std::nullopt, "a/b.png", std::nullopt, "a_b.png"},
      {"/Plan.md", ".png", std::nullopt, "png.bin"},
      {"", "report.final.pdf", std::nullopt, "report.final.pdf"},
      {" /Projects/x.md", "data.verylongext", "CSV", "Projects/data.verylongext.csv"},
      {std::nullopt, "README", "", "README"},
      {std::nullopt, "README", "", "README-1"},
      {std::nullopt, "clip", "svg+xml", "clip.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(save(c.note_path, c.filename, c.ext_hint), c.saved) << c.filename;

  // An empty name gets a fresh id; a hint that is no plain extension counts as none.
  const std::string anonymous = save("Daily/n.md", "", "../x");
  // Daily/ has 6 characters and .bin has 4, so with an id of 26 the path is 36 long.
  ASSERT_EQ(anonymous.size(), std::string("Daily/").size() + 26 + std::string(".bin").size()) << anonymous;
  EXPECT_TRUE(anonymous.starts_with("Daily/") && anonymous.ends_with(".bin")) << anonymous;
  EXPECT_TRUE(fs::is_regular_file(vault_ / anonymous));
}

TEST_F(AttachmentCommandsTest, RefusesEscapesAndBadBase64WithNothingCreated) {
  open_session();
  const fs::path outside = temp_home_.make_dir("outside");
  // The path text stays inside the vault while the folder lies outside it, so comparing text alone
  // would not catch this escape.
  fs::create_directory_symlink(outside, vault_ / "linked");
  // Taken after the link is made, so the link counts on both sides and only leftovers of a refused
  // save change the total.
  const std::size_t before = entries_below(vault_);

  // Three ways out: climbing with "..", a folder that is a link, and a folder below the link that
  // does not exist yet.
  for (const char* note : {"../../x/n.md", "linked/n.md", "linked/deeper/n.md"}) {
    const ordered_json error = refused(note, "x.png", std::nullopt, b64("x"));
    EXPECT_EQ(error["kind"], "InvalidVault") << note;
    EXPECT_TRUE(error["message"].get<std::string>().starts_with("vault path is invalid: attachment escaped vault: "))
        << error.dump();
    EXPECT_EQ(error["retriable"], false);
  }
  EXPECT_FALSE(fs::exists(temp_home_.root() / "x"));
  EXPECT_TRUE(fs::is_empty(outside));

  const ordered_json bad = refused("Daily/n.md", "x.png", std::nullopt, "abc");
  EXPECT_EQ(
      bad.dump(),
      R"({"kind":"InvalidArg","message":"base64 decode: invalid length 3: not a multiple of 4","retriable":false})");
  // Holds after the bad Base64 too: bytes that cannot be decoded leave neither a folder nor a
  // partial file.
  EXPECT_EQ(entries_below(vault_), before);
}

TEST_F(AttachmentCommandsTest, ConcurrentSavesOfOneNameEachGetTheirOwnFile) {
  open_session();
  constexpr int kSaves = 16;
  // One thread for each save, so all 16 can look for a free name at the same time.
  boost::asio::thread_pool workers(kSaves);
  vantorel_lib::InvokeServices services{&harness.app, &harness.state, nullptr, workers.get_executor(), {}};
  // Sized before the first request because the callbacks keep a reference to it. Each callback
  // touches only its own element, so no lock is needed.
  std::vector<std::promise<vantorel_lib::InvokeAnswer>> answers(kSaves);
  for (int i = 0; i < kSaves; ++i) {
    const std::string request =
        args("Shots/n.md", "Screen.png", std::nullopt, b64("bytes of save " + std::to_string(i)));
    vantorel_lib::invoke_handler(services, "attachment_save", request,
                                 [&answers, i](vantorel_lib::InvokeAnswer a) { answers[i].set_value(std::move(a)); });
  }
  std::set<std::string> paths;
  for (int i = 0; i < kSaves; ++i) {
    auto future = answers[i].get_future();
    // The limit turns a save that is never answered into a failure.
    ASSERT_EQ(future.wait_for(30s), std::future_status::ready);
    const auto answer = future.get();
    ASSERT_TRUE(answer.ok) << answer.json;
    const std::string path = nlohmann::json::parse(answer.json).get<std::string>();
    paths.insert(path);
    // Distinct names are not enough: each path must hold the bytes of the very save that was told
    // this path.
    EXPECT_EQ(read_file(vault_ / path), "bytes of save " + std::to_string(i)) << path;
  }
  workers.join();
  // 16 different answers and 16 entries in the folder: no two saves shared a file, and no
  // temporary file stayed behind.
  EXPECT_EQ(paths.size(), static_cast<std::size_t>(kSaves));
  EXPECT_EQ(entries_below(vault_ / "Shots"), static_cast<std::size_t>(kSaves));
}

TEST_F(AttachmentCommandsTest, ImageNamesAreScannedAfreshAndTheSessionMapIsRefreshedAfterASave) {
  // Both cat files fall under the lower-case key cat.png. The one in img/, a single folder deep,
  // wins over the one two folders deep, although "archive" sorts first. The hidden folder and the
  // text file add nothing.
  write_file(vault_ / "img/Cat.png", "");
  write_file(vault_ / "archive/2020/cat.png", "");
  write_file(vault_ / ".hidden/dog.png", "");
  write_file(vault_ / "notes/readme.txt", "");
  open_session();
  harness.state.runtime = harness.tasks.get_executor();
  EXPECT_EQ(call("vault_image_basenames").dump(), R"({"cat.png":"img/Cat.png"})");
  EXPECT_TRUE(vantorel_lib::commands::session_image_basenames(harness.state).empty())
      << "the session's map is not read";

  // Written without a command, so the next call can only know of it by walking the folder again.
  write_file(vault_ / "Dog.JPG", "");
  EXPECT_EQ(call("vault_image_basenames").dump(), R"({"cat.png":"img/Cat.png","dog.jpg":"Dog.JPG"})");

  EXPECT_EQ(save("Daily/n.md", "Bird.webp"), "Daily/Bird.webp");
  const std::map<std::string, std::string> refreshed = {
      {"bird.webp", "Daily/Bird.webp"}, {"cat.png", "img/Cat.png"}, {"dog.jpg", "Dog.JPG"}};
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  // The save may answer before the session's map is rebuilt, hence the polling every 20 ms for up
  // to 10 s. The comparison after the loop decides, also when the time runs out.
  while (vantorel_lib::commands::session_image_basenames(harness.state) != refreshed &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_EQ(vantorel_lib::commands::session_image_basenames(harness.state), refreshed);
}

}  // namespace
