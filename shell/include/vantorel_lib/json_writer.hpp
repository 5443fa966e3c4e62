#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The wire's JSON text, written straight into one buffer: keys in the order the caller
// writes them, floats as the shortest text that reads back as the same value, non-finite
// numbers as null, and text that is not valid UTF-8 repaired with U+FFFD so that every
// answer can be sent.
namespace vantorel_lib::wire {

class JsonWriter {
 public:
  void begin_object() { separate(); out_.push_back('{'); first_ = true; }
  void end_object() { out_.push_back('}'); first_ = false; }
  void begin_array() { separate(); out_.push_back('['); first_ = true; }
  void end_array() { out_.push_back(']'); first_ = false; }
  // An object key of our own (a record field name, copied unescaped); the value
  // written next belongs to it.
  void key(std::string_view name);
  // An object key that comes from data (a file name): escaped like any string.
  void data_key(std::string_view text);

  void null() { separate(); out_.append("null"); }
  void boolean(bool value) { separate(); out_.append(value ? "true" : "false"); }
  void string(std::string_view text);
  void int32(std::int32_t value);
  void uint32(std::uint32_t value);
  void int64(std::int64_t value);
  void uint64(std::uint64_t value);
  void float32(float value);
  void float64(double value);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void separate() {
    if (after_key_) {
      after_key_ = false;
    } else if (!first_) {
      out_.push_back(',');
    }
    first_ = false;
  }

  std::string out_;
  bool first_ = true;
  bool after_key_ = false;
};

// Appends `text` as a quoted JSON string.
void append_json_string(std::string& out, std::string_view text);

// A JSON string value on its own, e.g. "\"pong\"".
std::string json_string(std::string_view text);

// JSON text in pure ASCII: every other character written as its \u escape (a surrogate
// pair above U+FFFF), which JSON.parse reads back as the same value. A JavaScript engine
// holds pure-ASCII text at one byte a character, but the whole text at two bytes a
// character as soon as one other character is in it.
struct AsciiForm {
  std::size_t bytes;        // the size of the ASCII form
  std::size_t utf16_units;  // the text's length as the engine counts it
  // Whether the engine holds the ASCII form in less memory than the text as it is.
  bool smaller() const { return bytes <= 2 * utf16_units; }
};
// The ASCII form's measure; none for text that is not well-formed UTF-8.
std::optional<AsciiForm> measure_ascii_form(std::string_view json);
// Well-formed UTF-8 JSON text `json` (measured as `form`) becomes `head`, its ASCII form,
// then `tail`, in its own buffer where that has room: a large text is not copied to
// fresh memory.
void enclose_ascii_form(std::string& json, const AsciiForm& form, std::string_view head, std::string_view tail);

}  // namespace vantorel_lib::wire
