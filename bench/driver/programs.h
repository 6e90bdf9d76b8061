// The two programs compared, the viewer and the pager: how each is started on a file, how it
// is quit, and how its first complete frame is known.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/driver/options.h"
#include "bench/driver/screen_text.h"
#include "support/emulator_screen.h"

namespace bench {

constexpr int rows = 25, columns = 80;

struct Program {
  std::string name;
  std::vector<std::string> argv_before_file;
  std::string quit_key;
  int first_window_row;  // the screen row that shows line 1 at the start
  std::function<bool(const support::EmulatorScreen&)> status_shown;
};

Program viewer_program(const Options& options);
Program pager_program(const Options& options);

// The environment every program runs in: `home` (empty: no personal settings),
// xterm-256color, C.UTF-8.
std::vector<std::string> child_environment(const std::string& home);

// The frame is complete when the window shows the file's first lines and the status is there.
bool frame_complete(const support::EmulatorScreen& screen, const Program& program,
                    const std::vector<std::string>& lines);

}  // namespace bench
