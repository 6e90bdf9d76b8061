// The start-up: the time from the fork to the first complete frame and to the first byte,
// and the bytes until the frame and until the start-up output ends.
#pragma once

#include <string>
#include <vector>

#include "bench/driver/program_run.h"
#include "bench/driver/report.h"
#include "bench/driver/results.h"

namespace bench {

// Reads the start-up output of the run (until startup_quiet_ms of quiet) onto its screen and
// records it; false, with the failure named in the result, when no complete frame came.
bool measure_startup(ProgramRun& run, const Options& options, const std::string& file,
                     const std::vector<std::string>& lines, RunResult& result);

// The rows of the start-up on the long and the short file.
void add_startup_rows(const Results& results, Table& table);

}  // namespace bench
