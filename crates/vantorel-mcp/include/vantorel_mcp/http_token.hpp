#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The bearer token the HTTP server accepts. Read from the workspace's token file, it
// follows that file: a token replaced there (the settings regenerate it by renaming a
// new file over the old one) is refused from the next request on.
namespace vantorel_mcp {

class TokenSource {
 public:
  // Always this token (tests and embedders without a token file).
  static TokenSource fixed(std::string token);
  // The trimmed content of `file`, looked at (stat) for every request and read again
  // when it changed. A missing, unreadable or blank file accepts no token at all.
  static TokenSource from_file(std::filesystem::path file);

  // The token to compare against now; empty when none may be accepted.
  std::shared_ptr<const std::string> current() const;

 private:
  struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& other) const;
  };
  static FileStamp stamp_of(const struct stat& info);
  struct Watched {
    std::filesystem::path file;
    std::mutex mutex;
    std::optional<FileStamp> stamp;  // of the content read last; none when unreadable
    std::shared_ptr<const std::string> token;
  };

  std::shared_ptr<const std::string> fixed_;
  std::shared_ptr<Watched> watched_;  // shared: the source is copied into the server
};

}  // namespace vantorel_mcp
