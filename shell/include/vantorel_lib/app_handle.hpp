#pragma once

#include <string_view>

// What commands and background tasks need of the running desktop application.
namespace vantorel_lib {

class AppHandle {
 public:
  virtual ~AppHandle() = default;
  // Broadcasts an event by name to every listener of the page; `payload_json` is JSON
  // text ("null" for none). Sending never fails loudly: a page that is gone drops it.
  virtual void emit(std::string_view event, std::string_view payload_json) = 0;
};

}  // namespace vantorel_lib
