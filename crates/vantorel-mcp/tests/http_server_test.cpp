// Tests of the streamable-HTTP server over real connections: token, routing, sessions, limits
#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "test_state.hpp"
#include "vantorel_core/mcp_token.hpp"
#include "vantorel_mcp/http_server.hpp"

namespace vantorel_mcp {
namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = net::ip::tcp;
using vantorel_mcp::testing::json;

// Starts a real HttpServer on a free loopback port and checks it from outside, by status codes,
// bodies and closed connections. start() or a test's own setup must bind the server before port_
// is of use; initialize() then opens a session whose id is passed on to post(), ping() and
// open_stream(). Client sends whole requests and can follow a stream, while RawConnection stalls
// on purpose and watches for the close. Tests of limits shrink them through HttpOptions, and they
// poll the connection count because the server works on its own threads.
const std::string kToken(64, 'f');
// Built from kToken, so it has to stay below it: globals like these are initialised in the order
// they are written in the file.
const std::string kAuth = "Bearer " + kToken;
// Asks for protocol version 2025-11-25, while the tests below expect 2024-11-05 in the answer.
constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
    R"("capabilities":{},"clientInfo":{"name":"test","version":"1"}}})";

using Headers = std::vector<std::pair<std::string, std::string>>;

// A plain blocking HTTP/1.1 client connection to the server under test.
class Client {
 public:
  explicit Client(unsigned short port) : socket_(ioc_) { socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port)); }

  // Can be called again on the same connection, which is how tests check that the server kept it
  // open. Transport errors throw.
  http::response<http::string_body> send(http::verb method, const std::string& target, const Headers& headers,
                                         const std::string& body = "", bool chunked = false) {
    write_request(method, target, headers, body, chunked);
    http::response<http::string_body> res;
    http::read(socket_, buffer_, res);
    return res;
  }

  void write_request(http::verb method, const std::string& target, const Headers& headers, const std::string& body,
                     bool chunked = false) {
    // 11 stands for HTTP/1.1.
    http::request<http::string_body> req{method, target, 11};
    req.set(http::field::host, "127.0.0.1");
    // insert() adds a field even if the name is already there, where set() would replace it. The
    // cases with two Authorization headers depend on that.
    for (const auto& [name, value] : headers) req.insert(name, value);
    req.body() = body;
    if (chunked) {
      // A chunked request doesn't announce its size, so the server has to count while it reads.
      // Otherwise prepare_payload() derives Content-Length from the body.
      req.chunked(true);
    } else {
      req.prepare_payload();
    }
    http::write(socket_, req);
  }

  // Reads only the head of a response whose body keeps streaming.
  http::response_parser<http::string_body>& read_head() {
    // Stops after the header fields. The parser is a member because read_rest() carries on from
    // the same state, so one Client can follow one streamed response.
    http::read_header(socket_, buffer_, stream_parser_);
    return stream_parser_;
  }
  // Reads the rest of a streamed body until the server ends it.
  std::string read_rest() {
    beast::error_code ec;
    // Errors are taken into ec and not thrown, so this returns whatever arrived even if the
    // connection broke. Whether the body ended properly has to be asked of the parser.
    http::read(socket_, buffer_, stream_parser_, ec);
    return stream_parser_.get().body();
  }

 private:
  // Must be declared before the socket, which is built on it and has to be destroyed first.
  net::io_context ioc_;
  tcp::socket socket_;
  // May hold bytes beyond the message just read, so it's kept for the life of the connection.
  beast::flat_buffer buffer_;
  http::response_parser<http::string_body> stream_parser_;
};

// A connection that writes what it is given and then only watches for the server
// closing it.
class RawConnection {
 public:
  RawConnection(unsigned short port, const std::string& sent) : socket_(ioc_) {
    socket_.connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
    // With an empty text the connection is opened and stays silent.
    if (!sent.empty()) net::write(socket_, net::buffer(sent));
  }

  // True when the server closes the connection within `limit` without answering.
  bool closed_within(std::chrono::milliseconds limit) {
    char byte = 0;
    bool done = false;
    bool closed = false;
    // Waits for a single byte. A byte that arrives means the server answered, so done is set but
    // closed stays false. A reset counts as a close too, since TCP can report one when the server
    // closes with input still unread.
    socket_.async_read_some(net::buffer(&byte, 1), [&](beast::error_code ec, std::size_t) {
      done = true;
      closed = ec == net::error::eof || ec == net::error::connection_reset;
    });
    ioc_.run_for(limit);
    if (!done) {
      // The handler refers to local variables, so after a timeout the read is cancelled and the
      // context run until the handler has finished. Returning earlier would leave it pointing at
      // dead stack memory.
      socket_.cancel();
      ioc_.restart();
      ioc_.run();
    }
    // A context that ran out of work stays stopped. Without the restart, the next call's run_for()
    // would return at once.
    ioc_.restart();
    return closed;
  }

 private:
  net::io_context ioc_;
  tcp::socket socket_;
};

// The blank line that ends a request head is missing, so the server keeps waiting for more.
constexpr const char* kPartialHead = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";

class HttpServerTest : public vantorel_testing::TempHomeTest {
 protected:
  // Replaces the thread counts in the given options and leaves the rest. Port 0 lets the system
  // pick a free port, which is known after bind(). A failed ASSERT leaves this function only; the
  // calling test carries on.
  void start(HttpOptions options = {}) {
    options.network_threads = 2;
    options.worker_threads = 2;
    server_ = std::make_unique<HttpServer>(vantorel_mcp::testing::make_state(temp_home_), kToken, options);
    ASSERT_TRUE(server_->bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)));
    server_->start();
    port_ = server_->local_endpoint().port();
  }

  // Uses a connection of its own, closed again when the call returns. Without a session id the
  // header is left out entirely, not sent empty.
  http::response<http::string_body> post(const std::string& body, const std::string& session = "",
                                         const std::string& accept = "application/json, text/event-stream") {
    Headers headers = {{"Authorization", kAuth}, {"Content-Type", "application/json"}, {"Accept", accept}};
    if (!session.empty()) headers.emplace_back("Mcp-Session-Id", session);
    return Client(port_).send(http::verb::post, "/mcp", headers, body);
  }

  std::string initialize() {
    auto res = post(kInitialize);
    EXPECT_EQ(res.result_int(), 200u);
    // If the header is missing, this is an empty string, and later calls then send no session at
    // all.
    return std::string(res["Mcp-Session-Id"]);
  }

  // Tells whether a session is alive: 200 if it is, 404 if it has gone. It also counts as a use of
  // the session, which changes the order in which sessions are dropped at the cap.
  unsigned ping(const std::string& session) {
    return post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", session).result_int();
  }

  // Opens the session's event stream on a connection of its own, kept by the caller.
  std::unique_ptr<Client> open_stream(const std::string& session) {
    // The caller must hold on to the result, since destroying it closes the stream. Only the head
    // is read, because the body goes on until the session ends; having the head means the server
    // has taken up the stream.
    auto client = std::make_unique<Client>(port_);
    client->write_request(http::verb::get, "/mcp",
                          {{"Authorization", kAuth}, {"Accept", "text/event-stream"}, {"Mcp-Session-Id", session}}, "");
    EXPECT_EQ(client->read_head().get().result_int(), 200u);
    return client;
  }

  // Waits until the server has taken up `count` connections.
  void await_connections(std::size_t count) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Waits for an exact count, so it serves for connections going away as well as for new ones.
    // The deadline turns a count that is never reached into a failed test instead of a hang.
    while (server_->connection_count() != count && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(server_->connection_count(), count);
  }

  std::unique_ptr<HttpServer> server_;
  unsigned short port_ = 0;
};

TEST_F(HttpServerTest, TokenCheckComesBeforeRouting) {
  start();
  struct Case {
    Headers headers;
    const char* target;
    unsigned status;
  };
  // The statuses show the order of the checks: token (401), then Origin (403), then path (404). A
  // wrong Origin without a token gives 401, and "null" on the unknown path "/" gives 403. Of two
  // Authorization headers the first one counts, so the wrong token followed by the right one is
  // refused.
  const Case cases[] = {
      {{}, "/", 401},
      {{}, "/mcp", 401},
      {{{"Authorization", "bearer " + kToken}}, "/", 401},
      {{{"Authorization", kAuth + "0"}}, "/", 401},
      {{{"Authorization", "Bearer " + kToken.substr(0, 63) + "e"}}, "/", 401},
      {{{"Authorization", "Bearer wrong"}, {"Authorization", kAuth}}, "/", 401},
      {{{"Authorization", kAuth}, {"Authorization", "Bearer wrong"}}, "/", 404},
      {{{"Authorization", kAuth}}, "/", 404},
      {{{"Authorization", kAuth}}, "/mcpx", 404},
      {{{"Authorization", kAuth}}, "/other/mcp", 404},
      {{{"Authorization", kAuth}, {"Origin", "http://evil.example"}}, "/mcp", 403},
      {{{"Authorization", kAuth}, {"Origin", "null"}}, "/", 403},
      {{{"Origin", "http://evil.example"}}, "/mcp", 401},
  };
  for (const auto& c : cases) {
    Client client(port_);
    const auto res = client.send(http::verb::get, c.target, c.headers);
    EXPECT_EQ(res.result_int(), c.status) << c.target << " " << (c.headers.empty() ? "" : c.headers[0].second);
    if (c.status == 401) {
      // The refusal is bare text, without a content type or a WWW-Authenticate challenge.
      EXPECT_EQ(res.body(), "unauthorized: send Authorization: Bearer <token>");
      EXPECT_EQ(res.body().size(), 48u);
      EXPECT_EQ(res.count(http::field::content_type), 0u);
      EXPECT_EQ(res.count(http::field::www_authenticate), 0u);
    }
    if (c.status == 404) {
      EXPECT_TRUE(res.body().empty());
    }
  }
}

// A server reading its token from the workspace file follows every replacement of it:
// after a regeneration the old token is refused, and without a usable file every one is.
TEST_F(HttpServerTest, TokenFileIsFollowedSoARegeneratedTokenRevokesTheOldOne) {
  const auto workspace = temp_home_.make_dir("workspace");
  const auto file = workspace / vantorel_core::mcp_token::kTokenFile;
  auto first = vantorel_core::mcp_token::load_or_generate(workspace);
  ASSERT_TRUE(first);
  HttpOptions options;
  options.network_threads = 1;
  options.worker_threads = 1;
  // Built by hand because start() passes a fixed token, while this server reads its token from a
  // file.
  server_ = std::make_unique<HttpServer>(vantorel_mcp::testing::make_state(temp_home_),
                                         vantorel_mcp::TokenSource::from_file(file), options);
  ASSERT_TRUE(server_->bind(tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)));
  server_->start();
  port_ = server_->local_endpoint().port();
  // "/" has no route, so the status shows the token check alone: 404 means accepted, 401 refused.
  const auto status_with = [&](const std::string& token) {
    return Client(port_).send(http::verb::get, "/", {{"Authorization", "Bearer " + token}}, "").result_int();
  };

  EXPECT_EQ(status_with(*first), 404u);  // accepted, then not routed
  // The server keeps running while the file is replaced, so the change must take effect on the
  // next request.
  auto second = vantorel_core::mcp_token::regenerate(workspace);
  ASSERT_TRUE(second);
  EXPECT_EQ(status_with(*first), 401u);
  EXPECT_EQ(status_with(*second), 404u);

  vantorel_testing::write_file(file, "  " + *second + "\n");  // surrounding blanks are not part of it
  EXPECT_EQ(status_with(*second), 404u);
  vantorel_testing::write_file(file, " \n");
  EXPECT_EQ(status_with(*second), 401u);
  // A blank file leaves no token to compare with. An empty bearer token must not match that.
  EXPECT_EQ(status_with(""), 401u);
  std::filesystem::remove(file);
  EXPECT_EQ(status_with(*second), 401u);
}

TEST_F(HttpServerTest, RefusedRequestsKeepTheConnectionUsableWhenNoBodyIsPending) {
  start();
  // All three requests share this connection; the last one fails if either refusal closed it.
  Client client(port_);
  EXPECT_EQ(client.send(http::verb::get, "/", {}).result_int(), 401u);
  EXPECT_EQ(client.send(http::verb::get, "/", {{"Authorization", kAuth}}).result_int(), 404u);
  const auto res = client.send(http::verb::post, "/mcp",
                               {{"Authorization", kAuth}, {"Content-Type", "application/json"}}, kInitialize);
  EXPECT_EQ(res.result_int(), 200u);
}

TEST_F(HttpServerTest, SessionLifecycleOverJson) {
  start();
  const auto init = post(kInitialize);
  ASSERT_EQ(init.result_int(), 200u);
  EXPECT_EQ(init[http::field::content_type], "application/json");
  const std::string session(init["Mcp-Session-Id"]);
  ASSERT_EQ(session.size(), 32u);
  // The id consists of 32 lower-case hex digits.
  EXPECT_EQ(session.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(json(init.body())["result"]["protocolVersion"], "2024-11-05");
  EXPECT_EQ(server_->session_count(), 1u);

  // A notification has no id and gets no JSON-RPC response, so the answer is 202 with an empty
  // body.
  const auto initialized = post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})", session);
  EXPECT_EQ(initialized.result_int(), 202u);
  EXPECT_TRUE(initialized.body().empty());

  const auto list = post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})", session);
  ASSERT_EQ(list.result_int(), 200u);
  // This number has to change whenever a tool is added or removed.
  EXPECT_EQ(json(list.body())["result"]["tools"].size(), 21u);

  const auto call = post(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"read_note"}})", session);
  EXPECT_EQ(json(call.body())["error"]["message"], "failed to deserialize parameters: missing field `path`");

  // A second session is independent of the first.
  const std::string other = initialize();
  EXPECT_NE(other, session);
  EXPECT_EQ(server_->session_count(), 2u);

  Client client(port_);
  const auto deleted = client.send(http::verb::delete_, "/mcp", {{"Authorization", kAuth}, {"Mcp-Session-Id", session}});
  EXPECT_EQ(deleted.result_int(), 200u);
  // A deleted session answers 404, while the other one goes on working.
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", session).result_int(), 404u);
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":3,"method":"ping"})", other).result_int(), 200u);
  EXPECT_EQ(server_->session_count(), 1u);
}

TEST_F(HttpServerTest, BodiesUpToTheLimitAreRead) {
  start();  // the default limit, well above the HTTP parser's own default of 1 MiB
  const std::string padding(2 * 1024 * 1024, 'a');
  // The padding is the only parameter, so this also shows that initialize is answered without a
  // protocolVersion.
  const auto res = post(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"pad":")" + padding + R"("}})");
  EXPECT_EQ(res.result_int(), 200u);
  EXPECT_EQ(json(res.body())["result"]["protocolVersion"], "2024-11-05");
}

TEST_F(HttpServerTest, PostAnsweredAsAnEventStreamWhenJsonIsNotAccepted) {
  start();
  const auto res = post(kInitialize, "", "text/event-stream");
  ASSERT_EQ(res.result_int(), 200u);
  EXPECT_EQ(res[http::field::content_type], "text/event-stream");
  const std::string& body = res.body();
  ASSERT_TRUE(body.starts_with("event: message\ndata: ")) << body;
  ASSERT_TRUE(body.ends_with("\n\n"));
  // "event: message\ndata: " is 21 characters long and the closing blank line takes 2 more, hence
  // 23. The two ASSERTs above make sure the body has both parts, since a shorter one would make
  // the subtraction wrap around.
  const auto data = body.substr(21, body.size() - 23);
  EXPECT_EQ(json(data)["result"]["protocolVersion"], "2024-11-05");
}

TEST_F(HttpServerTest, TransportErrors) {
  HttpOptions options;
  // Small enough that the 2048 blanks sent below go over it.
  options.max_body_bytes = 1024;
  start(options);
  const std::string session = initialize();
  // A missing session id is a bad request (400); an id that isn't known is 404.
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})").result_int(), 400u);  // no session
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", "0123").result_int(), 404u);
  const auto malformed = post("{oops", session);
  // Broken JSON is refused at both levels: HTTP status 400, and the JSON-RPC parse error code in
  // the body.
  EXPECT_EQ(malformed.result_int(), 400u);
  EXPECT_EQ(json(malformed.body())["error"]["code"], -32700);
  EXPECT_EQ(post(kInitialize, "", "text/html").result_int(), 406u);
  EXPECT_EQ(post(std::string(2048, ' '), session).result_int(), 413u);
  const Headers json_headers = {{"Authorization", kAuth}, {"Content-Type", "application/json"}, {"Mcp-Session-Id", session}};
  // The same oversized body in chunks. There is no Content-Length to refuse it by, so the limit
  // has to hold while the body is read.
  EXPECT_EQ(Client(port_).send(http::verb::post, "/mcp", json_headers, std::string(2048, ' '), true).result_int(), 413u);
  const auto small_chunked =
      Client(port_).send(http::verb::post, "/mcp", json_headers, R"({"jsonrpc":"2.0","id":5,"method":"ping"})", true);
  // Shows that the refusal above was about size, not about chunking.
  EXPECT_EQ(small_chunked.result_int(), 200u);

  // The wrong content type, method and session are tried on one connection, which has to stay
  // usable after each refusal.
  Client client(port_);
  EXPECT_EQ(client.send(http::verb::post, "/mcp", {{"Authorization", kAuth}, {"Content-Type", "text/plain"}}, "{}")
                .result_int(),
            415u);
  EXPECT_EQ(client.send(http::verb::put, "/mcp", {{"Authorization", kAuth}}).result_int(), 405u);
  EXPECT_EQ(client.send(http::verb::get, "/mcp", {{"Authorization", kAuth}, {"Accept", "text/event-stream"}}).result_int(),
            400u);
  EXPECT_EQ(client.send(http::verb::delete_, "/mcp", {{"Authorization", kAuth}, {"Mcp-Session-Id", "x"}}).result_int(),
            404u);
  // The session survived every refusal.
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":9,"method":"ping"})", session).result_int(), 200u);
}

TEST_F(HttpServerTest, AtTheSessionCapTheLeastRecentlyUsedSessionWithoutAStreamMakesRoom) {
  HttpOptions capped;
  capped.max_sessions = 2;
  start(capped);
  const std::string first = initialize();
  const std::string second = initialize();
  EXPECT_EQ(ping(first), 200u);  // now the second was used longest ago
  // The cap is 2, and the ping just refreshed the first session, so the second one gives way.
  const std::string third = initialize();
  EXPECT_EQ(ping(second), 404u);
  EXPECT_EQ(ping(first), 200u);
  EXPECT_EQ(ping(third), 200u);
  EXPECT_EQ(server_->session_count(), 2u);

  // A session with an open event stream stays, even when it was used longest ago.
  const auto first_stream = open_stream(first);
  // This makes the first session the least recently used. Its open stream protects it, so the
  // fourth session takes the third one's place.
  EXPECT_EQ(ping(third), 200u);
  const std::string fourth = initialize();
  EXPECT_EQ(ping(third), 404u);
  EXPECT_EQ(ping(first), 200u);

  // Only when every session holds a stream is a new one refused.
  const auto fourth_stream = open_stream(fourth);
  // The first and fourth sessions both hold streams now, so nobody can make room. The refusal
  // carries no session id and leaves the two sessions in place.
  const auto refused = post(kInitialize);
  EXPECT_EQ(refused.result_int(), 503u);
  EXPECT_EQ(refused.count("Mcp-Session-Id"), 0u);
  EXPECT_EQ(server_->session_count(), 2u);
}

TEST_F(HttpServerTest, SessionsExpireWhenIdle) {
  HttpOptions instant;
  // With no idle time allowed, the session has expired by the time the next request arrives.
  instant.session_idle_timeout = std::chrono::steady_clock::duration::zero();
  start(instant);
  const std::string session = initialize();
  EXPECT_EQ(post(R"({"jsonrpc":"2.0","id":1,"method":"ping"})", session).result_int(), 404u);
  // An expired session is removed from the table, not just refused.
  EXPECT_EQ(server_->session_count(), 0u);
}

TEST_F(HttpServerTest, ConnectionsThatDoNotSendARequestHeadInTimeAreClosed) {
  HttpOptions options;
  options.header_timeout = std::chrono::milliseconds(200);
  start(options);
  // One connection sends nothing at all, the other stops in the middle of the head. The deadline
  // applies to both.
  for (const char* sent : {"", kPartialHead}) {
    RawConnection connection(port_, sent);
    EXPECT_TRUE(connection.closed_within(std::chrono::seconds(10))) << sent;
  }
  await_connections(0);

  // The deadline is for the head only: a session's event stream outlives it.
  const std::string session = initialize();
  const auto stream = open_stream(session);
  // Twice the header timeout, so a deadline still running on the stream would have fired by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(ping(session), 200u);
  // The stream is the one connection left; those of initialize() and ping() have closed.
  await_connections(1);
}

TEST_F(HttpServerTest, AtTheConnectionCapTheLongestWaitingConnectionMakesRoom) {
  HttpOptions options;
  options.max_connections = 3;
  start(options);
  std::vector<std::unique_ptr<RawConnection>> stalled;
  for (int i = 0; i < 3; ++i) {
    stalled.push_back(std::make_unique<RawConnection>(port_, kPartialHead));
    // Waiting after each connection makes the server take them up in a known order, so stalled[0]
    // is the one that has waited longest.
    await_connections(stalled.size());
  }
  // An authenticated client still gets in; the oldest stalled connection gave way.
  const std::string session = initialize();
  EXPECT_TRUE(stalled[0]->closed_within(std::chrono::seconds(10)));
  // No close arrives within the 100 ms, so one connection made room and the newest stayed.
  EXPECT_FALSE(stalled[2]->closed_within(std::chrono::milliseconds(100)));

  // Connections serving a request are never dropped: with every place taken by an
  // event stream, a new connection is closed at once, unanswered.
  stalled.clear();
  // The stalled connections have to be gone from the server's count before the places are filled
  // with streams.
  await_connections(0);
  std::vector<std::unique_ptr<Client>> streams;
  for (int i = 0; i < 3; ++i) {
    // The first round reuses the session from above; the others open one each.
    const std::string id = i == 0 ? session : initialize();
    await_connections(streams.size());  // the connection of the initialize request has gone
    streams.push_back(open_stream(id));
  }
  RawConnection refused(port_, kPartialHead);
  EXPECT_TRUE(refused.closed_within(std::chrono::seconds(10)));
  // The three streams still hold their places after the refusal.
  EXPECT_EQ(server_->connection_count(), 3u);
}

TEST_F(HttpServerTest, EventStreamLastsUntilTheSessionEnds) {
  HttpOptions options;
  // Short, so that keep-alive traffic can fall within the life of the stream.
  options.keep_alive_interval = std::chrono::milliseconds(20);
  start(options);
  const std::string session = initialize();
  const Headers get_headers = {{"Authorization", kAuth}, {"Accept", "text/event-stream"}, {"Mcp-Session-Id", session}};

  Client stream(port_);
  stream.write_request(http::verb::get, "/mcp", get_headers, "");
  auto& head = stream.read_head();
  ASSERT_EQ(head.get().result_int(), 200u);
  EXPECT_EQ(head.get()[http::field::content_type], "text/event-stream");

  // One stream per session.
  EXPECT_EQ(Client(port_).send(http::verb::get, "/mcp", get_headers).result_int(), 409u);

  const auto deleted =
      Client(port_).send(http::verb::delete_, "/mcp", {{"Authorization", kAuth}, {"Mcp-Session-Id", session}});
  EXPECT_EQ(deleted.result_int(), 200u);
  const std::string body = stream.read_rest();  // returns once the server ends the stream
  // Whatever was sent to keep the stream alive must not look like an event, so no "data:" line may
  // appear.
  EXPECT_EQ(body.find("data:"), std::string::npos);
  // head refers to the client's own parser, so it reflects what read_rest() did. Since that call
  // hides errors, this is the check that the body was properly finished and not cut off.
  EXPECT_TRUE(head.is_done());
}

TEST_F(HttpServerTest, ServeHttpRefusesBadAddressesAndPrintsTheBanner) {
  std::ostringstream banner;
  const auto workspace = temp_home_.make_dir("ws");
  // A bare port and a host name are both refused before anything is printed, as the empty banner
  // below confirms.
  for (const char* address : {"8787", "localhost:8787"}) {
    const auto outcome = serve_http(vantorel_mcp::testing::make_state(temp_home_), address, workspace, banner);
    ASSERT_FALSE(outcome);
    EXPECT_EQ(outcome.error(), std::string("invalid --http address '") + address +
                                   "': invalid socket address syntax (例: 127.0.0.1:8787 / 0.0.0.0:8787)");
  }
  EXPECT_TRUE(banner.str().empty());

  // An address in use fails after the banner.
  start();
  // The port is held by the server just started, so serve_http() fails to bind and returns instead
  // of serving on.
  const std::string address = "127.0.0.1:" + std::to_string(port_);
  const auto outcome = serve_http(vantorel_mcp::testing::make_state(temp_home_), address, workspace, banner);
  ASSERT_FALSE(outcome);
  EXPECT_EQ(outcome.error(), "Address already in use");
  const std::string token_file = (workspace / "mcp_http_token").string();
  EXPECT_EQ(banner.str(), "vantorel mcp: streamable http listening on http://" + address +
                              "/mcp\nvantorel mcp: requests must send 'Authorization: Bearer <token>'\n"
                              "vantorel mcp: token file: " +
                              token_file + " (アプリの 設定 > MCP でも確認できます)\n");
  const auto stored = vantorel_core::mcp_token::load_or_generate(workspace);
  ASSERT_TRUE(stored);
  // The banner names the token file but must not show the token itself.
  EXPECT_EQ(banner.str().find(*stored), std::string::npos);
}

}  // namespace
}  // namespace vantorel_mcp
