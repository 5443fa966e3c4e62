// Round-trip cost of a cheap tools/call through each transport: 10,000 sequential
// calls over the stdio transport (through real pipes), and 10,000 calls over HTTP
// from 8 concurrent keep-alive clients. Reports calls per second and p50/p99 latency.
#include <benchmark/benchmark.h>
#include <ext/stdio_filebuf.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <istream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "pipe_lines.hpp"
#include "vantorel_core/db.hpp"
#include "vantorel_mcp/http_server.hpp"
#include "vantorel_mcp/stdio_transport.hpp"
#include "vantorel_testing/temp_home.hpp"

namespace {

using pipe_lines::LineReader;
using pipe_lines::write_all;

using Clock = std::chrono::steady_clock;
// Both benchmarks make this many calls. The HTTP one divides it among its clients, 10,000 / 8 =
// 1,250 each, so keep it a multiple of kHttpClients or the division drops the remainder.
constexpr int kCalls = 10'000;
constexpr int kHttpClients = 8;
// Uses id 0, which the tool calls leave free by counting from 1. It has no line end: the stdio
// benchmark appends one, while HTTP posts the text as a body.
constexpr const char* kInitialize =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25",)"
    R"("capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";

std::string tool_call(int id) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"list_tags","arguments":{}}})";
}

// Gives the state neither an embedding model nor a vector index, since list_tags is the only tool
// called. The schema must be migrated before the pool is moved into the state.
std::shared_ptr<vantorel_mcp::server::VaultMcpState> make_state(const vantorel_testing::TempHome& home) {
  auto pool = vantorel_core::db::open_pool(home.make_dir("workspace"));
  if (!pool || !vantorel_core::db::migrate(*pool)) std::abort();
  return std::make_shared<vantorel_mcp::server::VaultMcpState>(std::nullopt, std::nullopt, home.make_dir("vault"),
                                                               std::move(*pool));
}

// Sorts the caller's vector in place and picks percentiles by index: with 10,000 samples, p50 is
// element 5,000 and p99 element 9,900. The vector must not be empty.
void report(benchmark::State& state, std::vector<double>& latencies_us, double seconds) {
  std::sort(latencies_us.begin(), latencies_us.end());
  state.counters["calls_per_s"] = static_cast<double>(latencies_us.size()) / seconds;
  state.counters["p50_us"] = latencies_us[latencies_us.size() / 2];
  state.counters["p99_us"] = latencies_us[latencies_us.size() * 99 / 100];
}


void BM_StdioToolCalls(benchmark::State& state) {
  vantorel_testing::TempHome home;
  auto mcp_state = make_state(home);
  for (auto _ : state) {
    int to_server[2];
    int from_server[2];
    if (::pipe(to_server) != 0 || ::pipe(from_server) != 0) std::abort();
    std::thread server([&] {
      // Each stdio_filebuf owns its descriptor and closes it on destruction, so the benchmark
      // closes only the two pipe ends it uses itself.
      __gnu_cxx::stdio_filebuf<char> in_buf(to_server[0], std::ios::in);
      __gnu_cxx::stdio_filebuf<char> out_buf(from_server[1], std::ios::out);
      std::istream in(&in_buf);
      std::ostream out(&out_buf);
      (void)vantorel_mcp::serve_stdio(vantorel_mcp::server::VaultMcp(mcp_state), in, out);
    });
    LineReader reader(from_server[0]);
    std::string line;
    write_all(to_server[1], std::string(kInitialize) + "\n");
    // Takes the handshake reply off the pipe; otherwise the first timed call would read it as its
    // own answer.
    reader.next(line);

    std::vector<double> latencies;
    latencies.reserve(kCalls);
    const auto start = Clock::now();
    for (int i = 1; i <= kCalls; ++i) {
      const auto sent = Clock::now();
      write_all(to_server[1], tool_call(i) + "\n");
      if (!reader.next(line)) std::abort();
      latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    ::close(to_server[1]);
    // The server thread borrows this iteration's locals, so it must end before they go. Closing
    // the write end first gives it the end of input that this join relies on.
    server.join();
    ::close(from_server[0]);
    report(state, latencies, seconds);
  }
}
BENCHMARK(BM_StdioToolCalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_HttpToolCalls(benchmark::State& state) {
  namespace net = boost::asio;
  namespace http = boost::beast::http;
  vantorel_testing::TempHome home;
  const std::string token(64, 'a');
  vantorel_mcp::HttpServer server(make_state(home), token);
  // Port 0 lets the system pick a free port, so the real one can be read only after binding.
  if (!server.bind(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), 0))) std::abort();
  server.start();
  const auto port = server.local_endpoint().port();

  for (auto _ : state) {
    // Sized before the threads start and never resized, so each client fills its own element
    // without a lock.
    std::vector<std::vector<double>> per_client(kHttpClients);
    // Connecting and the handshakes fall inside this total, unlike in the stdio benchmark, but not
    // inside the per-call latencies.
    const auto start = Clock::now();
    std::vector<std::thread> clients;
    for (int c = 0; c < kHttpClients; ++c) {
      clients.emplace_back([&, c] {
        net::io_context ioc;
        net::ip::tcp::socket socket(ioc);
        socket.connect(net::ip::tcp::endpoint(net::ip::make_address("127.0.0.1"), port));
        // Lives as long as the connection, because a read may leave bytes beyond one response that
        // the next read needs.
        boost::beast::flat_buffer buffer;
        auto post = [&](const std::string& body, const std::string& session) {
          http::request<http::string_body> req{http::verb::post, "/mcp", 11};
          req.set(http::field::host, "127.0.0.1");
          req.set(http::field::authorization, "Bearer " + token);
          req.set(http::field::content_type, "application/json");
          req.set(http::field::accept, "application/json, text/event-stream");
          if (!session.empty()) req.set("Mcp-Session-Id", session);
          req.body() = body;
          // Derives Content-Length from the body, so it has to follow the body's assignment.
          req.prepare_payload();
          http::write(socket, req);
          http::response<http::string_body> res;
          http::read(socket, buffer, res);
          return res;
        };
        // Copies the header value into a string, as the response holding it is destroyed at the
        // end of this statement.
        const std::string session(post(kInitialize, "")["Mcp-Session-Id"]);
        auto& latencies = per_client[c];
        latencies.reserve(kCalls / kHttpClients);
        for (int i = 1; i <= kCalls / kHttpClients; ++i) {
          const auto sent = Clock::now();
          post(tool_call(i), session);
          latencies.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
        }
      });
    }
    for (auto& client : clients) client.join();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (auto& latencies : per_client) all.insert(all.end(), latencies.begin(), latencies.end());
    report(state, all, seconds);
  }
}
BENCHMARK(BM_HttpToolCalls)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
