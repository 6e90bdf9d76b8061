// The process's environment as one Environment (runtime/environment.h): the only place the
// library reads its environment variables.
#pragma once

#include "console/runtime/environment.h"

namespace console {

// Reads the variables of Environment from the process's environment.
Environment read_environment();

// The process's environment as read_environment gives it at the first call, kept for the rest
// of the process: what the library reads from outside does not change while it runs.
const Environment& process_environment();

}  // namespace console
