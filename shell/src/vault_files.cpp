// Serving vault files to the page: real paths are compared, so links cannot lead out,
// and only regular files are ever opened.
#include "vantorel_lib/vault_files.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include <fmt/format.h>

#include "vantorel_lib/asset_response.hpp"
#include "vantorel_lib/vault_root.hpp"

namespace vantorel_lib::vault_files {
namespace fs = std::filesystem;

namespace {

FileAnswer refusal(int status, std::string_view text) {
  FileAnswer answer;
  answer.status = status;
  answer.content_type = "text/plain";
  answer.body = std::string(text);
  return answer;
}

struct ByteRange {
  std::uint64_t first = 0;
  std::uint64_t last = 0;  // inclusive
  // Set by parse_range only when the named byte lies before the file's last one; a range that
  // reaches the end counts as open.
  bool bounded = false;    // the request named its last byte
};

// Accepts only digits that fill the whole text: "", "+5", "5x" and values too large for 64 bits
// all give none.
std::optional<std::uint64_t> number(std::string_view text) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  auto [at, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || at != end) return std::nullopt;
  return value;
}

// Selects the answer in open_from: None serves the whole file, Valid a 206 and Unsatisfiable a
// 416.
enum class RangeKind { None, Valid, Unsatisfiable };

// One "bytes=" range against a file of `size` bytes. Anything else (several ranges, other
// units, bad syntax) is no range: the whole file is the answer.
RangeKind parse_range(std::string_view header, std::uint64_t size, ByteRange& out) {
  constexpr std::string_view kUnit = "bytes=";
  while (!header.empty() && header.front() == ' ') header.remove_prefix(1);
  while (!header.empty() && header.back() == ' ') header.remove_suffix(1);
  if (!header.starts_with(kUnit)) return RangeKind::None;
  header.remove_prefix(kUnit.size());
  const auto dash = header.find('-');
  if (dash == std::string_view::npos || header.find(',') != std::string_view::npos) return RangeKind::None;
  const std::string_view from = header.substr(0, dash);
  const std::string_view to = header.substr(dash + 1);
  if (from.empty()) {  // the last n bytes
    const auto suffix = number(to);
    if (!suffix) return RangeKind::None;
    // This also keeps an empty file away from the size - 1 below, which would wrap around.
    if (*suffix == 0 || size == 0) return RangeKind::Unsatisfiable;
    // For 1000 bytes, "bytes=-200" gives 800 to 999. A suffix longer than the file is cut to its
    // size and starts at 0.
    out.first = size - std::min(*suffix, size);
    out.last = size - 1;
    return RangeKind::Valid;
  }
  const auto first = number(from);
  if (!first) return RangeKind::None;
  out.first = *first;
  out.last = size == 0 ? 0 : size - 1;
  if (!to.empty()) {
    const auto last = number(to);
    if (!last || *last < *first) return RangeKind::None;
    // For 1000 bytes, "0-499" is bounded, while "0-999" and "0-5000" both end at 999 and are not.
    out.bounded = *last < out.last;
    out.last = std::min(*last, out.last);
  }
  // Tested after the syntax, so for 1000 bytes "2000-1000" is no range at all, while "2000-"
  // cannot be satisfied.
  if (*first >= size) return RangeKind::Unsatisfiable;
  return RangeKind::Valid;
}

// The leading bytes tell the type better than the name does (an image saved under
// another extension).
std::string sniffed_type(int fd, const fs::path& real) {
  // pread leaves the descriptor's offset at 0, which matters because open_from may hand over the
  // same descriptor for the whole file.
  char head[512];
  const ssize_t got = ::pread(fd, head, sizeof head, 0);
  return frontend::content_type_for(real.filename().string(),
                                    std::string_view(head, got > 0 ? static_cast<std::size_t>(got) : 0));
}

}  // namespace

FileAnswer open_from(const std::optional<fs::path>& vault_root, std::string_view raw_path, std::string_view range) {
  if (!vault_root) return refusal(403, "forbidden");
  std::string decoded = frontend::percent_decode(raw_path);
  // "asset://localhost/%2Fhome%2F…" arrives as "//home/…" or "/home/…".
  while (decoded.starts_with("//")) decoded.erase(0, 1);
  std::error_code error;
  // Resolves links and ".." and fails when the path does not exist. The root is resolved the same
  // way below, since a vault reached through a link would otherwise not match its own files.
  const fs::path real = fs::canonical(decoded, error);
  if (error) return refusal(404, "not found");
  const fs::path root = fs::canonical(*vault_root, error);
  if (error) return refusal(403, "forbidden");
  // Compares whole path components: from /vault, /vault2/a becomes "../vault2/a" and is refused,
  // although the texts share a prefix. The root itself gives "." and is stopped by the
  // regular-file test.
  const auto relative = real.lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return refusal(403, "forbidden");

  // Looked at before opening: opening a pipe waits for a writer, a device may act.
  struct stat before {};
  if (::stat(real.c_str(), &before) != 0) return refusal(404, "not found");
  if (!S_ISREG(before.st_mode)) return refusal(403, "forbidden");
  // O_NONBLOCK keeps the open from hanging should a pipe have taken the file's place since the
  // stat, and O_NOCTTY keeps a terminal from becoming the controlling one.
  vantorel_storage::UniqueFd fd(::open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return refusal(404, "not found");
  struct stat opened {};
  // fstat describes what was really opened; the same inode and device as before show that it is
  // the file that was checked.
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_ino != before.st_ino ||
      opened.st_dev != before.st_dev) {
    return refusal(403, "forbidden");  // swapped for something else in between
  }
  const auto size = static_cast<std::uint64_t>(opened.st_size);

  FileAnswer answer;
  answer.content_type = sniffed_type(fd.get(), real);
  ByteRange wanted;
  switch (parse_range(range, size, wanted)) {
    case RangeKind::None:
      answer.length = size;
      answer.file = std::move(fd);
      return answer;
    case RangeKind::Unsatisfiable:
      answer.status = 416;
      answer.content_range = fmt::format("bytes */{}", size);
      return answer;
    case RangeKind::Valid:
      break;
  }
  answer.status = 206;
  // A range running to the end is not read here: the descriptor is handed over, already positioned
  // at the first byte.
  if (!wanted.bounded) {
    if (::lseek(fd.get(), static_cast<off_t>(wanted.first), SEEK_SET) < 0) return refusal(404, "not found");
    answer.length = wanted.last - wanted.first + 1;
    answer.content_range = fmt::format("bytes {}-{}/{}", wanted.first, wanted.last, size);
    answer.file = std::move(fd);
    return answer;
  }
  // A bounded range is held in memory, so it is cut to kMaxHeldRange bytes. The answer may be
  // shorter than requested, and Content-Range states what was sent.
  const std::uint64_t last = std::min(wanted.last, wanted.first + kMaxHeldRange - 1);
  answer.body.resize(last - wanted.first + 1);
  std::size_t got = 0;
  // pread may return less than asked, so reading goes on until the body is full, the file ends or
  // an error occurs.
  while (got < answer.body.size()) {
    const ssize_t n = ::pread(fd.get(), answer.body.data() + got, answer.body.size() - got,
                              static_cast<off_t>(wanted.first + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // If the file shrank meanwhile, the body, length and range all follow the bytes actually read.
  answer.body.resize(got);
  if (got == 0) return refusal(404, "not found");
  answer.length = got;
  answer.content_range = fmt::format("bytes {}-{}/{}", wanted.first, wanted.first + got - 1, size);
  return answer;
}

// Without a state there is no root, and open_from answers 403 just as when no vault is open.
FileAnswer open(const state::AppState* state, std::string_view raw_path, std::string_view range) {
  return open_from(state != nullptr ? state::open_vault_root(*state) : std::nullopt, raw_path, range);
}

}  // namespace vantorel_lib::vault_files
