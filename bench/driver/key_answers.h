// The answer to each paging key: its bytes against the floor the emulator's screens allow,
// its latency (the key's write to the answer's last byte) and the program's processor time.
#pragma once

#include <fstream>
#include <string>

#include "bench/driver/program_run.h"
#include "bench/driver/report.h"
#include "bench/driver/results.h"

namespace bench {

// Presses every key of the plan on the run, each as often as the plan says, and records
// each answer; every press goes to the log as a line with the answer's bytes.
void measure_keys(ProgramRun& run, const Options& options, std::ofstream& log, RunResult& result);

// The rows of the bytes (on both files of 2000 lines), the latency and the processor time
// per key.
void add_key_rows(const Results& results, const Options& options, Table& table);

}  // namespace bench
