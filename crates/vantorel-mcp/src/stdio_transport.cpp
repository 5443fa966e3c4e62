// The stdio transport: bounded lines in, one reply per line out, tool calls run concurrently
#include "vantorel_mcp/stdio_transport.hpp"

#include <algorithm>
#include <mutex>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "vantorel_mcp/mcp_session.hpp"

namespace vantorel_mcp {

namespace {

// Reads one line without ever holding more than `limit` bytes of it; a longer line
// is consumed to its end and reported as oversized. False at end of input.
bool read_bounded_line(std::streambuf& in, std::string& line, std::size_t limit, bool& oversized) {
  line.clear();
  oversized = false;
  bool any = false;
  for (;;) {
    const int c = in.sbumpc();
    if (c == std::char_traits<char>::eof()) return any;
    any = true;
    if (c == '\n') return true;
    if (line.size() < limit) {
      line.push_back(static_cast<char>(c));
    } else {
      oversized = true;
    }
  }
}

bool blank(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r'; });
}

class LineWriter {
 public:
  explicit LineWriter(std::ostream& out) : out_(out) {}
  void write(const Json& message) {
    std::string text = to_wire(message);
    text.push_back('\n');
    std::lock_guard lock(mutex_);
    out_.write(text.data(), static_cast<std::streamsize>(text.size()));
    out_.flush();
  }

 private:
  std::ostream& out_;
  std::mutex mutex_;
};

}  // namespace

vantorel_storage::Expected<void, std::string> serve_stdio(server::VaultMcp server, std::istream& in, std::ostream& out,
                                                          StdioOptions options) {
  McpSession session(std::move(server));
  LineWriter writer(out);
  boost::asio::thread_pool workers(std::max<std::size_t>(1, options.worker_threads));

  std::streambuf* source = in.rdbuf();
  std::string line;
  bool oversized = false;
  while (source != nullptr && read_bounded_line(*source, line, options.limits.max_bytes, oversized)) {
    if (oversized) {
      writer.write(oversized_message_reply());
      continue;
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (blank(line)) continue;

    auto parsed = parse_message(line, options.limits);
    if (!parsed) {
      writer.write(parsed.error());
      continue;
    }
    IncomingMessage message = std::move(*parsed);
    if (message.kind == MessageKind::Request && message.method == "tools/call") {
      // Tool calls may be slow (model inference, file writes): run them side by side.
      boost::asio::post(workers, [&session, &writer, message = std::move(message)] {
        try {
          if (auto reply = session.handle(message)) writer.write(*reply);
        } catch (...) {
          // Out of memory while answering: the client still gets an answer, and the
          // worker thread lives on.
          writer.write(error_reply(message.id, McpError::internal_error("internal error")));
        }
      });
    } else if (auto reply = session.handle(message)) {
      writer.write(*reply);
    }
  }
  workers.join();

  if (!session.initialized()) {
    return vantorel_storage::unexpected(std::string("connection closed: initialize request"));
  }
  return {};
}

}  // namespace vantorel_mcp
