// One run of a paging program under valgrind's callgrind on a pseudo-terminal: the file shown,
// the keys pressed one at a time, each once the screen shows what it should, then the quit key.
// The run's figure is callgrind's total of user-space instructions (Ir), which the machine's
// load does not move.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bench/paging/paged_program.h"

namespace bench {

// A file as the programs get it, with its lines for checking what they show.
struct MeasuredFile {
  std::string path;
  std::vector<std::string> lines;
};

// Where and how the runs happen.
struct CallgrindSetup {
  std::string valgrind = "valgrind";
  std::string work;                      // the working directory; the output files go here
  std::vector<std::string> environment;  // the programs' whole environment
};

// Runs program on file under callgrind (80 x 25), presses keys in turn and quits; each key is
// sent in the cursor-key mode the program set, once the answer to the one before is on the
// screen, and must bring the window to the top line program.next_top gives. Gives the total
// instructions; callgrind's profile is left in out_file. Throws std::runtime_error with the
// screen when the program does not show what it should, or does not end.
std::int64_t count_instructions(const CallgrindSetup& setup, const PagedProgram& program,
                                const MeasuredFile& file, const std::vector<std::string>& keys,
                                const std::string& out_file);

// The total of a callgrind profile ("totals:" or "summary:" line); throws when there is none.
std::int64_t callgrind_total(const std::string& out_file);

}  // namespace bench
