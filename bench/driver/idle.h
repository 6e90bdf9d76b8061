// The idle program after the keys: its wake-ups over the first quiet seconds and over the
// idle seconds after them, its processor time over the latter, and beside it what a bare
// process waking 20 times a second costs on this machine over the same seconds.
#pragma once

#include <fstream>

#include "bench/driver/program_run.h"
#include "bench/driver/report.h"
#include "bench/driver/results.h"

namespace bench {

// The seconds after the last key that are measured apart, before the idle seconds.
constexpr int first_quiet_seconds = 3;

// Waits for the last answer to end, then measures the idle run; the figures go to the log.
void measure_idle(ProgramRun& run, const Options& options, std::ofstream& log, RunResult& result);

// The rows of the idle processor time, the reference and the wake-ups.
void add_idle_rows(const Results& results, const Options& options, Table& table);

}  // namespace bench
