// The wire's JSON writer: string escaping with UTF-8 repair and shortest float texts.
#include "vantorel_lib/json_writer.hpp"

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

void append_json_string(std::string& out, std::string_view text) {
  out.push_back('"');
  std::size_t run_start = 0;
  std::size_t i = 0;
  const auto flush = [&] { out.append(text.data() + run_start, i - run_start); };
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      const int length = vantorel_core::path_text::sequence_length(text, i);
      if (length > 0) {
        i += static_cast<std::size_t>(length);
        continue;
      }
      flush();
      out.append(kReplacement);
      i += static_cast<std::size_t>(-length);
      run_start = i;
      continue;
    }
    flush();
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
  flush();
  out.push_back('"');
}

std::string json_string(std::string_view text) {
  std::string out;
  append_json_string(out, text);
  return out;
}

void JsonWriter::key(std::string_view name) {
  separate();
  append_json_string(out_, name);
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
