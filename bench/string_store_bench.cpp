// Costs of the string store: compaction of a full store, and joining while the store is busy.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace {

using console::StringDescriptor;

void set(StringDescriptor& d, std::string_view t) {
  console::assign_string(console::make_string(t), d);
}

// Fills the store with strings of the given length, then frees every other one, starting with
// the first so that the whole used part is walked.
void fill_and_thin(std::vector<StringDescriptor>& strings, std::size_t length) {
  console::start_program();
  const std::string text(length, 'x');
  for (auto& s : strings) set(s, text);
  for (std::size_t i = 0; i < strings.size(); i += 2) console::release_string(strings[i]);
}

void compaction_of_a_full_store(benchmark::State& state) {
  const auto length = static_cast<std::size_t>(state.range(0));
  std::vector<StringDescriptor> strings(console::string_store_size / (length + 2));
  for (auto _ : state) {
    state.PauseTiming();
    fill_and_thin(strings, length);
    state.ResumeTiming();
    console::compact_store();
    benchmark::DoNotOptimize(console::store_figures().free);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          console::string_store_size / 2);
  state.counters["blocks"] = static_cast<double>(strings.size());
}
BENCHMARK(compaction_of_a_full_store)->Arg(1)->Arg(30)->Arg(80)->Arg(1000);

// The store holds many lines, like the viewer's, and each iteration composes a status line
// from temporaries into one variable, so freed blocks pile up and compactions recur. With the
// second argument 1, each iteration also gives one line a new value, so freed blocks lie low in
// the store and compaction walks most of it.
void joining_in_a_busy_store(benchmark::State& state) {
  const auto fullness = static_cast<std::size_t>(state.range(0));  // percent held by lines
  const bool churn_lines = state.range(1) != 0;
  console::start_program();
  const std::size_t line_count = console::string_store_size * fullness / 100 / 62;
  std::vector<StringDescriptor> lines(line_count);
  for (auto& line : lines) set(line, std::string(60, 'l'));
  StringDescriptor name, status;
  set(name, "README.TXT");
  std::int16_t top = 1;
  for (auto _ : state) {
    console::assign_string(console::join(console::join(console::join(" File: ", name), " Line:"),
                                         console::number_text(top)),
                           status);
    if (churn_lines) {
      auto& line = lines[static_cast<std::size_t>(top) % lines.size()];
      console::assign_string(console::join(console::left_string(line, 59), "m"), line);
    }
    top = static_cast<std::int16_t>(top % 2000 + 1);
    benchmark::DoNotOptimize(status.length);
  }
  state.counters["lines"] = static_cast<double>(line_count);
  state.counters["error"] = console::last_error();
}
BENCHMARK(joining_in_a_busy_store)->ArgsProduct({{10, 80, 98}, {0, 1}});

}  // namespace

BENCHMARK_MAIN();
