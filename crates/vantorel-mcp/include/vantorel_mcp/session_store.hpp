#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "vantorel_mcp/mcp_session.hpp"
#include "vantorel_mcp/server.hpp"

namespace vantorel_mcp {

// One streamable-HTTP session: its protocol conversation and its optional open
// server-to-client event stream.
class HttpSession {
 public:
  HttpSession(std::string id, server::VaultMcp server) : id_(id), protocol_(std::move(server), std::move(id)) {}

  const std::string& id() const { return id_; }
  McpSession& protocol() { return protocol_; }

  // Claims the session's one event stream; false when one is already open or the
  // session has ended. `wake` is called (from any thread) when the session ends.
  bool open_stream(std::function<void()> wake);
  void close_stream();
  bool stream_open() const;
  // Ends the session: an open event stream is woken and finishes.
  void end();
  bool ended() const;

 private:
  std::string id_;
  McpSession protocol_;
  mutable std::mutex mutex_;
  bool stream_open_ = false;
  bool ended_ = false;
  std::function<void()> wake_;
};

// The live sessions of the HTTP server, keyed by their Mcp-Session-Id. Capped in
// number: at the cap, the least recently used session without an open event stream
// is closed to make room. A session unused for longer than the idle timeout (and
// without an open event stream) is dropped.
class SessionStore {
 public:
  using Clock = std::chrono::steady_clock;

  SessionStore(std::size_t max_sessions, Clock::duration idle_timeout);

  // A new session with a fresh random id; none when the cap is reached and every
  // session holds an open event stream.
  std::shared_ptr<HttpSession> create(server::VaultMcp server);
  // The live session with this id (and marks it used); none when unknown or expired.
  std::shared_ptr<HttpSession> find(const std::string& id);
  // Ends and removes a session; false when unknown.
  bool remove(const std::string& id);
  // Marks a session used (an open event stream keeps its session alive).
  void touch(const std::string& id);
  // Drops every expired session.
  void sweep();
  std::size_t size() const;

 private:
  struct Slot {
    std::shared_ptr<HttpSession> session;
    Clock::time_point last_used;
  };
  bool expired(const Slot& slot, Clock::time_point now) const;
  void sweep_locked(Clock::time_point now);
  bool evict_least_recently_used_locked();

  std::size_t max_sessions_;
  Clock::duration idle_timeout_;
  mutable std::mutex mutex_;
  std::map<std::string, Slot, std::less<>> slots_;
};

// 32 lower-case hexadecimal characters from 16 bytes of the system's random source.
std::string new_session_id();

}  // namespace vantorel_mcp
