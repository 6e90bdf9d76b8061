// A program on a pseudo-terminal, read in a tight loop for measuring. Unlike the end-to-end
// session, reading here never feeds an emulator: each read is stamped as it returns and kept,
// and the screen is fed once the program has gone quiet, so the cost of emulation never
// delays the stamp of a later byte.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "bench/driver/cursor_keys.h"
#include "bench/driver/options.h"
#include "bench/driver/programs.h"
#include "support/clock.h"
#include "support/emulator_screen.h"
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

// One program of the comparison on one file, with the emulator's screen of what it showed.
class ProgramRun {
 public:
  ProgramRun(const Options& options, const Program& program, const std::string& file);

  support::PtyChild& child() { return child_; }
  const Program& program() const { return program_; }
  const support::EmulatorScreen& screen() const { return screen_; }

  // Feeds a read to the screen, and follows the cursor-key mode the program asks for.
  void show(const support::OutputChunk& chunk);
  void show(const Chunks& chunks);
  // Types the key (Down, Up, PgDn, PgUp, End, Home) as an xterm sends it in the program's
  // cursor-key mode; gives the time just before the write.
  Clock::time_point press(const std::string& key_name);
  support::ProcessUsage usage() const { return support::usage_of(child_.pid()); }
  // Types the quit key; false when the program did not end within 5 s.
  bool quit();

 private:
  Program program_;
  support::PtyChild child_;
  support::EmulatorScreen screen_{rows, columns};
  CursorKeyMode keys_;  // the cursor-key mode the program set
};

}  // namespace bench
