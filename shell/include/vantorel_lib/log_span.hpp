#pragma once

#include <string>

// Log spans: while a Span lives, every line logged on its thread carries the span's
// text ("note_read{id=\"…\"}") before the target. Spans nest.
namespace vantorel_lib::logging {

class Span {
 public:
  explicit Span(std::string text);
  ~Span();
  Span(const Span&) = delete;
  Span& operator=(const Span&) = delete;

 private:
  std::size_t previous_length_;
};

// The open spans of this thread, outermost first, joined with ':'; empty when none.
const std::string& current_spans();

}  // namespace vantorel_lib::logging
