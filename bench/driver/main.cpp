// Side-by-side benchmark of the viewer against the pager on the same machine, in the same run:
// start-up, the bytes and latency of the answer to each paging key (the bytes on a file of lines
// up to 60 characters and on one of lines up to 14), idle processor time and wake-ups, peak
// resident memory; the bytes of each answer against the floor computed from the emulator's
// screens; and the box demo's frames (write calls, cells written twice). Usage: options.h.
//
// Times are medians over every press in every round; the programs run in turn (viewer, pager,
// viewer, pager, ...) so drift hits both alike (rounds.h). Each measure is a file of its own
// that takes its figures from a run and adds its rows to the table: startup, key_answers,
// idle, memory; the demo is apart.
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "bench/driver/demo.h"
#include "bench/driver/idle.h"
#include "bench/driver/key_answers.h"
#include "bench/driver/memory.h"
#include "bench/driver/options.h"
#include "bench/driver/report.h"
#include "bench/driver/rounds.h"
#include "bench/driver/startup.h"
#include "bench/paging/paged_program.h"
#include "bench/paging/text_files.h"

namespace {

using namespace bench;

// Before the rounds: the viewer itself shows that every line of the long file was stored.
void check_long_file(const Options& options, const TextFile& file) {
  std::string problem;
  try {
    problem = check_file_with_viewer(options, file);
  } catch (const std::exception& error) {
    problem = error.what();
  }
  if (!problem.empty()) {
    std::printf("check of %s with the viewer FAILED: %s\n", file.name.c_str(), problem.c_str());
  } else {
    std::printf("check: the viewer stores and shows all %zu lines of %s\n", file.lines.size(),
                file.name.c_str());
  }
}

void print_comparison(const Options& options, const Results& results) {
  Table table;
  add_key_rows(results, options, table);
  add_startup_rows(results, table);
  add_idle_rows(results, options, table);
  add_memory_rows(results, table);
  std::printf(
      "\n%zu + %zu runs of each on %d x %d, TERM=xterm-256color, C.UTF-8; "
      "answers end after %d ms of quiet\n\n",
      results.ours.size(), results.ours_short.size(), columns, rows, options.key_quiet_ms);
  print_table(table);
}

void print_demo(const Options& options) {
  std::printf("\nboxdemo: one cycle and the next cycle's repaint\n");
  DemoReport demo;
  try {
    demo = run_demo(options);
  } catch (const std::exception& error) {
    demo.failure = error.what();
  }
  print_demo_report(demo);
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Options> options = parse_options(argc, argv);
  if (!options) return 2;
  const BenchFiles files = write_bench_files(options->work);
  std::printf("%s\n", describe_files(files).c_str());
  std::ofstream log(options->work + "/samples.txt");
  check_long_file(*options, files.long_lines);

  std::vector<std::string> failures;
  const Results results = run_rounds(*options, files, log, failures);
  for (const std::string& failure : failures) std::printf("problem: %s\n", failure.c_str());
  print_comparison(*options, results);
  print_demo(*options);
  std::printf("\nevery press: %s/samples.txt\n", options->work.c_str());
  return 0;
}
