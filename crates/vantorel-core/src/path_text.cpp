// Paths as display text: lossy UTF-8 and the file name without its extension
#include "vantorel_core/path_text.hpp"

namespace vantorel_core::path_text {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

}  // namespace

// Returns the length of a well-formed sequence at pos, or minus the number of bytes to skip for a
// malformed one. The result is never 0, so loops that advance by it always end. pos must be inside
// the text, since the lead byte is read unchecked.
int sequence_length(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(pos);
  if (lead < 0x80) return 1;
  int length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return -1;
  }
  int taken = 1;
  for (; taken < length; ++taken) {
    // A sequence cut off by the end counts as one unit: E2 82 at the end returns -2.
    if (pos + taken >= text.size()) return -taken;
    const unsigned char c = byte(pos + taken);
    // Only the second byte has a narrowed range.
    const bool ok = taken == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    if (!ok) return -taken;
  }
  return length;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const int length = sequence_length(bytes, pos);
    if (length > 0) {
      out.append(bytes.substr(pos, static_cast<std::size_t>(length)));
      pos += static_cast<std::size_t>(length);
    } else {
      out.append(kReplacement);
      // The length is negative here, so negating it steps over the whole malformed piece, which
      // gets a single replacement.
      pos += static_cast<std::size_t>(-length);
    }
  }
  return out;
}

// "notes/a.md" gives "a". The extension match is case-sensitive, and a file named just ".md" gives
// an empty string.
std::string basename_no_ext(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() >= 3 && name.ends_with(".md")) name.remove_suffix(3);
  return std::string(name);
}

std::string title_or_file_name(std::string_view title, std::string_view path) {
  return title.empty() ? basename_no_ext(path) : std::string(title);
}

}  // namespace vantorel_core::path_text
