// Texts read off the emulator's screen, for the checks and messages of both benchmarks.
#pragma once

#include <string>

#include "support/screen.h"

namespace bench {

// The text without its trailing blanks (and NULs).
std::string rtrim(std::string text);

// Every row of the screen between bars, for messages.
std::string describe_screen(const e2e::Screen& screen);

}  // namespace bench
