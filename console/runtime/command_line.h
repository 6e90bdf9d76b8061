// The program's argument text: the arguments main was given, kept as one text for the run.
#pragma once

#include "console/runtime/string_store.h"

namespace console {

// Records the program's arguments (argv[1] to argv[argc - 1]) as its argument text; main calls
// it after start_program. A later call replaces the text; start_program empties it.
void set_command_line(int argc, const char* const* argv);

// Gives a temporary with the arguments joined by single blanks, leading blanks and tabs
// dropped, trailing blanks kept; empty when there are none. No length limit but the store's.
StringDescriptor& command_tail();

}  // namespace console
