/*
 * Drives the box demo on a pseudo-terminal through a fixed series of keys and reports what each
 * answer cost. The output is gathered first, one answer for each key, while strace, if found, logs
 * the reads and writes. After the demo has been told to end, the log is split at the reads, and
 * answer i is matched to group i by position alone. Each answer is then cut into frames at its
 * write calls, counted on one shared tracker and merged with a neighbour of the same name. A write
 * count of -1 stands for unknown throughout.
 */
#include "bench/driver/demo.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "bench/driver/program_run.h"
#include "bench/paging/paged_program.h"
#include "bench/paging/screen_text.h"
#include "support/emulator_screen.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

// The sizes of the write calls between the reads that took input from the terminal, from an
// strace log: element 0 before the first such read, element n after the n-th. The terminal
// is the descriptor of the first write.
std::vector<std::vector<long>> writes_between_reads(const std::string& log_path) {
  // For example, a log of write(1) = 100, write(1) = 20, read(1) = 1, write(1) = 1 gives {100, 20}
  // and {1}. There is one element from the start, so back() is valid even with an empty log.
  std::ifstream log(log_path);
  std::vector<std::vector<long>> writes(1);
  std::string line;
  long terminal = -1;
  while (std::getline(log, line)) {
    // The last " = " is taken because the data quoted in the call may hold one too.
    const std::size_t equals = line.rfind(" = ");
    if (equals == std::string::npos) continue;
    const long result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
    std::size_t call = line.find("write(");
    if (call == std::string::npos) call = line.find("writev(");
    const bool is_write = call != std::string::npos;
    if (!is_write) call = line.find("read(");
    // Failed calls (-1) and end of file (0) moved no bytes; counting such a read would shift every
    // later group by one.
    if (call == std::string::npos || result <= 0) continue;
    const long fd = std::strtol(line.c_str() + line.find('(', call) + 1, nullptr, 10);
    if (is_write && terminal < 0) terminal = fd;
    // Until the first write, terminal is -1 and no read matches, so files read during start-up
    // open no group.
    if (fd != terminal) continue;
    if (is_write) writes.back().push_back(result);
    if (!is_write) writes.emplace_back();
  }
  return writes;
}

// The demo under strace when there is one, else on its own.
std::vector<std::string> demo_argv(const Options& options, const std::string& trace_log) {
  const std::string strace = support::find_program("strace");
  // A result without a slash is taken to mean that strace was not found.
  if (strace.find('/') == std::string::npos) return {options.boxdemo_program};
  // The filter keeps the log to the calls that writes_between_reads looks for, and run_demo tells
  // a traced run by the first element differing from the demo's own path.
  return {strace, "-f",          "-qq", "-e",      "trace=read,write,writev",
          "-e",   "signal=none", "-o",  trace_log, options.boxdemo_program};
}

// Takes the demo through one cycle and the next cycle's repaint; gives each answer's output.
std::vector<BurstReport> answers_of_the_cycle(support::PtyChild& demo, std::string& failure) {
  // The keys go in one at a time, each as one byte, so that one answer can stand for one read in
  // the trace. Here that makes 33 answers: the start at 0, 14 echoes, Enter at 15, x at 16, y at
  // 17, 14 echoes again and Enter at 32.
  support::EmulatorScreen screen(rows, columns);
  std::vector<BurstReport> answers;
  auto answer = [&](const std::string& what, const std::string& keys) {
    // The start has no keys and so no read before it, which fits element 0 of the trace.
    if (!keys.empty()) demo.type(keys, 10s);
    BurstReport entry;
    entry.what = what;
    for (const support::OutputChunk& chunk : collect(demo, 150ms, 5s, true).chunks) {
      screen.feed(chunk.bytes);
      // The bytes are kept whole and in order, since count_frames cuts them by the traced sizes.
      entry.output += chunk.bytes;
    }
    entry.bytes = static_cast<double>(entry.output.size());
    answers.push_back(entry);
  };
  auto expect = [&](int row, const std::string& text, const std::string& after) {
    // Only the first failure is kept; the steps after it still run, so the number and order of
    // answers stay the same.
    if (failure.empty() && screen.row_text(row).find(text) == std::string::npos)
      failure = "boxdemo: no \"" + text + "\" on row " + std::to_string(row) + " after " + after +
                "; the screen:\n" + describe_screen(screen);
  };
  const std::string numbers = "5,15,40,1,14,4";
  answer("start: pattern 1 and the entry lines", "");
  expect(1, "Enter box Size", "the start");
  for (char digit : numbers) answer("echo of a typed character", std::string(1, digit));
  answer("Enter: the box and its shadow", "\r");
  answer("a key: the question", "x");
  expect(12, "PRESS 'Y'", "the box");
  answer("y: the next cycle's repaint (pattern 2)", "y");
  expect(1, "Enter box Size", "y");
  for (char digit : numbers) answer("echo of a typed character", std::string(1, digit));
  answer("Enter: the box and its shadow", "\r");
  return answers;
}

// Cuts the answer's output at its write calls (all of it one frame when the trace does not
// match) and counts each frame's cells on the tracker.
void count_frames(BurstReport& entry, const std::vector<long>* traced, WriteTracker& tracker) {
  // With 120 bytes of output, traced sizes {100, 20} give two frames; with 121 bytes the sum does
  // not fit, so there is one frame of 121 and writes is -1.
  std::vector<long> frames;
  long traced_bytes = 0;
  if (traced != nullptr) {
    frames = *traced;
    for (long size : frames) traced_bytes += size;
  }
  if (traced_bytes != static_cast<long>(entry.output.size())) {
    frames.assign(1, static_cast<long>(entry.output.size()));
    entry.writes = -1;
  } else {
    entry.writes = static_cast<int>(frames.size());
  }
  entry.most_writes = entry.writes;
  std::size_t at = 0;
  for (long size : frames) {
    // Each frame is a burst of its own, so a cell written in two separate write calls is not
    // counted as written twice.
    tracker.begin_burst();
    tracker.feed(std::string_view(entry.output).substr(at, static_cast<std::size_t>(size)));
    at += static_cast<std::size_t>(size);
    entry.cells += tracker.burst();
  }
}

// Adds the answer to the report: the echoes of one line make one row.
void add_to_report(BurstReport& entry, std::vector<BurstReport>& bursts) {
  // Only neighbours merge: the two lines of echoes have y between them and stay separate rows,
  // which makes 7 rows from the 33 answers. The output is dropped here, so count_frames must have
  // run on the entry before.
  if (bursts.empty() || bursts.back().what != entry.what) {
    entry.output.clear();
    bursts.push_back(entry);
    return;
  }
  BurstReport& row = bursts.back();
  ++row.answers;
  row.bytes += entry.bytes;
  // One unknown count makes the sum unknown, while the maximum below still takes in the answers
  // that were counted.
  row.writes = row.writes < 0 || entry.writes < 0 ? -1 : row.writes + entry.writes;
  row.most_writes = std::max(row.most_writes, entry.most_writes);
  row.cells += entry.cells;
}

std::string met_or_missed(bool met, const std::string& missed) {
  return met ? "met" : "MISSED (" + missed + ")";
}

}  // namespace

DemoReport run_demo(const Options& options) {
  DemoReport report;
  const std::string trace_log = options.work + "/boxdemo.strace";
  const std::vector<std::string> argv = demo_argv(options, trace_log);
  report.traced = argv.front() != options.boxdemo_program;
  support::PtyChild demo(spawn_for(options, argv));
  std::vector<BurstReport> answers = answers_of_the_cycle(demo, report.failure);
  // Esc is sent after the last answer has been collected, so its read and whatever follows add a
  // group at the end and disturb no earlier match.
  demo.type("\x1b", 10s);
  if (!wait_for_exit(demo, 5s) && report.failure.empty())
    report.failure = "boxdemo did not end on Esc";

  // Answer i follows the i-th read of input in the trace.
  std::vector<std::vector<long>> writes;
  // The log is read only after the wait for the exit, when the demo should have made its last
  // calls.
  if (report.traced) writes = writes_between_reads(trace_log);
  WriteTracker tracker(rows, columns);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    // An answer beyond the end of the trace gets a null pointer and is counted as a single frame.
    count_frames(answers[i], i < writes.size() ? &writes[i] : nullptr, tracker);
    add_to_report(answers[i], report.bursts);
  }
  return report;
}

void print_demo_report(const DemoReport& demo) {
  if (!demo.failure.empty()) std::printf("problem: %s\n", demo.failure.c_str());
  // The repaint's figures start at -1, which means that no count is known yet.
  int most_writes = 0, repaint_writes = -1;
  std::int64_t twice = 0, clobbered = 0, repaint_twice = -1;
  std::printf("  %-44s %7s %7s %7s %7s %7s %8s\n", "answer", "bytes", "writes", "glyphs", "erased",
              "twice", "clobber");
  for (const BurstReport& entry : demo.bursts) {
    const std::string what =
        entry.answers > 1 ? entry.what + " (x" + std::to_string(entry.answers) + ")" : entry.what;
    std::printf("  %-44s %7.0f %7s %7lld %7lld %7lld %8lld\n", what.c_str(), entry.bytes,
                entry.writes < 0 ? "-" : std::to_string(entry.writes).c_str(),
                static_cast<long long>(entry.cells.glyphs),
                static_cast<long long>(entry.cells.erased),
                static_cast<long long>(entry.cells.twice()),
                static_cast<long long>(entry.cells.clobbered()));
    most_writes = std::max(most_writes, entry.most_writes);
    twice += entry.cells.twice();
    clobbered += entry.cells.clobbered();
    // This tests for the prefix "y:", so the label given to that step in answers_of_the_cycle must
    // keep it.
    if (entry.what.rfind("y:", 0) == 0) {
      repaint_writes = entry.writes;
      repaint_twice = entry.cells.twice();
    }
  }
  std::printf(
      "  (twice: cells written twice within one write call, by a glyph or an erase; "
      "clobber: of those, a painted cell painted or erased again)\n");
  if (demo.bursts.empty()) return;
  std::printf(
      "  the cycle's repaint in one write: %s\n",
      repaint_writes < 0
          ? "- (no strace: write calls not counted)"
          : met_or_missed(repaint_writes == 1, std::to_string(repaint_writes) + " writes").c_str());
  std::printf("  no cell written twice in the cycle's repaint: %s\n",
              met_or_missed(repaint_twice == 0, std::to_string(repaint_twice) + " cells").c_str());
  std::printf("  every answer in one write: %s\n",
              !demo.traced
                  ? "- (no strace)"
                  : met_or_missed(most_writes == 1,
                                  "up to " + std::to_string(most_writes) + " writes in one answer")
                        .c_str());
  std::printf("  no cell written twice in any frame: %s\n",
              met_or_missed(twice == 0, std::to_string(twice) + " cells, of which " +
                                            std::to_string(clobbered) + " clobbered")
                  .c_str());
}

}  // namespace bench
