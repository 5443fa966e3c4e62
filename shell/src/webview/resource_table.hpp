#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

// Values the page refers to by id between calls (an update found by a check, the
// bytes a download fetched).
namespace vantorel_lib::webview {

class ResourceTable {
 public:
  std::uint32_t add(std::any value) {
    std::lock_guard lock(mutex_);
    const std::uint32_t id = next_id_++;
    values_.emplace(id, std::move(value));
    return id;
  }
  template <class T>
  std::optional<T> get(std::uint32_t id) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(id);
    if (it == values_.end()) return std::nullopt;
    const T* value = std::any_cast<T>(&it->second);
    return value != nullptr ? std::optional<T>(*value) : std::nullopt;
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::uint32_t, std::any> values_;
  std::uint32_t next_id_ = 1;
};

}  // namespace vantorel_lib::webview
