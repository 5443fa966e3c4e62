// HTTP transport: the streamable-HTTP endpoint "/mcp" (Beast), its sessions and connection caps
#include "vantorel_mcp/http_server.hpp"

#include <atomic>
#include <exception>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "connection_limits.hpp"
#include "log.hpp"
#include "vantorel_core/mcp_token.hpp"
#include "vantorel_mcp/connection_table.hpp"
#include "vantorel_mcp/http_guards.hpp"
#include "vantorel_mcp/session_store.hpp"
#include "vantorel_mcp/socket_address.hpp"
#include "vantorel_storage/unicode.hpp"

namespace vantorel_mcp {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using StringResponse = http::response<http::string_body>;
using StringRequest = http::request<http::string_body>;
using vantorel_storage::unicode::ascii_lower;

// Serves MCP messages over HTTP with coroutines. The accept loop gets a slot from the connection
// table and starts one coroutine per connection, which reads a head, checks token and Origin,
// reads the body and hands the request to handle_mcp. POST carries messages and opens sessions,
// GET holds a session's event stream, DELETE ends a session. Tool calls run on a worker pool,
// other messages on the network threads. bind comes before start, and stop joins both sets of
// threads before the shared Impl goes.
constexpr const char* kSessionHeader = "Mcp-Session-Id";
constexpr auto kWriteTimeout = std::chrono::seconds(30);
constexpr std::size_t kHeaderLimit = 16 * 1024;

std::string_view to_std(beast::string_view text) { return {text.data(), text.size()}; }

std::string_view trim_ows(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// "application/json; charset=utf-8" -> "application/json"
std::string media_type(std::string_view value) { return ascii_lower(trim_ows(value.substr(0, value.find(';')))); }

// Whether an Accept header admits a media type ("type/subtype"); no header admits all.
bool accepts(std::string_view accept_header, std::string_view type) {
  if (trim_ows(accept_header).empty()) return true;
  const std::string_view major = type.substr(0, type.find('/'));
  while (!accept_header.empty()) {
    const std::size_t comma = accept_header.find(',');
    const std::string item = media_type(accept_header.substr(0, comma));
    if (item == type || item == "*/*" || item == std::string(major) + "/*") return true;
    // Needed to end the loop: npos + 1 wraps to 0, so remove_prefix would take nothing away and
    // the last item would be read forever.
    if (comma == std::string_view::npos) break;
    accept_header.remove_prefix(comma + 1);
  }
  return false;
}

// The query is cut off first: "/mcp?x=1" and "/mcp/a" pass, while "/mcpx" does not.
bool under_mcp_path(std::string_view target) {
  const std::string_view path = target.substr(0, target.find('?'));
  return path == "/mcp" || path.starts_with("/mcp/");
}

StringResponse empty_response(unsigned version, http::status status) {
  StringResponse res{status, version};
  res.prepare_payload();
  return res;
}

StringResponse json_response(unsigned version, http::status status, const Json& body) {
  StringResponse res{status, version};
  res.set(http::field::content_type, "application/json");
  res.body() = to_wire(body);
  res.prepare_payload();
  return res;
}

// Sends the reply as one complete event in a body of known length, so the connection can carry
// another request afterwards. The closing blank line is what makes a client deliver the event.
StringResponse event_stream_response(unsigned version, const Json& message) {
  StringResponse res{http::status::ok, version};
  res.set(http::field::content_type, "text/event-stream");
  res.set(http::field::cache_control, "no-cache");
  res.body() = "event: message\ndata: " + to_wire(message) + "\n\n";
  res.prepare_payload();
  return res;
}

Json transport_error(std::string message) { return error_reply(nullptr, McpError::invalid_request(std::move(message))); }

// Lets the connection table drop a connection from another thread: touched only on
// the connection's strand. A connection told to go while it waits for a request
// head is cancelled at once; one serving a request finishes it first.
struct ShedSignal {
  beast::tcp_stream* stream = nullptr;  // while the connection runs
  bool reading_head = false;
  bool requested = false;

  void shed() {
    // Recorded even when there is nothing to cancel: serve_connection tests it before reading
    // another head. The stream is null when this runs before the connection has started or after
    // it has ended.
    requested = true;
    if (reading_head && stream != nullptr) stream->cancel();
  }
};

}  // namespace

// Coroutine frames refer to the Impl without owning it: stop() ends every handler
// run before the Impl goes, and the io_context, destroyed last, frees the frames.
struct HttpServer::Impl {
  // The limits are read from the member `options`, because options_in has already been moved from.
  // That works because `options` is declared before the members built from it. At least one worker
  // is created, since a pool without threads would never run a tool call.
  Impl(std::shared_ptr<server::VaultMcpState> state_in, TokenSource token_in, HttpOptions options_in)
      : state(std::move(state_in)),
        token(std::move(token_in)),
        options(std::move(options_in)),
        connections(options.max_connections),
        acceptor(ioc),
        workers(std::max<std::size_t>(1, options.worker_threads)),
        sessions(options.max_sessions, options.session_idle_timeout),
        sweeper(ioc) {}

  std::shared_ptr<server::VaultMcpState> state;
  TokenSource token;
  HttpOptions options;
  ConnectionTable connections;  // outlives the io_context, whose coroutine frames hold slots
  // Declared before the acceptor and the sweeper, which refer to it and so must be destroyed
  // first.
  net::io_context ioc;
  tcp::acceptor acceptor;
  net::thread_pool workers;
  SessionStore sessions;
  net::steady_timer sweeper;
  std::vector<std::thread> threads;
  // Set once by stop() and read by coroutines on the network threads, hence atomic.
  std::atomic<bool> stopped{false};
  // Held while joining, because two threads must not join the same std::thread at once.
  std::mutex wait_mutex;

  net::awaitable<void> accept_loop();
  net::awaitable<void> sweep_loop();
  net::awaitable<void> serve_connection(tcp::socket socket, std::unique_ptr<ConnectionTable::Slot> slot,
                                        std::shared_ptr<ShedSignal> shed);
  net::awaitable<bool> handle_mcp(beast::tcp_stream& stream, StringRequest& request);
  net::awaitable<StringResponse> handle_post(StringRequest& request);
  net::awaitable<void> serve_event_stream(beast::tcp_stream& stream, const StringRequest& request,
                                          std::shared_ptr<HttpSession> session);
};

namespace {

// Gives each write a fresh 30-second deadline, replacing the one left from reading. The response
// is taken by reference and must live in the caller's frame until the write completes. False
// covers errors and timeouts alike, and the callers then give up the connection.
template <class Response>
net::awaitable<bool> write_response(beast::tcp_stream& stream, Response& res) {
  beast::error_code ec;
  stream.expires_after(kWriteTimeout);
  co_await http::async_write(stream, res, net::redirect_error(net::use_awaitable, ec));
  co_return !ec;
}

// Completion handler of the spawned coroutines; a null pointer means a normal end. The error is
// logged and goes no further, because an exception leaving ioc.run() would terminate the process.
void log_failure(std::exception_ptr error) {
  if (!error) return;
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    detail::log()->warn("vantorel mcp: http connection failed: {}", e.what());
  } catch (...) {
    detail::log()->warn("vantorel mcp: http connection failed");
  }
}

}  // namespace

net::awaitable<void> HttpServer::Impl::accept_loop() {
  for (;;) {
    // One strand per connection: with several network threads, its coroutine, its timeouts and a
    // posted shed still never run at the same time.
    tcp::socket socket(net::make_strand(ioc));
    beast::error_code ec;
    co_await acceptor.async_accept(socket, net::redirect_error(net::use_awaitable, ec));
    if (stopped) co_return;
    if (ec) {
      // The acceptor was closed or cancelled, so trying again would be pointless.
      if (ec == net::error::operation_aborted) co_return;
      // E.g. too many open files: pause instead of spinning, then keep accepting.
      net::steady_timer pause(ioc, std::chrono::milliseconds(100));
      co_await pause.async_wait(net::redirect_error(net::use_awaitable, ec));
      continue;
    }
    const auto executor = socket.get_executor();
    auto shed = std::make_shared<ShedSignal>();
    // The table calls this while admitting some other connection, so it just posts to the strand
    // of the one being shed. The signal is shared because the posted call may run after that
    // connection's coroutine has ended.
    auto slot = connections.admit([executor, shed] { net::post(executor, [shed] { shed->shed(); }); });
    if (!slot) {
      // Every connection is busy serving: refuse this one at once rather than queue it.
      socket.close(ec);
      continue;
    }
    // The slot moves into the coroutine, so the place in the table is given back however the
    // connection ends, by return or by exception.
    net::co_spawn(executor, serve_connection(std::move(socket), std::move(slot), std::move(shed)), log_failure);
  }
}

net::awaitable<void> HttpServer::Impl::sweep_loop() {
  // Half the idle timeout, held between one second and one minute: a timeout of 40 seconds gives a
  // sweep every 20 seconds, one of 30 minutes a sweep every minute. Very short timeouts thus
  // cannot make the loop spin.
  const auto interval = std::max<std::chrono::steady_clock::duration>(
      std::chrono::seconds(1), std::min<std::chrono::steady_clock::duration>(std::chrono::minutes(1),
                                                                              options.session_idle_timeout / 2));
  for (;;) {
    beast::error_code ec;
    sweeper.expires_after(interval);
    co_await sweeper.async_wait(net::redirect_error(net::use_awaitable, ec));
    if (ec || stopped) co_return;
    sessions.sweep();
  }
}

// Serves the requests of one connection in turn until a read or write fails, a deadline passes,
// keep-alive is refused or the table sheds it. The parameters are taken by value so that they live
// in the coroutine frame across its suspensions.
net::awaitable<void> HttpServer::Impl::serve_connection(tcp::socket socket,
                                                        std::unique_ptr<ConnectionTable::Slot> slot,
                                                        std::shared_ptr<ShedSignal> shed) {
  beast::tcp_stream stream(std::move(socket));
  // Clears the pointer on every way out, exceptions included, so that a late shed does not touch a
  // destroyed stream. It is declared after the stream and therefore destroyed before it.
  struct Attach {
    ShedSignal& signal;
    ~Attach() { signal.stream = nullptr; }
  } attach{*shed};
  shed->stream = &stream;
  // Kept outside the loop: a read may bring in bytes beyond the current head, which belong to its
  // body or to the next request.
  beast::flat_buffer buffer;
  while (!shed->requested) {
    beast::error_code ec;
    // A parser serves a single message, so each round needs a new one. It starts without a body
    // type because just the head is wanted until the checks have passed.
    http::request_parser<http::empty_body> head_parser;
    head_parser.header_limit(kHeaderLimit);
    // The body size is judged after the token check (an empty limit would refuse every body).
    head_parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    // From here the table may pick this connection to shed. The order of this line and the next
    // does not matter: the shed is posted to this strand and can run only once the coroutine
    // suspends in the read.
    slot->waiting();
    shed->reading_head = true;
    stream.expires_after(options.header_timeout);
    co_await http::async_read_header(stream, buffer, head_parser, net::redirect_error(net::use_awaitable, ec));
    shed->reading_head = false;
    // If the table chose this connection just before this call, the request is still served and
    // the loop condition ends the connection afterwards.
    slot->busy();
    // A departed peer, a passed deadline, a shed and a malformed or oversized head all end here,
    // without a reply.
    if (ec) break;
    const auto& head = head_parser.get();
    const unsigned version = head.version();
    // Unread body bytes would be taken for the next request's head, so the refusals below close
    // the connection when a body is still to come.
    const bool body_pending = head_parser.chunked() || head_parser.content_length().value_or(0) > 0;

    // The token check comes first, for every path; a refused body is never read.
    const auto authorization = head.find(http::field::authorization);
    const std::optional<std::string_view> first_authorization =
        authorization == head.end() ? std::nullopt : std::optional<std::string_view>(to_std(authorization->value()));
    // Asked for anew with each request, so a replaced token can take effect on connections that
    // are already open.
    const auto accepted_token = token.current();
    // The empty token is ruled out here because the comparison would accept it for the value
    // "Bearer " with nothing behind it: both lengths would be 0.
    if (accepted_token->empty() || !bearer_token_accepted(first_authorization, *accepted_token)) {
      StringResponse res{http::status::unauthorized, version};
      res.body() = std::string(kUnauthorizedBody);
      res.prepare_payload();
      res.keep_alive(head.keep_alive() && !body_pending);
      const bool written = co_await write_response(stream, res);
      if (!written || !res.keep_alive()) break;
      continue;
    }

    // A request without an Origin header passes, as clients other than browsers usually send none.
    // With several, one bad value is enough to refuse the request.
    bool origin_ok = true;
    for (auto [it, end] = head.equal_range(http::field::origin); it != end; ++it) {
      if (!origin_allowed(to_std(it->value()))) origin_ok = false;
    }
    if (!origin_ok) {
      auto res = empty_response(version, http::status::forbidden);
      res.keep_alive(head.keep_alive() && !body_pending);
      const bool written = co_await write_response(stream, res);
      if (!written || !res.keep_alive()) break;
      continue;
    }

    // A declared length is checked here; a chunked body is cut off by the parser's limit.
    const bool declared_too_large = head_parser.content_length().value_or(0) > options.max_body_bytes;
    // Takes over the parsed head and goes on with a string body from the same buffer. The real
    // body limit then replaces the unlimited one used while reading the head.
    http::request_parser<http::string_body> parser(std::move(head_parser));
    parser.body_limit(options.max_body_bytes);
    if (!declared_too_large) {
      // Such a client holds its body back until it is told to proceed; without this answer both
      // sides would wait for the deadline. It is sent after the token, Origin and declared size
      // have passed, so a refused client is not invited to send its body.
      if (ascii_lower(to_std(parser.get()[http::field::expect])) == "100-continue") {
        http::response<http::empty_body> proceed{http::status::continue_, version};
        const bool sent = co_await write_response(stream, proceed);
        if (!sent) break;
      }
      stream.expires_after(options.body_timeout);
      co_await http::async_read(stream, buffer, parser, net::redirect_error(net::use_awaitable, ec));
    }
    if (declared_too_large || ec == http::error::body_limit) {
      auto res = empty_response(version, http::status::payload_too_large);
      // The rest of the body is still unread, so the connection cannot be used for another
      // request.
      res.keep_alive(false);
      co_await write_response(stream, res);
      break;
    }
    if (ec) break;
    StringRequest request = parser.release();

    // Checked after the body has been read, so the connection stands at a request boundary and can
    // be kept open after a 404.
    if (!under_mcp_path(to_std(request.target()))) {
      auto res = empty_response(version, http::status::not_found);
      res.keep_alive(request.keep_alive());
      const bool written = co_await write_response(stream, res);
      if (!written || !res.keep_alive()) break;
      continue;
    }
    const bool keep_open = co_await handle_mcp(stream, request);
    if (!keep_open) break;
  }
  beast::error_code ignored;
  // Tells the peer that nothing more will come. An error here means the connection is already
  // gone; the socket closes with the stream.
  stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
}

// Serves one request at "/mcp"; false when the connection should close afterwards.
net::awaitable<bool> HttpServer::Impl::handle_mcp(beast::tcp_stream& stream, StringRequest& request) {
  const unsigned version = request.version();
  const std::string session_id(to_std(request[kSessionHeader]));
  StringResponse res;

  switch (request.method()) {
    case http::verb::post:
      res = co_await handle_post(request);
      break;
    case http::verb::get: {
      if (!accepts(to_std(request[http::field::accept]), "text/event-stream")) {
        res = json_response(version, http::status::not_acceptable,
                            transport_error("Not Acceptable: the client must accept text/event-stream"));
        break;
      }
      if (session_id.empty()) {
        res = json_response(version, http::status::bad_request,
                            transport_error("Bad Request: Mcp-Session-Id header is required"));
        break;
      }
      auto session = sessions.find(session_id);
      if (!session) {
        res = json_response(version, http::status::not_found, transport_error("Session not found"));
        break;
      }
      co_await serve_event_stream(stream, request, std::move(session));
      // The event stream has written its own response, and its connection is not reused.
      co_return false;
    }
    case http::verb::delete_:
      if (session_id.empty()) {
        res = json_response(version, http::status::bad_request,
                            transport_error("Bad Request: Mcp-Session-Id header is required"));
      } else if (!sessions.remove(session_id)) {
        res = json_response(version, http::status::not_found, transport_error("Session not found"));
      } else {
        res = empty_response(version, http::status::ok);
      }
      break;
    default:
      res = empty_response(version, http::status::method_not_allowed);
      // HTTP requires a 405 to list the methods served; keep this in step with the cases above.
      res.set(http::field::allow, "GET, POST, DELETE");
      res.prepare_payload();
      break;
  }
  res.keep_alive(request.keep_alive());
  const bool written = co_await write_response(stream, res);
  co_return written && res.keep_alive();
}

// Checks the media types, then the session, then the message, and turns the first failure into the
// reply. The session comes from the request header or, for an initialize request without one, is
// created here.
net::awaitable<StringResponse> HttpServer::Impl::handle_post(StringRequest& request) {
  const unsigned version = request.version();
  if (media_type(to_std(request[http::field::content_type])) != "application/json") {
    co_return json_response(version, http::status::unsupported_media_type,
                            transport_error("Unsupported Media Type: Content-Type must be application/json"));
  }
  const std::string_view accept = to_std(request[http::field::accept]);
  // JSON is preferred: a client that accepts both types, or sends no Accept header, gets it. The
  // event form is for clients that accept nothing but the stream.
  const bool as_json = accepts(accept, "application/json");
  if (!as_json && !accepts(accept, "text/event-stream")) {
    co_return json_response(
        version, http::status::not_acceptable,
        transport_error("Not Acceptable: the client must accept application/json or text/event-stream"));
  }

  auto parsed = parse_message(request.body(), options.message);
  const std::string session_id(to_std(request[kSessionHeader]));
  std::shared_ptr<HttpSession> session;
  bool created = false;
  if (!session_id.empty()) {
    session = sessions.find(session_id);
    if (!session) co_return json_response(version, http::status::not_found, transport_error("Session not found"));
  }
  // Reported after the session lookup, so a malformed body sent to an unknown session is answered
  // with 404 rather than 400.
  if (!parsed) co_return json_response(version, http::status::bad_request, parsed.error());
  IncomingMessage message = std::move(*parsed);

  if (!session) {
    // Only an initialize request may come without a session id; even a notification named
    // "initialize" is refused.
    if (message.kind != MessageKind::Request || message.method != "initialize") {
      co_return json_response(version, http::status::bad_request,
                              transport_error("Bad Request: Mcp-Session-Id header is required"));
    }
    // The new session gets its own VaultMcp handle, but all handles share one state. No session
    // comes back when the cap is reached and every session holds an open event stream.
    session = sessions.create(server::VaultMcp(state));
    if (!session) {
      co_return json_response(version, http::status::service_unavailable,
                              transport_error("Service Unavailable: too many sessions"));
    }
    created = true;
  }

  std::optional<Json> reply;
  if (message.kind == MessageKind::Request && message.method == "tools/call") {
    // Tool calls may block on the database, the file system or the model.
    // Named, not a temporary: temporaries inside co_await expressions are mishandled by some compilers.
    auto call = [session, message = std::move(message)]() -> net::awaitable<std::optional<Json>> {
      // The captured pointer keeps the session alive even if a DELETE removes it from the store
      // during the call.
      co_return session->protocol().handle(message);
    };
    // The captures live in the lambda object, not in its coroutine frame, and co_spawn keeps that
    // object until the coroutine is done. The waiting coroutine then resumes on its own strand, so
    // no network thread is held up meanwhile. The message has been moved away and must not be read
    // below.
    reply = co_await net::co_spawn(workers, std::move(call), net::use_awaitable);
  } else {
    // Runs right on the network thread. Requests of one session may arrive over several
    // connections, so handle can be entered from more than one thread.
    reply = session->protocol().handle(message);
  }

  if (created && !session->protocol().initialized()) {
    // A refused initialize leaves no session behind.
    sessions.remove(session->id());
    // The status is 200 because the refusal is told by the reply in the body. No session header is
    // set, so the client has no id to go on with.
    co_return json_response(version, http::status::ok, reply.value_or(Json()));
  }

  StringResponse res;
  // No reply means there is nothing to answer, as with a notification; 202 confirms receipt with
  // an empty body.
  if (!reply) {
    res = empty_response(version, http::status::accepted);
  } else if (as_json) {
    res = json_response(version, http::status::ok, *reply);
  } else {
    res = event_stream_response(version, *reply);
  }
  // This is how the client learns the id of a session just created.
  res.set(kSessionHeader, session->id());
  co_return res;
}

// The session's server-to-client stream: the server sends no requests or
// notifications of its own, so it carries keep-alive comments until the session
// ends or the client goes away.
net::awaitable<void> HttpServer::Impl::serve_event_stream(beast::tcp_stream& stream, const StringRequest& request,
                                                          std::shared_ptr<HttpSession> session) {
  const auto executor = co_await net::this_coro::executor;
  // Shared with the wake callback below, which may still hold it after this coroutine has ended.
  auto timer = std::make_shared<net::steady_timer>(executor);
  // The session may end on any thread, and a timer must not be used from two threads at once, so
  // the cancel is posted to this connection's strand. It cuts the wait in the loop short.
  const bool opened = session->open_stream([executor, timer] { net::post(executor, [timer] { timer->cancel(); }); });
  if (!opened) {
    // The session may have been closed since it was looked up.
    auto res = session->ended()
                   ? json_response(request.version(), http::status::not_found, transport_error("Session not found"))
                   : json_response(request.version(), http::status::conflict,
                                   transport_error("Conflict: only one event stream per session"));
    res.keep_alive(false);
    co_await write_response(stream, res);
    co_return;
  }

  http::response<http::empty_body> res{http::status::ok, request.version()};
  res.set(http::field::content_type, "text/event-stream");
  res.set(http::field::cache_control, "no-cache");
  res.set(kSessionHeader, session->id());
  // The length of the stream is unknown, so the body goes out in chunks. Just the header passes
  // through the serializer; the chunks are written by hand below.
  res.chunked(true);
  http::response_serializer<http::empty_body> serializer(res);
  beast::error_code ec;
  stream.expires_after(kWriteTimeout);
  co_await http::async_write_header(stream, serializer, net::redirect_error(net::use_awaitable, ec));

  // A line that starts with a colon is a comment, which event-stream clients ignore. The text is
  // static because the chunk refers to it without copying while the write is pending.
  static constexpr std::string_view kKeepAlive = ": keep-alive\n\n";
  while (!ec) {
    timer->expires_after(options.keep_alive_interval);
    beast::error_code wait_ec;
    co_await timer->async_wait(net::redirect_error(net::use_awaitable, wait_ec));
    // The wait's error code is not looked at: expiry and cancellation both arrive here, and these
    // two flags decide whether to go on.
    if (session->ended() || stopped) break;
    // Once the stream closes, the session's idle time thus counts from the last keep-alive, not
    // from the GET that opened it.
    sessions.touch(session->id());
    stream.expires_after(kWriteTimeout);
    const auto chunk = http::make_chunk(net::const_buffer(kKeepAlive.data(), kKeepAlive.size()));
    co_await net::async_write(stream, chunk, net::redirect_error(net::use_awaitable, ec));
  }
  // Frees the session's one stream place, so the client can open a new stream with another GET.
  session->close_stream();
  // The final chunk tells the client that the stream ended in good order; after a write error
  // nobody is left to read it.
  if (!ec) {
    stream.expires_after(kWriteTimeout);
    const auto last = http::make_chunk_last();
    co_await net::async_write(stream, last, net::redirect_error(net::use_awaitable, ec));
  }
}

HttpServer::HttpServer(std::shared_ptr<server::VaultMcpState> state, std::string token, HttpOptions options)
    : HttpServer(std::move(state), TokenSource::fixed(std::move(token)), std::move(options)) {}

HttpServer::HttpServer(std::shared_ptr<server::VaultMcpState> state, TokenSource token, HttpOptions options)
    : impl_(std::make_unique<Impl>(std::move(state), std::move(token), std::move(options))) {}

// The threads must be joined first, because destroying a joinable std::thread terminates the
// process.
HttpServer::~HttpServer() { stop(); }

// Each step runs only if the ones before it succeeded, so `ec` keeps the first error. Address
// reuse is set before binding, where it takes effect. On failure the acceptor is closed again, so
// another endpoint can be tried.
vantorel_storage::Expected<void, std::string> HttpServer::bind(const tcp::endpoint& endpoint) {
  beast::error_code ec;
  auto& acceptor = impl_->acceptor;
  acceptor.open(endpoint.protocol(), ec);
  if (!ec) acceptor.set_option(net::socket_base::reuse_address(true), ec);
  if (!ec) acceptor.bind(endpoint, ec);
  if (!ec) acceptor.listen(net::socket_base::max_listen_connections, ec);
  if (ec) {
    beast::error_code ignored;
    acceptor.close(ignored);
    return vantorel_storage::unexpected(ec.message());
  }
  return {};
}

// After binding to port 0 this gives the port the system chose. When the acceptor is not open, the
// error is dropped and a default endpoint comes back.
tcp::endpoint HttpServer::local_endpoint() const {
  beast::error_code ec;
  return impl_->acceptor.local_endpoint(ec);
}

void HttpServer::start() {
  auto& impl = *impl_;
  // Both loops are queued before the threads start, because ioc.run() returns at once when it has
  // no work.
  net::co_spawn(impl.ioc, impl.accept_loop(), log_failure);
  net::co_spawn(impl.ioc, impl.sweep_loop(), log_failure);
  const std::size_t count = std::max<std::size_t>(1, impl.options.network_threads);
  for (std::size_t i = 0; i < count; ++i) {
    impl.threads.emplace_back([&ioc = impl.ioc] { ioc.run(); });
  }
}

// Blocks until the network threads finish. A second caller waits on the mutex and then finds
// nothing left to join. It must not be called from a network thread, which would be joining
// itself.
void HttpServer::wait() {
  std::lock_guard lock(impl_->wait_mutex);
  for (auto& thread : impl_->threads) {
    if (thread.joinable()) thread.join();
  }
}

void HttpServer::stop() {
  // Only the first call does the work; a later one returns at once, even while the first is still
  // joining.
  if (!impl_ || impl_->stopped.exchange(true)) return;
  // The network threads stop first, so no coroutine can hand further work to the pool. Tool calls
  // already running there are then waited for, while those still queued are dropped.
  impl_->ioc.stop();
  wait();
  impl_->workers.stop();
  impl_->workers.join();
}

std::size_t HttpServer::session_count() const { return impl_->sessions.size(); }

std::size_t HttpServer::connection_count() const { return impl_->connections.size(); }

vantorel_storage::Expected<void, std::string> serve_http(std::shared_ptr<server::VaultMcpState> state,
                                                         std::string_view address_text,
                                                         const std::filesystem::path& workspace, std::ostream& banner,
                                                         HttpOptions options) {
  const auto endpoint = parse_socket_address(address_text);
  if (!endpoint) {
    return vantorel_storage::unexpected(fmt::format("invalid --http address '{}': {} (例: 127.0.0.1:8787 / 0.0.0.0:8787)",
                                                    address_text, endpoint.error()));
  }
  // Done before the server is built, so the token file exists by the time requests are checked
  // against it.
  auto token = vantorel_core::mcp_token::load_or_generate(workspace);
  if (!token) return vantorel_storage::unexpected(token.error().full_message());

  const std::string address = format_socket_address(*endpoint);
  const std::string token_file = (workspace / vantorel_core::mcp_token::kTokenFile).string();
  const std::string text = fmt::format(
      "vantorel mcp: streamable http listening on http://{}/mcp\n"
      "vantorel mcp: requests must send 'Authorization: Bearer <token>'\n"
      "vantorel mcp: token file: {} (アプリの 設定 > MCP でも確認できます)\n",
      address, token_file);
  banner.write(text.data(), static_cast<std::streamsize>(text.size()));
  banner.flush();

  // Must come before the server is built, which takes the cap at construction. With 1,000
  // connections wanted and a descriptor limit of 1,024 the cap becomes 512; with a limit of 4,096
  // it stays at 1,000.
  options.max_connections = detail::connection_cap(options.max_connections, detail::raise_descriptor_limit());
  // The token made or checked above is read back from its file, which the settings may
  // replace while the server runs.
  HttpServer server(std::move(state), TokenSource::from_file(workspace / vantorel_core::mcp_token::kTokenFile),
                    std::move(options));
  if (auto bound = server.bind(*endpoint); !bound) return bound;
  detail::log()->info("vantorel mcp: serving over streamable http at /mcp addr={}", address);
  server.start();
  server.wait();  // serves until the process ends
  return {};
}

}  // namespace vantorel_mcp
