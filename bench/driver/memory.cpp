/*
 * Keeps a program's peak resident memory in its result and sets the viewer's peak against the
 * pager's, on the long and on the short file. measure_memory has to run while the program is
 * alive, since the figure is looked up by its process id.
 */
#include "bench/driver/memory.h"

namespace bench {

void measure_memory(const ProgramRun& run, RunResult& result) {
  result.peak_kb = static_cast<double>(run.usage().peak_resident_kb);
}

void add_memory_rows(const Results& results, Table& table) {
  Row peak{"peak resident memory, 2000 l.", "KB", per_run(results.ours, &RunResult::peak_kb),
           per_run(results.theirs, &RunResult::peak_kb), "<= 1.0 x less"};
  // A missing figure gives a dash; compared as NaN it would count as a failure.
  peak.verdict = std::isnan(peak.ours) ? "-" : verdict(peak.ours <= peak.theirs);
  peak.note =
      round_spread(results.ours, results.theirs, [](const RunResult& run) { return run.peak_kb; });
  table.push_back(peak);
  Row small{"peak resident memory, 24 l.", "KB", per_run(results.ours_short, &RunResult::peak_kb),
            per_run(results.theirs_short, &RunResult::peak_kb), "<= 1.0 x less"};
  small.verdict = std::isnan(small.ours) ? "-" : verdict(small.ours <= small.theirs);
  table.push_back(small);
}

}  // namespace bench
