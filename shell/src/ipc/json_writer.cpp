// The wire's JSON writer: string escaping with UTF-8 repair and shortest float texts.
#include "vantorel_lib/json_writer.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "vantorel_core/path_text.hpp"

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
