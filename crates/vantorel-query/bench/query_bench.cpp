// Query::parse + apply over the facts of a 10,000-note vault (target: 5 ms on one core).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "vantorel_query/query.hpp"

namespace {

// Times parsing a query and applying it to 10,000 generated notes. The notes depend only on the
// loop index, so runs filter the same data, and both benchmarks share one loop and differ only in
// their query text.
std::vector<vantorel_query::NoteFacts> vault_facts() {
  static const char* const kFolders[] = {"Projects", "Journal", "Archive/2023", "Reading notes", "Inbox"};
  static const char* const kTags[] = {"work", "idea", "budget", "plan", "reading", "日記"};
  std::vector<vantorel_query::NoteFacts> facts;
  facts.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    vantorel_query::NoteFacts note;
    note.id = "01HV" + std::to_string(100000 + i);
    note.title = (i % 7 == 0 ? "Budget review " : "Meeting notes ") + std::to_string(i);
    note.path = std::string(kFolders[i % 5]) + "/" + note.title + ".md";
    note.tags = {kTags[i % 6], kTags[(i / 6) % 6]};
    // Notes are one hour apart, about 416 days in total. The product passes 32 bits (9999 *
    // 3600000), hence the cast before multiplying.
    note.created = 1700000000000 + static_cast<std::int64_t>(i) * 3600000;
    note.updated = note.created + static_cast<std::int64_t>(i % 97) * 86400000;
    note.words = 50 + i % 2000;
    note.links = i % 13;
    facts.push_back(std::move(note));
  }
  return facts;
}

void run(benchmark::State& state, const char* text) {
  const auto facts = vault_facts();
  for (auto _ : state) {
    // The timed part moves the list into apply, so each iteration needs its own copy, made while
    // the clock is stopped.
    state.PauseTiming();
    auto input = facts;
    state.ResumeTiming();
    auto query = vantorel_query::Query::parse(text);
    auto kept = query->apply(std::move(input));
    benchmark::DoNotOptimize(kept);
  }
}

void BM_FiltersSortLimit(benchmark::State& state) {
  run(state, "tag:work folder:Projects updated>=2024-03-01 sort:-updated limit:20 budget");
}
// Titles with "Budget review" match only through the "Reading notes" folder: note 28 stays, note 0
// drops.
void BM_FreeTextOverEveryNote(benchmark::State& state) { run(state, "notes sort:title"); }

}  // namespace

BENCHMARK(BM_FiltersSortLimit)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreeTextOverEveryNote)->Unit(benchmark::kMillisecond);
