// Peak resident memory (VmHWM) at the end of a run, before the quit key.
#pragma once

#include "bench/driver/program_run.h"
#include "bench/driver/report.h"
#include "bench/driver/results.h"

namespace bench {

void measure_memory(const ProgramRun& run, RunResult& result);

// The rows of the peak on the long and on the short file.
void add_memory_rows(const Results& results, Table& table);

}  // namespace bench
