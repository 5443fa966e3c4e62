// The HTTP server's bearer token, following the workspace's token file.
#include "vantorel_mcp/http_token.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vantorel_mcp {

namespace {

// Hands out the bearer token as a shared immutable string, either one fixed at construction or the
// trimmed text of a watched file. For a watched file, current() takes the mutex, stats the path
// and compares the result with the stamp of the last good read; a match returns the cached string
// without opening the file. A failed stat, open, fstat or read clears both stamp and token, so the
// caller gets an empty string and the next call starts afresh.
std::shared_ptr<const std::string> none() { return std::make_shared<const std::string>(); }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string trimmed(const std::string& text) {
  constexpr const char* kBlank = " \t\n\r\f\v";
  // Inner blanks survive: for " ab c\n" begin is 1 and the last non-blank is 4, so substr(1, 4)
  // gives "ab c".
  const auto begin = text.find_first_not_of(kBlank);
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(kBlank) - begin + 1);
}

}  // namespace

TokenSource::FileStamp TokenSource::stamp_of(const struct stat& info) {
  return FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

bool TokenSource::FileStamp::operator==(const FileStamp& other) const {
  // Size and modification time alone would miss a same-length rewrite whose time was set back; the
  // change time, device and inode catch that and a file renamed into place.
  return device == other.device && inode == other.inode && size == other.size &&
         same_time(modified, other.modified) && same_time(changed, other.changed);
}

TokenSource TokenSource::fixed(std::string token) {
  TokenSource source;
  source.fixed_ = std::make_shared<const std::string>(std::move(token));
  return source;
}

TokenSource TokenSource::from_file(std::filesystem::path file) {
  TokenSource source;
  source.watched_ = std::make_shared<Watched>();
  source.watched_->file = std::move(file);
  source.watched_->token = none();
  return source;
}

std::shared_ptr<const std::string> TokenSource::current() const {
  if (fixed_) return fixed_;
  if (!watched_) return none();
  Watched& watched = *watched_;
  std::lock_guard guard(watched.mutex);
  struct stat seen {};
  if (::stat(watched.file.c_str(), &seen) != 0) {
    watched.stamp.reset();
    watched.token = none();
    return watched.token;
  }
  if (watched.stamp && *watched.stamp == stamp_of(seen)) return watched.token;
  const int fd = ::open(watched.file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    watched.stamp.reset();
    watched.token = none();
    return watched.token;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    ::close(fd);
    watched.stamp.reset();
    watched.token = none();
    return watched.token;
  }
  // The stamp of the file actually read, which a rename since the stat may have replaced.
  const FileStamp stamp = stamp_of(info);
  std::string content;
  char buffer[512];
  bool failed = false;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      content.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      failed = true;
      break;
    }
  }
  ::close(fd);
  if (failed) {
    watched.stamp.reset();
    watched.token = none();
  } else {
    // Taken before the first read, so a later write that moves the size or times makes the next
    // call read again.
    watched.stamp = stamp;
    watched.token = std::make_shared<const std::string>(trimmed(content));
  }
  return watched.token;
}

}  // namespace vantorel_mcp
