// The box demo: one cycle and the next cycle's repaint, each answer to a key one burst of
// output. Each answer's bytes, its write calls (counted by strace when there is one) and,
// frame by frame, the cells it wrote twice.
#pragma once

#include <string>
#include <vector>

#include "bench/driver/options.h"
#include "bench/driver/write_tracker.h"

namespace bench {

// One row of the demo's report: an answer, or the answers summed of a repeated step.
struct BurstReport {
  std::string what;
  std::string output;  // every byte of the answer
  int answers = 1;     // answers summed in this row (the echoes of one line)
  double bytes = 0;
  int writes = -1;       // write calls, when traced
  int most_writes = -1;  // the most write calls in one of the answers summed
  BurstWrites cells;     // summed over the frames (write calls) of the answers
};

struct DemoReport {
  bool traced = false;
  std::string failure;
  std::vector<BurstReport> bursts;
};

// Runs the demo through its steps. Throws std::runtime_error when it cannot start.
DemoReport run_demo(const Options& options);

// The demo's table and whether each answer came in one write with no cell written twice.
void print_demo_report(const DemoReport& demo);

}  // namespace bench
