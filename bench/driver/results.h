// What the rounds measured: a record of each run of a program on a file, each measure filling
// its own fields, and the runs of the viewer and of the pager on each file in round order.
#pragma once

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace bench {

// One press of a key (key_answers.h).
struct KeySample {
  double bytes = 0, latency_us = 0, floor = 0;
  double cpu_us = NAN;  // the program's processor time for the answer
};

struct RunResult {
  bool ok = false;  // the run reached its end; only such runs count
  std::string failure;
  // The start-up (startup.h).
  double startup_ms = 0, startup_bytes = 0, startup_settled_bytes = 0;
  double first_byte_ms = NAN;  // start to the first byte of output
  // Every press of each key, by the key's name (key_answers.h).
  std::map<std::string, std::vector<KeySample>> keys;
  // The idle program (idle.h).
  double idle_cpu_percent = 0, idle_cpu_ticks = 0, idle_wakeups_per_second = 0,
         idle_output_bytes = 0;
  double first_quiet_wakeups_per_second = 0;  // over the first quiet seconds, before the idle
  double reference_cpu_percent = 0;           // a bare 50 ms poll loop over the same seconds
  // Memory (memory.h).
  double peak_kb = 0;
};

// The runs of one program on one file, in round order.
using Runs = std::vector<RunResult>;

// Ours: the viewer; theirs: the pager. On 2000 lines of up to 60 characters (keys, idle,
// memory), 2000 of up to 14 (keys) and 24 lines (start-up and memory only).
struct Results {
  Runs ours, theirs;
  Runs ours_narrow, theirs_narrow;
  Runs ours_short, theirs_short;
};

// The median over the runs of one figure of each run.
double per_run(const Runs& runs, double RunResult::*field);

// The ratio ours / theirs of a figure in each round (round i pairs the i-th runs), as the
// spread "rounds lowest-highest": how far a verdict is from the noise; "" without a ratio.
std::string round_spread(const Runs& ours, const Runs& theirs,
                         const std::function<double(const RunResult&)>& figure);

}  // namespace bench
