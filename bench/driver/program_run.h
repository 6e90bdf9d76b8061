// A program on a pseudo-terminal, read in a tight loop for measuring. Unlike the end-to-end
// session, reading here never feeds an emulator: each read is stamped as it returns and kept,
// and the screen is fed once the program has gone quiet, so the cost of emulation never
// delays the stamp of a later byte.
#pragma once

#include <string>
#include <vector>

#include "bench/driver/options.h"
#include "bench/paging/paged_program.h"
#include "bench/paging/paged_run.h"
#include "support/clock.h"
#include "support/proc.h"
#include "support/pty_child.h"

namespace bench {

using support::Clock;
using Chunks = std::vector<support::OutputChunk>;

// The reads of one wait for output, and whether it ended in quiet rather than on the deadline
// (or with the program).
struct Collected {
  Chunks chunks;
  bool quiet = false;
};

// Reads the child's output until nothing came for quiet (after a first read when wait_first,
// else counted from the call) or until deadline has passed since the call.
Collected collect(support::PtyChild& child, Clock::duration quiet, Clock::duration deadline,
                  bool wait_first);

// Waits for the child to end, reading its output meanwhile; false on the deadline.
bool wait_for_exit(support::PtyChild& child, Clock::duration deadline);

// How a program of the comparison is started: argv, in the work directory, with the
// driver's environment, on 25 x 80, on the programs' processor.
support::PtySpawn spawn_for(const Options& options, std::vector<std::string> argv);

// All the bytes of the reads.
double bytes_of(const Chunks& chunks);

// One program of the comparison on one file, started as spawn_for says.
class ProgramRun : public PagedRun {
 public:
  ProgramRun(const Options& options, const PagedProgram& program, const std::string& file);

  support::ProcessUsage usage() const { return support::usage_of(child().pid()); }
  // Types the quit key; false when the program did not end within 5 s.
  bool quit();
};

}  // namespace bench
