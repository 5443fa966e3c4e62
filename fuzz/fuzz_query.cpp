// Fuzzes the search box's query language: parsing, then applying the query to a few
// notes and splitting off its free text.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel_query/query.hpp"

namespace {

std::vector<vantorel_query::NoteFacts> sample_notes() {
  return {
      {"1", "Projects/Plan.md", "Plan", {"work", "work/urgent"}, 1'700'000'000'000, 1'710'000'000'000, 120, 3},
      {"2", "Journal/2024-03-01.md", "2024-03-01", {}, 0, -1, 0, 0},
      {"3", "café/Ünïcode.md", "Ünïcode", {"ß"}, INT64_MIN, INT64_MAX, INT32_MAX, INT32_MIN},
  };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto query = vantorel_query::Query::parse(text);
  if (!query) return 0;
  (void)query->apply(sample_notes());
  (void)std::move(*query).partition_text();
  return 0;
}
