// Side-by-side benchmark of the viewer against the pager on the same machine, in the same run:
// start-up, the bytes and latency of the answer to each paging key (the bytes on a file of lines
// up to 60 characters and on one of lines up to 14), idle processor time and
// wake-ups, peak resident memory; the bytes of each answer against the floor computed from the
// emulator's screens; and the box demo's frames (write calls, cells written twice).
//
//   bench_driver --read build/bin/read --boxdemo build/bin/boxdemo [--rounds 5]
//                [--idle-seconds 5] [--work DIR] [--pager less] [--key-quiet-ms 20]
//                [--startup-quiet-ms 100] [--keys Down:20,Up:5,PgDn:10,PgUp:3,End:1,Home:1]
//                [--pin]   (the driver on one processor, the programs on another)
//
// Times come from CLOCK_MONOTONIC and are medians over every press in every round; the
// programs run in turn (viewer, pager, viewer, pager, ...) so drift hits both alike.
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "bench/driver/cell_floor.h"
#include "bench/driver/cursor_keys.h"
#include "bench/driver/pty_process.h"
#include "bench/driver/text_files.h"
#include "bench/driver/write_tracker.h"
#include "tests/e2e/harness.h"

namespace {

using bench::Chunk;
using bench::CursorKeyMode;
using bench::Grid;
using bench::key_bytes;
using bench::PtyProcess;

constexpr int rows = 25, columns = 80;
constexpr std::int64_t ms = 1'000'000;
constexpr int first_quiet_seconds = 3;  // after the last key, before the idle is measured

struct Options {
  std::string read_program, boxdemo_program, pager = "less", work = "bench-work";
  int rounds = 5;
  int idle_seconds = 5;
  int key_quiet_ms = 20;       // the quiet window that ends an answer
  int startup_quiet_ms = 100;  // the quiet window that ends the start-up
  int program_cpu = -1;        // with --pin: the processor of the programs (the driver's + 1)
};

std::string rtrim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// --------------------------------------------------------------------------------------
// The keys, as an xterm sends them in normal or application cursor-key mode.

struct KeyStep {
  std::string name;
  int presses;
};
std::vector<KeyStep> key_plan = {{"Down", 20}, {"Up", 5},  {"PgDn", 10},
                                 {"PgUp", 3},  {"End", 1}, {"Home", 1}};

// Reads a plan such as "PgDn:10,Home:1"; false when a step is not NAME:COUNT of a known key.
bool parse_plan(const std::string& text, std::vector<KeyStep>& plan) {
  plan.clear();
  std::stringstream steps(text);
  std::string step;
  while (std::getline(steps, step, ',')) {
    const std::size_t colon = step.find(':');
    if (colon == std::string::npos) return false;
    const std::string name = step.substr(0, colon);
    const int count = std::atoi(step.c_str() + colon + 1);
    if (count < 1) return false;
    if (name != "Down" && name != "Up" && name != "PgDn" && name != "PgUp" && name != "End" &&
        name != "Home")
      return false;
    plan.push_back(KeyStep{name, count});
  }
  return !plan.empty();
}

// --------------------------------------------------------------------------------------
// The programs compared.

struct Program {
  std::string name;
  std::vector<std::string> argv_before_file;
  std::string quit_key;
  int first_window_row;  // the screen row that shows line 1 at the start
  std::function<bool(const e2e::Screen&)> status_shown;
};

std::vector<std::string> child_environment(const Options& options) {
  return {"PATH=/usr/local/bin:/usr/bin:/bin",
          "HOME=" + options.work + "/home",  // empty: no personal settings of any program
          "TERM=xterm-256color",
          "LANG=C.UTF-8",
          "LC_ALL=C.UTF-8",
          "LESSHISTFILE=-"};
}

// The frame is complete when the window shows the file's first lines and the status is there.
bool frame_complete(const e2e::Screen& screen, const Program& program,
                    const std::vector<std::string>& lines) {
  const int window = 24;
  for (int i = 0; i < window; ++i) {
    const std::string expected =
        i < static_cast<int>(lines.size()) ? rtrim(lines[static_cast<std::size_t>(i)]) : "";
    if (rtrim(screen.row_text(program.first_window_row + i)) != expected) return false;
  }
  return program.status_shown(screen);
}

struct KeySample {
  double bytes = 0, latency_us = 0, floor = 0;
  double cpu_us = NAN;  // the program's processor time for the answer
};

struct RunResult {
  bool ok = false;
  std::string failure;
  double startup_ms = 0, startup_bytes = 0, startup_settled_bytes = 0;
  double first_byte_ms = NAN;  // start to the first byte of output
  std::map<std::string, std::vector<KeySample>> keys;
  double idle_cpu_percent = 0, idle_cpu_ticks = 0, idle_wakeups_per_second = 0,
         idle_output_bytes = 0;
  double first_quiet_wakeups_per_second = 0;  // over the first quiet seconds, before the idle
  double reference_cpu_percent = 0;           // a bare 50 ms poll loop over the same seconds
  double peak_kb = 0;
};

// Output bytes for the log: printable ASCII as it is, ESC as \e, the rest as \xNN.
std::string escaped(const std::string& bytes) {
  std::string text;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == 0x1b) {
      text += "\\e";
    } else if (byte >= 0x20 && byte < 0x7f && byte != '\\') {
      text += c;
    } else {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", byte);
      text += code;
    }
  }
  return text;
}

std::string describe_screen(const e2e::Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) text += "  |" + screen.row_text(row) + "|\n";
  return text;
}

// One run of a program on a file: start-up, the key plan (when keys), idle, peak memory, quit.
RunResult run_once(const Options& options, const Program& program, const std::string& file,
                   const std::vector<std::string>& lines, bool keys, std::ofstream& log) {
  RunResult result;
  e2e::PtySpawn launch;
  launch.argv = program.argv_before_file;
  launch.argv.push_back(file);
  launch.environment = child_environment(options);
  launch.working_directory = options.work;
  launch.rows = rows;
  launch.columns = columns;
  launch.cpu = options.program_cpu;
  PtyProcess process(launch);

  std::vector<Chunk> chunks;
  process.collect(chunks, options.startup_quiet_ms * ms, 10'000 * ms, true);
  e2e::Screen screen(rows, columns);
  CursorKeyMode mode;
  std::optional<std::size_t> complete_at;
  double bytes = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    screen.feed(chunks[i].bytes);
    mode.follow(chunks[i].bytes);
    bytes += static_cast<double>(chunks[i].bytes.size());
    if (!complete_at && frame_complete(screen, program, lines)) {
      complete_at = i;
      result.startup_ms = static_cast<double>(chunks[i].time_ns - process.start_ns()) / ms;
      result.startup_bytes = bytes;
    }
  }
  result.startup_settled_bytes = bytes;
  if (!chunks.empty())
    result.first_byte_ms = static_cast<double>(chunks.front().time_ns - process.start_ns()) / ms;
  if (!complete_at) {
    result.failure = program.name + ": no complete first frame on " + file + "; the screen:\n" +
                     describe_screen(screen);
    return result;
  }

  if (keys) {
    for (const KeyStep& step : key_plan) {
      for (int press = 0; press < step.presses; ++press) {
        const Grid before(screen);
        std::vector<Chunk> answer;
        const bench::ProcessUsage usage_before = process.usage();
        const std::int64_t sent = process.type(key_bytes(step.name, mode.application));
        process.collect(answer, options.key_quiet_ms * ms, 1'000 * ms, true);
        const bench::ProcessUsage usage_after = process.usage();
        KeySample sample;
        if (usage_before.valid && usage_after.valid)
          sample.cpu_us = static_cast<double>(usage_after.cpu_ns - usage_before.cpu_ns) / 1000;
        for (const Chunk& chunk : answer) {
          screen.feed(chunk.bytes);
          mode.follow(chunk.bytes);
          sample.bytes += static_cast<double>(chunk.bytes.size());
        }
        sample.latency_us =
            answer.empty() ? NAN : static_cast<double>(answer.back().time_ns - sent) / 1000;
        const bench::Floor floor = bench::floor_bytes(before, Grid(screen));
        sample.floor = static_cast<double>(floor.bytes);
        log << program.name << " " << step.name << " " << press + 1 << " bytes " << sample.bytes
            << " reads " << answer.size() << " latency_us " << sample.latency_us << " cpu_us "
            << sample.cpu_us << " floor " << floor.bytes << " changed_cells " << floor.changed_cells
            << " scroll " << floor.scroll_rows << " output ";
        for (const Chunk& chunk : answer) log << escaped(chunk.bytes) << "|";
        log << "\n";
        result.keys[step.name].push_back(sample);
      }
    }
    if (options.idle_seconds > 0) {
      std::vector<Chunk> idle;
      process.collect(idle, 50 * ms, 1'000 * ms, false);  // let every answer end first
      idle.clear();
      // The first quiet seconds, apart: a program may wake more often just after a key.
      const bench::ProcessUsage quiet_first = process.usage();
      const std::int64_t quiet_start = bench::now_ns();
      process.collect(idle, first_quiet_seconds * 1000 * ms, first_quiet_seconds * 1000 * ms,
                      false);
      const bench::ProcessUsage quiet_last = process.usage();
      if (quiet_first.valid && quiet_last.valid) {
        result.first_quiet_wakeups_per_second =
            static_cast<double>(quiet_last.context_switches - quiet_first.context_switches) /
            (static_cast<double>(bench::now_ns() - quiet_start) / (1000.0 * ms));
      }
      // Beside it, a process that does nothing but wake 20 times a second: the machine's own
      // price of such wake-ups, measured over the same seconds.
      const bench::WakeReference reference(50);
      const bench::ProcessUsage first = process.usage();
      const bench::ProcessUsage reference_first = bench::usage_of(reference.pid());
      const std::int64_t start = bench::now_ns();
      process.collect(idle, options.idle_seconds * 1000 * ms, options.idle_seconds * 1000 * ms,
                      false);
      const bench::ProcessUsage last = process.usage();
      const bench::ProcessUsage reference_last = bench::usage_of(reference.pid());
      const double seconds = static_cast<double>(bench::now_ns() - start) / (1000.0 * ms);
      for (const Chunk& chunk : idle) {
        screen.feed(chunk.bytes);
        result.idle_output_bytes += static_cast<double>(chunk.bytes.size());
      }
      if (first.valid && last.valid) {
        result.idle_cpu_percent =
            static_cast<double>(last.cpu_ns - first.cpu_ns) / (seconds * 1000.0 * ms) * 100.0;
        result.idle_cpu_ticks = static_cast<double>(last.cpu_ticks - first.cpu_ticks);
        result.idle_wakeups_per_second =
            static_cast<double>(last.context_switches - first.context_switches) / seconds;
      }
      result.reference_cpu_percent =
          static_cast<double>(reference_last.cpu_ns - reference_first.cpu_ns) /
          (seconds * 1000.0 * ms) * 100.0;
      log << program.name << " idle " << seconds << " s: cpu_ns " << last.cpu_ns - first.cpu_ns
          << " ticks " << last.cpu_ticks - first.cpu_ticks << " switches "
          << last.context_switches - first.context_switches << " output bytes "
          << result.idle_output_bytes << "\n";
    }
  }
  const bench::ProcessUsage usage = process.usage();
  result.peak_kb = static_cast<double>(usage.peak_resident_kb);
  process.type(program.quit_key);
  std::vector<Chunk> rest;
  if (!process.wait_for_exit(rest, 5'000 * ms)) {
    result.failure = program.name + " did not end on its quit key";
  }
  result.ok = true;
  return result;
}

// --------------------------------------------------------------------------------------
// Checks on the files with the viewer itself.

// The viewer shows the last line of the file below the End position: every line was stored.
std::string check_file_with_viewer(const Options& options, const std::string& file,
                                   const std::vector<std::string>& lines) {
  e2e::PtySpawn launch;
  launch.argv = {options.read_program, file};
  launch.environment = child_environment(options);
  launch.working_directory = options.work;
  PtyProcess process(launch);
  std::vector<Chunk> chunks;
  e2e::Screen screen(rows, columns);
  CursorKeyMode mode;
  auto pump = [&](std::int64_t quiet) {
    chunks.clear();
    process.collect(chunks, quiet, 5'000 * ms, false);
    for (const Chunk& chunk : chunks) {
      screen.feed(chunk.bytes);
      mode.follow(chunk.bytes);
    }
  };
  pump(2 * options.startup_quiet_ms * ms);
  process.type(key_bytes("End", mode.application));
  pump(options.startup_quiet_ms * ms);
  process.type(key_bytes("Down", mode.application));
  pump(options.startup_quiet_ms * ms);
  const int count = static_cast<int>(lines.size());
  std::string problem;
  const std::string last = rtrim(lines.back());
  if (rtrim(screen.row_text(25)) != last) {
    problem = "after End and Down, row 25 does not show line " + std::to_string(count) + " (\"" +
              last + "\"): the file may not fit the string store; the screen:\n" +
              describe_screen(screen);
  }
  for (int row = 2; problem.empty() && row <= 24; ++row) {
    const std::string expected = rtrim(lines[static_cast<std::size_t>(count - 25 + row - 1)]);
    if (rtrim(screen.row_text(row)) != expected) {
      problem = "after End and Down, row " + std::to_string(row) + " is not line " +
                std::to_string(count - 25 + row - 1) + "; the screen:\n" + describe_screen(screen);
    }
  }
  process.type("\x1b");
  std::vector<Chunk> rest;
  process.wait_for_exit(rest, 5'000 * ms);
  return problem;
}

// --------------------------------------------------------------------------------------
// The box demo: one cycle and the next cycle's repaint, each answer one burst.

struct BurstReport {
  std::string what;
  std::string output;  // every byte of the answer
  int answers = 1;     // answers summed in this row (the echoes of one line)
  double bytes = 0;
  int writes = -1;           // write calls, when traced
  int most_writes = -1;      // the most write calls in one of the answers summed
  bench::BurstWrites cells;  // summed over the frames (write calls) of the answers
};

struct DemoReport {
  bool ok = false;
  bool traced = false;
  std::string failure;
  std::vector<BurstReport> bursts;
};

std::string find_in_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  std::string directory;
  while (std::getline(directories, directory, ':')) {
    const std::string candidate = (directory.empty() ? "." : directory) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// The sizes of the write calls between the reads that took input from the terminal, from an
// strace log: element 0 before the first such read, element n after the n-th. The terminal
// is the descriptor of the first write.
std::vector<std::vector<long>> writes_between_reads(const std::string& log_path) {
  std::ifstream log(log_path);
  std::vector<std::vector<long>> writes(1);
  std::string line;
  long terminal = -1;
  while (std::getline(log, line)) {
    const std::size_t equals = line.rfind(" = ");
    if (equals == std::string::npos) continue;
    const long result = std::strtol(line.c_str() + equals + 3, nullptr, 10);
    std::size_t call = line.find("write(");
    if (call == std::string::npos) call = line.find("writev(");
    const bool is_write = call != std::string::npos;
    if (!is_write) call = line.find("read(");
    if (call == std::string::npos || result <= 0) continue;
    const long fd = std::strtol(line.c_str() + line.find('(', call) + 1, nullptr, 10);
    if (is_write && terminal < 0) terminal = fd;
    if (fd != terminal) continue;
    if (is_write) writes.back().push_back(result);
    if (!is_write) writes.emplace_back();
  }
  return writes;
}

DemoReport run_demo(const Options& options) {
  DemoReport report;
  const std::string strace = find_in_path("strace");
  const std::string trace_log = options.work + "/boxdemo.strace";
  e2e::PtySpawn launch;
  if (!strace.empty()) {
    launch.argv = {strace, "-f",          "-qq", "-e",      "trace=read,write,writev",
                   "-e",   "signal=none", "-o",  trace_log, options.boxdemo_program};
    report.traced = true;
  } else {
    launch.argv = {options.boxdemo_program};
  }
  launch.environment = child_environment(options);
  launch.working_directory = options.work;
  PtyProcess process(launch);
  e2e::Screen screen(rows, columns);
  std::vector<BurstReport> answers;

  auto answer = [&](const std::string& what, const std::string& keys) {
    if (!keys.empty()) process.type(keys);
    std::vector<Chunk> chunks;
    process.collect(chunks, 150 * ms, 5'000 * ms, true);
    BurstReport entry;
    entry.what = what;
    for (const Chunk& chunk : chunks) {
      screen.feed(chunk.bytes);
      entry.output += chunk.bytes;
    }
    entry.bytes = static_cast<double>(entry.output.size());
    answers.push_back(entry);
  };
  auto expect = [&](int row, const std::string& text, const std::string& after) {
    if (report.failure.empty() && screen.row_text(row).find(text) == std::string::npos)
      report.failure = "boxdemo: no \"" + text + "\" on row " + std::to_string(row) + " after " +
                       after + "; the screen:\n" + describe_screen(screen);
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
  process.type("\x1b");
  std::vector<Chunk> rest;
  if (!process.wait_for_exit(rest, 5'000 * ms) && report.failure.empty())
    report.failure = "boxdemo did not end on Esc";

  // Each answer's output, cut at the write calls when traced (answer i follows the i-th read
  // of input), each piece one frame for the tracker.
  std::vector<std::vector<long>> writes;
  if (report.traced) writes = writes_between_reads(trace_log);
  bench::WriteTracker tracker(rows, columns);
  for (std::size_t i = 0; i < answers.size(); ++i) {
    BurstReport& entry = answers[i];
    std::vector<long> frames;
    long traced_bytes = 0;
    if (i < writes.size()) {
      frames = writes[i];
      for (long size : frames) traced_bytes += size;
    }
    if (traced_bytes != static_cast<long>(entry.output.size())) {
      frames.assign(1, static_cast<long>(entry.output.size()));  // the trace does not match
      entry.writes = -1;
    } else {
      entry.writes = static_cast<int>(frames.size());
    }
    entry.most_writes = entry.writes;
    std::size_t at = 0;
    for (long size : frames) {
      tracker.begin_burst();
      tracker.feed(std::string_view(entry.output).substr(at, static_cast<std::size_t>(size)));
      at += static_cast<std::size_t>(size);
      const bench::BurstWrites& frame = tracker.burst();
      entry.cells.glyphs += frame.glyphs;
      entry.cells.erased += frame.erased;
      entry.cells.glyph_over_glyph += frame.glyph_over_glyph;
      entry.cells.erase_over_glyph += frame.erase_over_glyph;
      entry.cells.glyph_over_erase += frame.glyph_over_erase;
      entry.cells.erase_over_erase += frame.erase_over_erase;
      entry.cells.unknown_sequences += frame.unknown_sequences;
    }
    // Echoes of one line make one row.
    if (!report.bursts.empty() && report.bursts.back().what == entry.what) {
      BurstReport& row = report.bursts.back();
      ++row.answers;
      row.bytes += entry.bytes;
      row.writes = row.writes < 0 || entry.writes < 0 ? -1 : row.writes + entry.writes;
      row.most_writes = std::max(row.most_writes, entry.most_writes);
      row.cells.glyphs += entry.cells.glyphs;
      row.cells.erased += entry.cells.erased;
      row.cells.glyph_over_glyph += entry.cells.glyph_over_glyph;
      row.cells.erase_over_glyph += entry.cells.erase_over_glyph;
      row.cells.glyph_over_erase += entry.cells.glyph_over_erase;
      row.cells.erase_over_erase += entry.cells.erase_over_erase;
      row.cells.unknown_sequences += entry.cells.unknown_sequences;
    } else {
      entry.output.clear();
      report.bursts.push_back(entry);
    }
  }
  report.ok = report.failure.empty();
  return report;
}

// --------------------------------------------------------------------------------------
// The table.

struct Row {
  std::string figure, unit;
  double ours = NAN, theirs = NAN;
  std::string target;   // text
  std::string verdict;  // met / MISSED / -
  std::string note;
  Row(std::string figure_, std::string unit_, double ours_, double theirs_,
      std::string target_ = "", std::string verdict_ = "-")
      : figure(std::move(figure_)),
        unit(std::move(unit_)),
        ours(ours_),
        theirs(theirs_),
        target(std::move(target_)),
        verdict(std::move(verdict_)) {}
};

std::string number(double value, int decimals) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string verdict(bool met) {
  return met ? "met" : "MISSED";
}

void print_table(const std::vector<Row>& table) {
  std::printf("%-40s %9s %9s %9s  %-29s %-7s %s\n", "figure (median)", "read", "less", "read/less",
              "target", "", "");
  std::printf("%s\n", std::string(120, '-').c_str());
  for (const Row& row : table) {
    const double ratio = row.ours / row.theirs;
    const int decimals = row.unit == "us" || row.unit == "B" || row.unit == "KB" ? 0
                         : row.unit == "ms"                                      ? 2
                                                                                 : 3;
    std::printf("%-40s %9s %9s %9s  %-29s %-7s %s\n", (row.figure + " [" + row.unit + "]").c_str(),
                number(row.ours, decimals).c_str(), number(row.theirs, decimals).c_str(),
                std::isfinite(ratio) ? number(ratio, 2).c_str() : "-", row.target.c_str(),
                row.verdict.c_str(), row.note.c_str());
  }
}

int usage_error(const char* message) {
  std::fprintf(stderr, "bench_driver: %s\n", message);
  std::fprintf(stderr,
               "usage: bench_driver --read PROGRAM --boxdemo PROGRAM [--rounds N] "
               "[--idle-seconds N] [--work DIR] [--pager PROGRAM] [--key-quiet-ms N] "
               "[--startup-quiet-ms N] [--keys Down:20,Up:5,...] [--pin]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--read") {
      options.read_program = value();
    } else if (arg == "--boxdemo") {
      options.boxdemo_program = value();
    } else if (arg == "--pager") {
      options.pager = value();
    } else if (arg == "--work") {
      options.work = value();
    } else if (arg == "--rounds") {
      options.rounds = std::atoi(value().c_str());
    } else if (arg == "--key-quiet-ms") {
      options.key_quiet_ms = std::atoi(value().c_str());
    } else if (arg == "--startup-quiet-ms") {
      options.startup_quiet_ms = std::atoi(value().c_str());
    } else if (arg == "--pin") {
      // The driver on one processor, the programs on the next: no migrations in a timing.
      cpu_set_t allowed;
      if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) >= 2) {
        int first = -1, second = -1;
        for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu) {
          if (!CPU_ISSET(cpu, &allowed)) continue;
          (first < 0 ? first : second) = cpu;
        }
        cpu_set_t only;
        CPU_ZERO(&only);
        CPU_SET(first, &only);
        if (sched_setaffinity(0, sizeof only, &only) == 0) options.program_cpu = second;
      }
    } else if (arg == "--keys") {
      if (!parse_plan(value(), key_plan)) return usage_error("--keys takes NAME:COUNT,...");
    } else if (arg == "--idle-seconds") {
      options.idle_seconds = std::atoi(value().c_str());
    } else {
      return usage_error(("unknown argument " + arg).c_str());
    }
  }
  if (options.read_program.empty() || options.boxdemo_program.empty())
    return usage_error("the viewer and the demo must be given");
  if (options.rounds < 1) return usage_error("at least one round");
  char resolved[4096];
  for (std::string* path : {&options.read_program, &options.boxdemo_program}) {
    if (realpath(path->c_str(), resolved) != nullptr) *path = resolved;
  }
  mkdir(options.work.c_str(), 0755);
  if (realpath(options.work.c_str(), resolved) == nullptr)
    return usage_error("cannot make the work directory");
  options.work = resolved;
  mkdir((options.work + "/home").c_str(), 0755);

  // The files: 2000 lines that fit the string store with room for a frame, 2000 lines of at
  // most 14 characters, and 24 lines.
  const std::vector<std::string> long_lines = bench::make_lines(2000, 1989);
  const std::vector<std::string> narrow_lines = bench::make_short_lines(2000, 1989);
  const std::vector<std::string> short_lines = bench::make_lines(24, 24);
  const std::string long_file = "lines2000.txt", narrow_file = "narrow2000.txt",
                    short_file = "lines24.txt";
  bench::write_cr_lf_file(options.work + "/" + long_file, long_lines);
  bench::write_cr_lf_file(options.work + "/" + narrow_file, narrow_lines);
  bench::write_cr_lf_file(options.work + "/" + short_file, short_lines);
  long file_bytes = 0;
  for (const std::string& line : long_lines) file_bytes += static_cast<long>(line.size()) + 2;
  std::printf(
      "files: %s (%zu lines, %ld bytes, %ld bytes in the string store), %s (%zu lines "
      "of 0-14 characters), %s (%zu lines)\n",
      long_file.c_str(), long_lines.size(), file_bytes, bench::store_bytes(long_lines),
      narrow_file.c_str(), narrow_lines.size(), short_file.c_str(), short_lines.size());

  const Program viewer{"read", {options.read_program}, "\x1b", 2, [](const e2e::Screen& s) {
                         const std::string status = s.row_text(1);
                         return status.rfind(" Line:", 0) == 0 &&
                                status.find("PgUp PgDn Home End") != std::string::npos;
                       }};
  const Program pager{"less", {options.pager}, "q", 1, [](const e2e::Screen& s) {
                        return !rtrim(s.row_text(25)).empty();
                      }};

  std::ofstream log(options.work + "/samples.txt");
  std::string viewer_problem;
  try {
    viewer_problem = check_file_with_viewer(options, long_file, long_lines);
  } catch (const std::exception& error) {
    viewer_problem = error.what();
  }
  if (!viewer_problem.empty()) {
    std::printf("check of %s with the viewer FAILED: %s\n", long_file.c_str(),
                viewer_problem.c_str());
  } else {
    std::printf("check: the viewer stores and shows all %zu lines of %s\n", long_lines.size(),
                long_file.c_str());
  }

  std::vector<RunResult> ours, theirs, ours_short, theirs_short, ours_narrow, theirs_narrow;
  std::vector<std::string> failures;
  // The narrow file only for the keys' bytes: no idle time of its own.
  Options without_idle = options;
  without_idle.idle_seconds = 0;
  for (int round = 1; round <= options.rounds; ++round) {
    std::printf("round %d of %d\n", round, options.rounds);
    std::fflush(stdout);
    for (const Program* program : {&viewer, &pager}) {
      for (int shape = 0; shape < 3; ++shape) {
        RunResult result;
        try {
          result = shape == 0 ? run_once(options, *program, long_file, long_lines, true, log)
                   : shape == 1
                       ? run_once(without_idle, *program, narrow_file, narrow_lines, true, log)
                       : run_once(options, *program, short_file, short_lines, false, log);
        } catch (const std::exception& error) {
          result.failure = program->name + ": " + error.what();
        }
        if (!result.failure.empty() && failures.size() < 4) failures.push_back(result.failure);
        if (!result.ok) continue;
        const bool is_viewer = program == &viewer;
        auto& into = shape == 0   ? (is_viewer ? ours : theirs)
                     : shape == 1 ? (is_viewer ? ours_narrow : theirs_narrow)
                                  : (is_viewer ? ours_short : theirs_short);
        into.push_back(result);
      }
    }
  }
  for (const std::string& failure : failures) std::printf("problem: %s\n", failure.c_str());

  auto pooled = [](const std::vector<RunResult>& runs, const std::string& key,
                   double KeySample::*field) {
    std::vector<double> values;
    for (const RunResult& run : runs) {
      const auto found = run.keys.find(key);
      if (found == run.keys.end()) continue;
      for (const KeySample& sample : found->second) {
        if (!std::isnan(sample.*field)) values.push_back(sample.*field);
      }
    }
    return median(values);
  };
  auto per_run = [](const std::vector<RunResult>& runs, double RunResult::*field) {
    std::vector<double> values;
    for (const RunResult& run : runs) values.push_back(run.*field);
    return median(values);
  };

  // The ratio ours / theirs of each round's medians (round i pairs the i-th runs), as the
  // spread "lowest-highest": how far the verdict is from the noise.
  auto round_spread = [](const std::vector<RunResult>& a, const std::vector<RunResult>& b,
                         const std::function<double(const RunResult&)>& figure) {
    double low = INFINITY, high = -INFINITY;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
      const double ratio = figure(a[i]) / figure(b[i]);
      if (!std::isfinite(ratio)) continue;
      low = std::min(low, ratio);
      high = std::max(high, ratio);
    }
    if (!std::isfinite(low)) return std::string();
    return "rounds " + number(low, 2) + "-" + number(high, 2);
  };
  auto key_median = [](const RunResult& run, const std::string& key, double KeySample::*field) {
    std::vector<double> values;
    const auto found = run.keys.find(key);
    if (found != run.keys.end()) {
      for (const KeySample& sample : found->second) values.push_back(sample.*field);
    }
    return median(values);
  };

  std::vector<Row> table;
  // The bytes of each key on both files: lines of 0-60 characters, then of 0-14.
  for (const bool narrow : {false, true}) {
    const std::vector<RunResult>& our_runs = narrow ? ours_narrow : ours;
    const std::vector<RunResult>& their_runs = narrow ? theirs_narrow : theirs;
    for (const KeyStep& step : key_plan) {
      Row row{"bytes per " + step.name + (narrow ? ", lines 0-14" : ", lines 0-60"), "B",
              pooled(our_runs, step.name, &KeySample::bytes),
              pooled(their_runs, step.name, &KeySample::bytes)};
      const double floor = pooled(our_runs, step.name, &KeySample::floor);
      const double their_floor = pooled(their_runs, step.name, &KeySample::floor);
      const bool line_key = step.name == "Down" || step.name == "Up";
      const bool under_pager = row.ours <= row.theirs;
      const bool near_floor = row.ours <= 1.2 * floor;
      row.target = line_key ? "<= 1.0 x less, <= 1.2 x floor" : "<= 1.0 x less";
      row.verdict = std::isnan(row.ours) ? "-" : verdict(under_pager && (!line_key || near_floor));
      row.note = "floor " + number(floor, 0) + " (read/floor " + number(row.ours / floor, 2) +
                 "; less floor " + number(their_floor, 0) + ")";
      table.push_back(row);
    }
  }
  for (const KeyStep& step : key_plan) {
    Row row{"latency per " + step.name, "us", pooled(ours, step.name, &KeySample::latency_us),
            pooled(theirs, step.name, &KeySample::latency_us)};
    row.target = "<= 1.0 x less";
    row.verdict = std::isnan(row.ours) ? "-" : verdict(row.ours <= row.theirs);
    row.note = round_spread(ours, theirs, [&](const RunResult& run) {
      return key_median(run, step.name, &KeySample::latency_us);
    });
    table.push_back(row);
  }
  for (const KeyStep& step : key_plan) {
    Row row{"processor time per " + step.name, "us", pooled(ours, step.name, &KeySample::cpu_us),
            pooled(theirs, step.name, &KeySample::cpu_us), "(for information)"};
    table.push_back(row);
  }
  {
    Row row{"start-up to first frame, 2000 l.", "ms", per_run(ours, &RunResult::startup_ms),
            per_run(theirs, &RunResult::startup_ms), "<= 1.0 x less"};
    row.verdict = std::isnan(row.ours) ? "-" : verdict(row.ours <= row.theirs);
    row.note = round_spread(ours, theirs, [](const RunResult& run) { return run.startup_ms; });
    table.push_back(row);
    Row first{"start-up to first byte, 2000 l.", "ms", per_run(ours, &RunResult::first_byte_ms),
              per_run(theirs, &RunResult::first_byte_ms), "(for information)"};
    table.push_back(first);
    Row bytes{"start-up bytes, 2000 lines",
              "B",
              per_run(ours, &RunResult::startup_bytes),
              per_run(theirs, &RunResult::startup_bytes),
              "(for information)",
              "-"};
    table.push_back(bytes);
    Row small{"start-up to first frame, 24 l.", "ms", per_run(ours_short, &RunResult::startup_ms),
              per_run(theirs_short, &RunResult::startup_ms), "<= 1.0 x less"};
    small.verdict = std::isnan(small.ours) ? "-" : verdict(small.ours <= small.theirs);
    small.note =
        round_spread(ours_short, theirs_short, [](const RunResult& run) { return run.startup_ms; });
    table.push_back(small);
    Row small_first{"start-up to first byte, 24 l.", "ms",
                    per_run(ours_short, &RunResult::first_byte_ms),
                    per_run(theirs_short, &RunResult::first_byte_ms), "(for information)"};
    table.push_back(small_first);
    Row small_bytes{"start-up bytes, 24 lines",
                    "B",
                    per_run(ours_short, &RunResult::startup_bytes),
                    per_run(theirs_short, &RunResult::startup_bytes),
                    "(for information)",
                    "-"};
    table.push_back(small_bytes);
  }
  {
    Row cpu{"idle processor time", "% core", per_run(ours, &RunResult::idle_cpu_percent),
            per_run(theirs, &RunResult::idle_cpu_percent), "<= 0.1 % of one core"};
    cpu.verdict = std::isnan(cpu.ours) ? "-" : verdict(cpu.ours <= 0.1);
    cpu.note = "utime+stime ticks over " + std::to_string(options.idle_seconds) +
               " s: " + number(per_run(ours, &RunResult::idle_cpu_ticks), 0) + " vs " +
               number(per_run(theirs, &RunResult::idle_cpu_ticks), 0);
    table.push_back(cpu);
    Row reference{"  reference: 20 wake-ups a second", "% core",
                  per_run(ours, &RunResult::reference_cpu_percent),
                  per_run(theirs, &RunResult::reference_cpu_percent), "(for information)"};
    reference.note = "20 wake-ups a second and no work, beside each program";
    table.push_back(reference);
    Row first_wake{"idle wake-ups, first " + std::to_string(first_quiet_seconds) + " quiet s",
                   "1/s", per_run(ours, &RunResult::first_quiet_wakeups_per_second),
                   per_run(theirs, &RunResult::first_quiet_wakeups_per_second),
                   "(for information)"};
    table.push_back(first_wake);
    Row wake{"idle wake-ups after them", "1/s", per_run(ours, &RunResult::idle_wakeups_per_second),
             per_run(theirs, &RunResult::idle_wakeups_per_second), "<= 1 a second"};
    wake.verdict = std::isnan(wake.ours) ? "-" : verdict(wake.ours <= 1.0);
    wake.note = "over " + std::to_string(options.idle_seconds) + " s, from " +
                std::to_string(first_quiet_seconds) + " s after the last key";
    table.push_back(wake);
    Row peak{"peak resident memory, 2000 l.", "KB", per_run(ours, &RunResult::peak_kb),
             per_run(theirs, &RunResult::peak_kb), "<= 1.0 x less"};
    peak.verdict = std::isnan(peak.ours) ? "-" : verdict(peak.ours <= peak.theirs);
    peak.note = round_spread(ours, theirs, [](const RunResult& run) { return run.peak_kb; });
    table.push_back(peak);
    Row small_peak{"peak resident memory, 24 l.", "KB", per_run(ours_short, &RunResult::peak_kb),
                   per_run(theirs_short, &RunResult::peak_kb), "<= 1.0 x less"};
    small_peak.verdict =
        std::isnan(small_peak.ours) ? "-" : verdict(small_peak.ours <= small_peak.theirs);
    table.push_back(small_peak);
  }
  std::printf(
      "\n%zu + %zu runs of each on %d x %d, TERM=xterm-256color, C.UTF-8; "
      "answers end after %d ms of quiet\n\n",
      ours.size(), ours_short.size(), columns, rows, options.key_quiet_ms);
  print_table(table);

  // The demo.
  std::printf("\nboxdemo: one cycle and the next cycle's repaint\n");
  DemoReport demo;
  try {
    demo = run_demo(options);
  } catch (const std::exception& error) {
    demo.failure = error.what();
  }
  if (!demo.failure.empty()) std::printf("problem: %s\n", demo.failure.c_str());
  int most_writes = 0, repaint_writes = -1;
  std::int64_t twice = 0, clobbered = 0, repaint_twice = -1;
  std::printf("  %-44s %7s %7s %7s %7s %7s %8s\n", "answer", "bytes", "writes", "glyphs", "erased",
              "twice", "clobber");
  for (const BurstReport& entry : demo.bursts) {
    const std::int64_t clobber = entry.cells.glyph_over_glyph + entry.cells.erase_over_glyph;
    const std::string what =
        entry.answers > 1 ? entry.what + " (x" + std::to_string(entry.answers) + ")" : entry.what;
    std::printf("  %-44s %7.0f %7s %7lld %7lld %7lld %8lld\n", what.c_str(), entry.bytes,
                entry.writes < 0 ? "-" : std::to_string(entry.writes).c_str(),
                static_cast<long long>(entry.cells.glyphs),
                static_cast<long long>(entry.cells.erased),
                static_cast<long long>(entry.cells.twice()), static_cast<long long>(clobber));
    most_writes = std::max(most_writes, entry.most_writes);
    twice += entry.cells.twice();
    clobbered += clobber;
    if (entry.what.rfind("y:", 0) == 0) {
      repaint_writes = entry.writes;
      repaint_twice = entry.cells.twice();
    }
  }
  std::printf(
      "  (twice: cells written twice within one write call, by a glyph or an erase; "
      "clobber: of those, a painted cell painted or erased again)\n");
  if (!demo.bursts.empty()) {
    std::printf("  the cycle's repaint in one write: %s\n",
                repaint_writes < 0 ? "- (no strace: write calls not counted)"
                : repaint_writes == 1
                    ? "met"
                    : ("MISSED (" + std::to_string(repaint_writes) + " writes)").c_str());
    std::printf("  no cell written twice in the cycle's repaint: %s\n",
                repaint_twice == 0
                    ? "met"
                    : ("MISSED (" + std::to_string(repaint_twice) + " cells)").c_str());
    std::printf(
        "  every answer in one write: %s\n",
        !demo.traced ? "- (no strace)"
        : most_writes == 1
            ? "met"
            : ("MISSED (up to " + std::to_string(most_writes) + " writes in one answer)").c_str());
    std::printf("  no cell written twice in any frame: %s\n",
                twice == 0 ? "met"
                           : ("MISSED (" + std::to_string(twice) + " cells, of which " +
                              std::to_string(clobbered) + " clobbered)")
                                 .c_str());
  }
  std::printf("\nevery press: %s/samples.txt\n", options.work.c_str());
  return 0;
}
