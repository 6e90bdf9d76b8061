// Texts read off the emulator's screen, for the checks and messages of both benchmarks.
#pragma once

#include <string>
#include <vector>

#include "support/emulator_screen.h"

namespace bench {

// The text without its trailing blanks (and NULs).
std::string rtrim(std::string text);

// True when the 24 rows from first_row show the lines from line number top on, without their
// trailing blanks, and blank rows past the last line.
bool window_shows(const support::EmulatorScreen& screen, int first_row,
                  const std::vector<std::string>& lines, int top);

// Every row of the screen between bars, for messages.
std::string describe_screen(const support::EmulatorScreen& screen);

}  // namespace bench
