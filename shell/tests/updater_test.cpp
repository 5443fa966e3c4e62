// Tests of the updater: check, signed download and install, refused signatures, versions
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sodium.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include <fmt/format.h>

#include "base64_text.hpp"
#include "vantorel_lib/updater.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace vantorel_lib::updater;
using vantorel_testing::b64;

// A throw-away minisign key pair, made for the test and never stored.
struct KeyPair {
  unsigned char pk[crypto_sign_PUBLICKEYBYTES];
  unsigned char sk[crypto_sign_SECRETKEYBYTES];
  // Eight random bytes that go into both the public key file and every signature line, so the two
  // can be matched before any cryptography is done.
  std::string id;
  KeyPair() {
    // sodium_init returns 1 when the library is already set up, so anything from 0 upwards is
    // fine. It must run before keys or random bytes are made.
    EXPECT_GE(sodium_init(), 0);
    crypto_sign_keypair(pk, sk);
    id.resize(8);
    randombytes_buf(id.data(), id.size());
  }
  std::string public_file_b64() const {
    // The inner payload is 2 bytes of algorithm, 8 of id and 32 of key, 42 in all. It is base64
    // encoded as a line of the key file, and the whole file is then encoded once more.
    const std::string key = "Ed" + id + std::string(reinterpret_cast<const char*>(pk), sizeof pk);
    return b64(fmt::format("untrusted comment: minisign public key\n{}\n", b64(key)));
  }
  // `prehashed` signs the BLAKE2b-512 of the bytes ("ED"), else the bytes ("Ed").
  std::string sign_b64(const std::string& bytes, const std::string& trusted, bool prehashed = true) const {
    std::string message = bytes;
    if (prehashed) {
      // The largest output size of crypto_generichash is 64 bytes, which makes this the 512-bit
      // hash. A shorter buffer would give a different hash, not a cut-off one, and the signature
      // would not verify.
      unsigned char hash[crypto_generichash_BYTES_MAX];
      crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                         nullptr, 0);
      message.assign(reinterpret_cast<char*>(hash), sizeof hash);
    }
    unsigned char signature[crypto_sign_BYTES];
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                         sk);
    // The second signature covers the 64 raw bytes of the first one followed by the trusted
    // comment. That ties the comment to this very signature, so neither can be swapped alone.
    std::string global_message(reinterpret_cast<char*>(signature), sizeof signature);
    global_message += trusted;
    unsigned char global[crypto_sign_BYTES];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), sk);
    // The two-letter tag tells the verifier whether to hash the data first, so it must agree with
    // the branch taken above. With the id and the signature the line holds 74 bytes before
    // encoding.
    const std::string line = (prehashed ? "ED" : "Ed") + id + std::string(reinterpret_cast<char*>(signature), 64);
    return b64(fmt::format("untrusted comment: signature\n{}\ntrusted comment: {}\n{}\n", b64(line), trusted,
                           b64(std::string(reinterpret_cast<char*>(global), 64))));
  }
};

// Serves fixed bodies by path over plain HTTP on a loopback port.
class LocalServer {
 public:
  explicit LocalServer(std::map<std::string, std::string> bodies) : bodies_(std::move(bodies)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port is left at zero, so the system picks a free one. getsockname then reads it back for
    // url, and several servers can run at once without clashing.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ::listen(fd_, 8);
    // The socket is already listening here, so a client may connect as soon as the constructor
    // returns. The connection waits in the queue until serve accepts it.
    thread_ = std::thread([this] { serve(); });
  }
  ~LocalServer() {
    // The order matters: the flag is set first, then the shutdown wakes an accept that is still
    // waiting, and the join comes last. Joining before the shutdown could wait forever, and a
    // thread left unjoined would end the program in its destructor.
    stop_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  std::string url(const std::string& path) const { return fmt::format("http://127.0.0.1:{}{}", port_, path); }

 private:
  void serve() {
    while (!stop_) {
      const int client = ::accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string request;
      char buffer[4096];
      // A request can arrive in pieces, so reading goes on to the blank line that ends the
      // headers. A request body would be ignored, which is enough for plain downloads.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t got = ::read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, got);
      }
      // The path lies between the first two spaces. For "GET /program HTTP/1.1" start is 4 and the
      // result is "/program".
      const auto start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      const auto it = bodies_.find(path);
      const std::string body = it != bodies_.end() ? it->second : "missing";
      // Each connection serves one request and is then closed. The length header is what lets a
      // client know the full size before the body has arrived.
      const std::string response =
          fmt::format("HTTP/1.1 {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}",
                      it != bodies_.end() ? "200 OK" : "404 Not Found", body.size(), body);
      [[maybe_unused]] auto written = ::write(client, response.data(), response.size());
      ::close(client);
    }
  }
  // Filled before the thread starts and not changed afterwards, so serve can read it without a
  // lock.
  std::map<std::string, std::string> bodies_;
  int fd_ = -1;
  int port_ = 0;
  // Written by the destructor and read by the serving thread, hence atomic.
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

std::string sodium_ready_decode(const std::string& text) {
  // Decoded base64 is never longer than its text, so a buffer of the text's size is enough. It is
  // cut to the real length afterwards.
  std::string out(text.size(), '\0');
  size_t length = 0;
  sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                    &length, nullptr, sodium_base64_VARIANT_ORIGINAL);
  out.resize(length);
  return out;
}

std::set<std::string> names_in(const fs::path& folder) {
  // A set makes two snapshots comparable, since a directory is listed in no particular order.
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

std::string manifest(const std::string& version, const std::string& url, const std::string& signature) {
  return json{{"version", version},
              {"notes", "fixes"},
              {"pub_date", "2026-12-01T00:00:00Z"},
              {"platforms", {{current_target(), {{"url", url}, {"signature", signature}}}}}}
      .dump();
}

class UpdaterTest : public vantorel_testing::TempHomeTest {
 protected:
  // It is 300,011 bytes long: 300,000 filler characters and the 11 of "new program". The Started
  // message must announce this number and the progress chunks must add up to it.
  const std::string new_program = std::string(300000, 'n') + "new program";
  KeyPair key;
};

TEST_F(UpdaterTest, CheckDownloadInstall) {
  const std::string signature = key.sign_b64(new_program, "timestamp:1 file:vantorel");
  // Two servers are needed because the manifests contain the program's address, and its port is
  // known only once the first server is running.
  LocalServer server({{"/program", new_program}});
  LocalServer manifests({{"/same.json", manifest("0.1.0", server.url("/program"), signature)},
                         {"/newer.json", manifest("0.2.0", server.url("/program"), signature)}});
  const fs::path target = temp_home_.root() / "vantorel";
  vantorel_testing::write_file(target, "old program");
  Config config{manifests.url("/same.json"), key.public_file_b64(), "0.1.0", current_target(), target};

  auto none = check(config);
  ASSERT_TRUE(none) << none.error();
  // Being up to date is a success that holds no update, not an error. The outer result and the
  // inner optional are therefore checked separately.
  EXPECT_FALSE(none->has_value());

  config.endpoint = manifests.url("/newer.json");
  auto found = check(config);
  ASSERT_TRUE(found) << found.error();
  ASSERT_TRUE(found->has_value());
  const Update& update = **found;
  EXPECT_EQ(update.version, "0.2.0");
  EXPECT_EQ(update.current_version, "0.1.0");
  EXPECT_EQ(update.body, "fixes");

  std::vector<json> messages;
  auto bytes = download(config, update, [&](const json& message) { messages.push_back(message); });
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(*bytes, new_program);
  // The least possible sequence is Started, one Progress and Finished.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages.front(), (json{{"event", "Started"}, {"data", {{"contentLength", new_program.size()}}}}));
  size_t total = 0;
  // The bounds leave out the first and the last message. With five messages, i runs from 1 to 3.
  for (size_t i = 1; i + 1 < messages.size(); ++i) {
    EXPECT_EQ(messages[i]["event"], "Progress");
    total += messages[i]["data"]["chunkLength"].get<size_t>();
  }
  EXPECT_EQ(total, new_program.size());
  EXPECT_EQ(messages.back()["event"], "Finished");

  auto installed = install(config, update, *bytes);
  ASSERT_TRUE(installed) << installed.error();
  EXPECT_EQ(vantorel_testing::read_file(target), new_program);
  // The downloaded bytes carry no file mode, so the install has to see to it that the owner can
  // run the program.
  EXPECT_TRUE((fs::status(target).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST_F(UpdaterTest, RefusedSignaturesFailTheDownloadAndTheInstall) {
  const fs::path target = temp_home_.root() / "vantorel";
  vantorel_testing::write_file(target, "old program");
  // The endpoint is empty because this test never calls check; it fills in each Update by hand.
  const Config config{"", key.public_file_b64(), "0.1.0", current_target(), target};
  const KeyPair other;
  std::string tampered = new_program;
  // One changed byte keeps the length the same, so only the signature can tell the difference.
  tampered[10] = 'x';
  const std::string good = key.sign_b64(new_program, "timestamp:1");
  // The trusted comment is covered too: changing it breaks the global signature.
  std::string relabelled = sodium_ready_decode(good);
  // The trusted comment is readable text once the outer base64 is removed. The replacement is also
  // 11 characters long, and both signatures are left as they were.
  relabelled.replace(relabelled.find("timestamp:1"), 11, "timestamp:2");
  LocalServer server({{"/program", new_program}, {"/tampered", tampered}});
  // Taken after the old program is written, so the set already holds it and anything new would be
  // a leftover of a refused update.
  const auto beside_before = names_in(target.parent_path());

  const struct {
    const char* name;
    std::string path;
    std::string bytes;
    std::string signature;
  } cases[] = {
      {"tampered archive", "/tampered", tampered, good},
      {"another key", "/program", new_program, other.sign_b64(new_program, "timestamp:1")},
      {"edited trusted comment", "/program", new_program, b64(relabelled)},
      {"garbage signature", "/program", new_program, b64("nonsense")},
  };
  for (const auto& c : cases) {
    Update update;
    update.url = server.url(c.path);
    update.signature = c.signature;
    std::vector<std::string> events;
    auto downloaded = download(config, update, [&](const json& message) { events.push_back(message["event"]); });
    // The signature covers the whole program, so it can be judged only after the transfer. That is
    // why some events are expected, but never Finished.
    EXPECT_FALSE(downloaded) << c.name;
    EXPECT_FALSE(events.empty()) << c.name << ": the transfer itself ran";
    EXPECT_TRUE(std::find(events.begin(), events.end(), "Finished") == events.end()) << c.name;
    // Bytes that reach install by another way are refused there as well.
    EXPECT_FALSE(install(config, update, c.bytes)) << c.name;
    EXPECT_EQ(vantorel_testing::read_file(target), "old program") << c.name;
    EXPECT_EQ(names_in(target.parent_path()), beside_before) << c.name << ": nothing written beside the program";
  }
  // Signatures made over the bytes themselves, without hashing first, must still verify.
  Update legacy;
  legacy.signature = key.sign_b64(new_program, "t", /*prehashed=*/false);
  EXPECT_TRUE(verify_minisign(config.pubkey, legacy.signature, new_program));
}

TEST(UpdaterVersionTest, NewerOnly) {
  // Besides plain number order, the table fixes that a leading v is ignored, that a beta ranks
  // below the release of the same number, and that an unreadable version never counts as newer.
  const struct {
    const char* candidate;
    const char* current;
    bool newer;
  } cases[] = {
      {"0.1.1", "0.1.0", true},   {"0.1.0", "0.1.0", false}, {"0.0.9", "0.1.0", false},
      {"1.0.0", "0.9.9", true},   {"v0.2.0", "0.1.0", true}, {"0.2.0-beta.1", "0.2.0", false},
      {"0.2.0", "0.2.0-beta.1", true}, {"garbage", "0.1.0", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_newer(c.candidate, c.current), c.newer) << c.candidate;
}

}  // namespace
