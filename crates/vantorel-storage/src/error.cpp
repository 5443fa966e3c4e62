// The storage library's error values, their display texts and the quoted form of paths in messages
#include "vantorel_storage/error.hpp"

#include <fmt/format.h>

#include "vantorel_storage/unicode.hpp"

namespace vantorel_storage::error {

// Builds the storage errors through one factory per kind and renders them as text. Only the I/O
// kind carries a system error code. Paths are shown in a quoted form that keeps readable UTF-8 as
// it is but escapes quotes, control characters and undecodable bytes, so a message stays on one
// line.
StorageError StorageError::io(std::filesystem::path path, std::error_code source) {
  return StorageError(Kind::Io, std::move(path), source);
}

StorageError StorageError::outside_root(std::filesystem::path path) {
  return StorageError(Kind::OutsideRoot, std::move(path), {});
}

StorageError StorageError::invalid_utf8(std::filesystem::path path) {
  return StorageError(Kind::InvalidUtf8, std::move(path), {});
}

std::string StorageError::message() const {
  switch (kind_) {
    case Kind::Io:
      return fmt::format("io error on {}: {} (os error {})", quoted_path(path_), source_.message(),
                         source_.value());
    case Kind::OutsideRoot:
      return "path outside vault root: " + quoted_path(path_);
    case Kind::InvalidUtf8:
      return "invalid utf-8 in file: " + quoted_path(path_);
  }
  return {};
}

std::string quoted_form(std::string_view bytes) {
  std::string out = "\"";
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const char32_t cp = unicode::decode_at(bytes, pos);
    const std::string_view raw = bytes.substr(start, pos - start);
    // A U+FFFD really present in the text passes as its three bytes; otherwise it marks a failed
    // decode, which consumed one byte, so "\xFF" prints as \xff and decoding resumes at the next
    // byte.
    if (cp == unicode::kReplacement && raw != "\xEF\xBF\xBD") {
      out += fmt::format("\\x{:02x}", static_cast<unsigned char>(bytes[start]));
      continue;
    }
    switch (cp) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(cp));
        } else {
          out.append(raw);
        }
    }
  }
  out += '"';
  return out;
}

}  // namespace vantorel_storage::error
