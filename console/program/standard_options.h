// The two words every Linux program answers: --help and --version.
#pragma once

#include <string_view>

namespace console {

// The version of the library and of the two programs built with it, from the build's project
// version ("1.0.0").
extern const char* const program_version;

// Answers an argument text (command_tail) that is exactly "--help" or "--version", before
// anything else is done: writes usage, or program_name, a blank and version, and a line end to
// standard output. Gives true when it answered; the program then ends, with status 0, or 1 and
// a message on standard error when standard output refused the text. Any other argument text
// gives false and nothing happens. A program of its own passes its own version.
bool answer_help_or_version(std::string_view program_name, std::string_view usage,
                            std::string_view version = program_version);

}  // namespace console
