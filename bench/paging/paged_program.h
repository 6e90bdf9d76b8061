// A program that pages through a text file, as both benchmarks start, drive and check it: the
// viewer and the pager, how each is started on a file and quit, where its window is, where
// each paging key brings the window, and how its status shows the top line.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "support/emulator_screen.h"

namespace bench {

constexpr int rows = 25, columns = 80;

struct PagedProgram {
  std::string name;
  std::vector<std::string> argv_before_file;
  std::string quit_key;
  int first_window_row = 1;  // the screen row that shows the top line
  // The top line after the named key (Down, Up, PgDn, PgUp, End, Home), from the top line
  // before and the file's line count.
  std::function<int(const std::string& key, int top, int line_count)> next_top;
  // True when the screen's status shows the top line (or, where it shows no number, is there).
  std::function<bool(const support::EmulatorScreen& screen, int top)> status_shows;
};

// The viewer at the path: the window on rows 2 to 25, the top line's number in the status
// line, the keys moving the window by the reference paging rule.
PagedProgram viewer_program(const std::string& path);
// The pager at the path: the window on rows 1 to 24 and its prompt on row 25. A page is 24
// lines, and End shows the last line on row 24.
PagedProgram pager_program(const std::string& path);

// True when the window shows the lines from line number top on (blank rows past the last
// line) and the status shows top.
bool shows_top(const support::EmulatorScreen& screen, const PagedProgram& program,
               const std::vector<std::string>& lines, int top);

// The environment every measured program runs in: clean, with `home` (empty: no personal
// settings) as its home, xterm-256color, C.UTF-8, and no history file for the pager.
std::vector<std::string> measured_environment(const std::string& home);

}  // namespace bench
