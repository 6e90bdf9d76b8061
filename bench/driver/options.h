// The benchmark driver's command line:
//
//   bench_driver --read build/bin/read --boxdemo build/bin/boxdemo [--rounds 5]
//                [--idle-seconds 5] [--work DIR] [--pager less] [--key-quiet-ms 20]
//                [--startup-quiet-ms 100] [--keys Down:20,Up:5,PgDn:10,PgUp:3,End:1,Home:1]
//                [--pin]   (the driver on one processor, the programs on another)
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace bench {

// A paging key and how many times it is pressed in each run.
struct KeyStep {
  std::string name;  // Down, Up, PgDn, PgUp, End or Home
  int presses;
};

struct Options {
  std::string read_program, boxdemo_program, pager = "less";
  std::string work = "bench-work";  // made if missing; the files, the log and $HOME go there
  int rounds = 5;
  int idle_seconds = 5;
  int key_quiet_ms = 20;       // the quiet window that ends an answer
  int startup_quiet_ms = 100;  // the quiet window that ends the start-up
  int program_cpu = -1;        // with --pin: the processor of the programs (the driver's + 1)
  std::vector<KeyStep> key_plan = {{"Down", 20}, {"Up", 5},  {"PgDn", 10},
                                   {"PgUp", 3},  {"End", 1}, {"Home", 1}};
};

// Reads the command line, makes the work directory and gives every path absolute. With
// --pin, the driver is moved to its processor here. On a mistake, says what it is and how
// the driver is called on standard error and gives nothing.
std::optional<Options> parse_options(int argc, char** argv);

}  // namespace bench
