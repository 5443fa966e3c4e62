// The thread's stack of open log spans, kept as one text.
#include "vantorel_lib/log_span.hpp"

namespace vantorel_lib::logging {

namespace {
thread_local std::string open_spans;
}

Span::Span(std::string text) : previous_length_(open_spans.size()) {
  if (!open_spans.empty()) open_spans.push_back(':');
  open_spans += text;
}

Span::~Span() { open_spans.resize(previous_length_); }

const std::string& current_spans() { return open_spans; }

}  // namespace vantorel_lib::logging
