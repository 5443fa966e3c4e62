// The wire's JSON writer: string escaping with UTF-8 repair and shortest float texts.
#include "vantorel_lib/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "vantorel_core/path_text.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_lib::wire {

namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

template <class Int>
void append_integer(std::string& out, Int value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

template <class Float>
void append_float(std::string& out, Float value) {
  if (!std::isfinite(value)) {
    out.append("null");
    return;
  }
  char buffer[40];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

// The first byte at or after `pos` that is not ASCII, or the text's size; eight bytes at
// a time, as most of the wire's text is ASCII.
std::size_t skip_ascii(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (std::uint64_t word = 0; pos + sizeof word <= text.size(); pos += sizeof word) {
    std::memcpy(&word, text.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// The \u escape of one character (a surrogate pair above U+FFFF) into `escape`; its length.
std::size_t write_escape(char32_t value, char (&escape)[12]) {
  const auto unit = [&](std::size_t at, unsigned code) {
    const char text[] = {'\\', 'u', kHex[(code >> 12) & 0xF], kHex[(code >> 8) & 0xF], kHex[(code >> 4) & 0xF],
                         kHex[code & 0xF]};
    std::memcpy(escape + at, text, sizeof text);
  };
  if (value <= 0xFFFF) {
    unit(0, value);
    return 6;
  }
  const char32_t offset = value - 0x10000;
  unit(0, 0xD800 + (offset >> 10));
  unit(6, 0xDC00 + (offset & 0x3FF));
  return 12;
}

// The start of the ASCII run that ends at `end` (eight bytes at a time, backwards).
std::size_t ascii_run_start(const char* data, std::size_t end) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  for (std::uint64_t word = 0; end >= sizeof word; end -= sizeof word) {
    std::memcpy(&word, data + end - sizeof word, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (end > 0 && static_cast<unsigned char>(data[end - 1]) < 0x80) --end;
  return end;
}

}  // namespace

// Bytes that cannot be copied as they are: controls, '"', '\\' and every non-ASCII byte
// (checked for well-formed UTF-8).
constexpr auto kNeedsCare = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = c < 0x20 || c == '"' || c == '\\' || c >= 0x80;
  return table;
}();

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t run_start = 0;
  std::size_t i = 0;
  while (true) {
    while (i < size && !kNeedsCare[static_cast<unsigned char>(data[i])]) ++i;
    if (i == size) break;
    const unsigned char c = static_cast<unsigned char>(data[i]);
    if (c >= 0x80) {
      const int length = vantorel_core::path_text::sequence_length(text, i);
      if (length > 0) {
        i += static_cast<std::size_t>(length);
        continue;
      }
      out.append(data + run_start, i - run_start);
      out.append(kReplacement);
      i += static_cast<std::size_t>(-length);
      run_start = i;
      continue;
    }
    out.append(data + run_start, i - run_start);
    switch (c) {
      case '"': out.append("\\\""); break;
      case '\\': out.append("\\\\"); break;
      case '\n': out.append("\\n"); break;
      case '\r': out.append("\\r"); break;
      case '\t': out.append("\\t"); break;
      case '\b': out.append("\\b"); break;
      case '\f': out.append("\\f"); break;
      default:
        out.append("\\u00");
        out.push_back(kHex[c >> 4]);
        out.push_back(kHex[c & 0xF]);
    }
    ++i;
    run_start = i;
  }
  out.append(data + run_start, size - run_start);
  out.push_back('"');
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

std::optional<AsciiForm> measure_ascii_form(std::string_view json) {
  AsciiForm form{json.size(), json.size()};
  for (std::size_t pos = skip_ascii(json, 0); pos < json.size(); pos = skip_ascii(json, pos)) {
    const int length = vantorel_core::path_text::sequence_length(json, pos);
    if (length < 0) return std::nullopt;
    // Two, three or four bytes become one escape of six, or a pair of them for the four
    // bytes, which the engine also counts as two units.
    const std::size_t units = length == 4 ? 2 : 1;
    form.bytes += 6 * units - static_cast<std::size_t>(length);
    form.utf16_units += units - static_cast<std::size_t>(length);
    pos += static_cast<std::size_t>(length);
  }
  return form;
}

void enclose_ascii_form(std::string& json, const AsciiForm& form, std::string_view head, std::string_view tail) {
  const std::size_t old_size = json.size();
  json.resize(head.size() + form.bytes + tail.size());
  char* const data = json.data();
  std::memcpy(data + head.size() + form.bytes, tail.data(), tail.size());
  // Written from the back: the ASCII form is never shorter, so what is still to be read
  // always lies before what has been written.
  std::size_t from = old_size;
  std::size_t to = head.size() + form.bytes;
  while (true) {
    const std::size_t run = ascii_run_start(data, from);
    to -= from - run;
    std::memmove(data + to, data + run, from - run);
    from = run;
    if (from == 0) break;
    std::size_t lead = from - 1;
    while ((static_cast<unsigned char>(data[lead]) & 0xC0) == 0x80) --lead;  // back over continuation bytes
    char escape[12];
    std::size_t at = lead;
    const char32_t value = vantorel_storage::unicode::decode_at(std::string_view(data, old_size), at);
    const std::size_t length = write_escape(value, escape);
    to -= length;
    std::memcpy(data + to, escape, length);
    from = lead;
  }
  std::memcpy(data, head.data(), head.size());
}

void JsonWriter::key(std::string_view name) {
  separate();
  // Keys are the system's own snake_case names: nothing to escape.
  out_.push_back('"');
  out_.append(name);
  out_.append("\":");
  after_key_ = true;
}

void JsonWriter::data_key(std::string_view text) {
  separate();
  append_json_string(out_, text);
  out_.push_back(':');
  after_key_ = true;
}

void JsonWriter::string(std::string_view text) {
  separate();
  append_json_string(out_, text);
}

void JsonWriter::int32(std::int32_t value) { separate(); append_integer(out_, value); }
void JsonWriter::uint32(std::uint32_t value) { separate(); append_integer(out_, value); }
void JsonWriter::int64(std::int64_t value) { separate(); append_integer(out_, value); }
void JsonWriter::uint64(std::uint64_t value) { separate(); append_integer(out_, value); }
void JsonWriter::float32(float value) { separate(); append_float(out_, value); }
void JsonWriter::float64(double value) { separate(); append_float(out_, value); }

}  // namespace vantorel_lib::wire
