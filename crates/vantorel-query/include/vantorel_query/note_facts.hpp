#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantorel_query {

// What a query can test about one note; callers build it from the note store's row.
struct NoteFacts {
  std::string id;  // not tested: lets the caller map kept facts back to its rows
  std::string path;
  std::string title;
  std::vector<std::string> tags;
  std::int64_t created = 0;  // milliseconds since the Unix epoch
  std::int64_t updated = 0;  // milliseconds since the Unix epoch
  std::int32_t words = 0;
  std::int32_t links = 0;  // backlink count

  bool operator==(const NoteFacts&) const = default;
};

}  // namespace vantorel_query
