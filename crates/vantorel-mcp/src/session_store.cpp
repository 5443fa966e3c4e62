// HTTP transport: the sessions by id, each with its conversation and optional event stream
#include "vantorel_mcp/session_store.hpp"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "vantorel_core/digest.hpp"
#include "vantorel_core/platform.hpp"

namespace vantorel_mcp {

// Holds HTTP sessions by id and bounds their number by idle time and by a maximum count. The
// store's mutex guards the slots and each session's own mutex guards its stream flags and wake
// callback. Locks are taken store first, then session, because expiry checks and eviction query
// sessions while the store is locked. Ending a session calls its wake callback, sometimes with the
// store still locked, so that callback must not call back into the store.
bool HttpSession::open_stream(std::function<void()> wake) {
  std::lock_guard lock(mutex_);
  if (stream_open_ || ended_) return false;
  stream_open_ = true;
  wake_ = std::move(wake);
  return true;
}

// Dropping the callback also releases whatever it captured. A new stream may be opened afterwards,
// unless the session has ended.
void HttpSession::close_stream() {
  std::lock_guard lock(mutex_);
  stream_open_ = false;
  wake_ = nullptr;
}

bool HttpSession::stream_open() const {
  std::lock_guard lock(mutex_);
  return stream_open_;
}

// The callback is taken out under the lock but run after its release, so it may call this
// session's own methods without deadlock. The stream still counts as open until close_stream is
// called.
void HttpSession::end() {
  std::function<void()> wake;
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
    wake = std::move(wake_);
    // A moved-from std::function has an unspecified value. Setting it to null makes sure a second
    // end() wakes nobody.
    wake_ = nullptr;
  }
  if (wake) wake();
}

bool HttpSession::ended() const {
  std::lock_guard lock(mutex_);
  return ended_;
}

std::string new_session_id() {
  // Sixteen random bytes become an id of 32 hex characters.
  std::array<std::byte, 16> bytes{};
  vantorel_core::platform::random_bytes(bytes);
  return vantorel_core::digest::to_hex(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

SessionStore::SessionStore(std::size_t max_sessions, Clock::duration idle_timeout)
    : max_sessions_(max_sessions), idle_timeout_(idle_timeout) {}

// The limit is inclusive: a slot idle for exactly idle_timeout_ has expired. An open stream keeps
// a session however long it has been idle.
bool SessionStore::expired(const Slot& slot, Clock::time_point now) const {
  return now - slot.last_used >= idle_timeout_ && !slot.session->stream_open();
}

void SessionStore::sweep_locked(Clock::time_point now) {
  for (auto it = slots_.begin(); it != slots_.end();) {
    if (expired(it->second, now)) {
      it->second.session->end();
      it = slots_.erase(it);
    } else {
      ++it;
    }
  }
}

// Clients that crash or never send DELETE must not lock everyone out until their
// sessions expire: the session used longest ago makes room, unless it holds an open
// event stream (a client that is still connected).
bool SessionStore::evict_least_recently_used_locked() {
  auto victim = slots_.end();
  for (auto it = slots_.begin(); it != slots_.end(); ++it) {
    if (it->second.session->stream_open()) continue;
    if (victim == slots_.end() || it->second.last_used < victim->second.last_used) victim = it;
  }
  if (victim == slots_.end()) return false;
  victim->second.session->end();
  slots_.erase(victim);
  return true;
}

// A full store is first swept of expired sessions, and a live one is evicted only if that freed
// nothing. The result is null when every remaining session holds an open stream, or when
// max_sessions_ is 0.
std::shared_ptr<HttpSession> SessionStore::create(server::VaultMcp server) {
  std::string id = new_session_id();
  auto session = std::make_shared<HttpSession>(id, std::move(server));
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  if (slots_.size() >= max_sessions_) sweep_locked(now);
  if (slots_.size() >= max_sessions_ && !evict_least_recently_used_locked()) return nullptr;
  slots_.emplace(std::move(id), Slot{session, now});
  return session;
}

// A successful lookup counts as use and restarts the idle period. An expired session is ended here
// even if no sweep has run yet, so callers don't get it back.
std::shared_ptr<HttpSession> SessionStore::find(const std::string& id) {
  std::lock_guard lock(mutex_);
  const auto it = slots_.find(id);
  if (it == slots_.end()) return nullptr;
  const auto now = Clock::now();
  if (expired(it->second, now)) {
    it->second.session->end();
    slots_.erase(it);
    return nullptr;
  }
  it->second.last_used = now;
  return it->second.session;
}

bool SessionStore::remove(const std::string& id) {
  std::shared_ptr<HttpSession> session;
  {
    std::lock_guard lock(mutex_);
    const auto it = slots_.find(id);
    if (it == slots_.end()) return false;
    // Taking the pointer out keeps the session alive past the erase, so that end() can run its
    // callback after the store's lock is released.
    session = std::move(it->second.session);
    slots_.erase(it);
  }
  session->end();
  return true;
}

void SessionStore::touch(const std::string& id) {
  std::lock_guard lock(mutex_);
  if (const auto it = slots_.find(id); it != slots_.end()) it->second.last_used = Clock::now();
}

void SessionStore::sweep() {
  std::lock_guard lock(mutex_);
  sweep_locked(Clock::now());
}

std::size_t SessionStore::size() const {
  std::lock_guard lock(mutex_);
  return slots_.size();
}

}  // namespace vantorel_mcp
