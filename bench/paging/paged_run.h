// A paging program on a pseudo-terminal with the emulator's screen of what it showed and the
// cursor-key mode it set: keys are typed as an xterm sends them in that mode. Both benchmarks
// drive their programs through it; each reads the output its own way and shows it here.
#pragma once

#include <string>
#include <vector>

#include "bench/paging/cursor_keys.h"
#include "bench/paging/paged_program.h"
#include "support/clock.h"
#include "support/emulator_screen.h"
#include "support/pty_child.h"

namespace bench {

class PagedRun {
 public:
  // Starts the program as the spawn says (on rows x columns); throws what PtyChild throws.
  PagedRun(const PagedProgram& program, const support::PtySpawn& spawn);

  support::PtyChild& child() { return child_; }
  const support::PtyChild& child() const { return child_; }
  const PagedProgram& program() const { return program_; }
  const support::EmulatorScreen& screen() const { return screen_; }

  // Feeds a read to the screen, and follows the cursor-key mode the program asks for.
  void show(const support::OutputChunk& chunk);
  void show(const std::vector<support::OutputChunk>& chunks);
  // Reads what output there is and shows it; false when nothing came.
  bool show_new_output();
  // Types the key (Down, Up, PgDn, PgUp, End, Home) in the program's cursor-key mode; gives
  // the time just before the write.
  support::Clock::time_point press(const std::string& key_name);

 private:
  PagedProgram program_;
  support::PtyChild child_;
  support::EmulatorScreen screen_{rows, columns};
  CursorKeyMode keys_;
};

}  // namespace bench
