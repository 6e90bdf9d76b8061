// Decides what the terminal can show from its database entry and the process environment.
// Both come in as arguments (the terminal display gathers them once), so tests give them as
// tables.
#pragma once

#include "console/output/capabilities.h"
#include "console/runtime/environment.h"
#include "console/tty/terminfo.h"

namespace console {

// The capabilities for a terminal with this database entry (nothing: no entry for TERM) in
// this environment, at the default size of 25 x 80. A generic or printing type counts as
// unknown; an unknown terminal gets plain ANSI colours and cursor moves only.
TerminalCapabilities detect_capabilities(const TerminfoEntry* entry,
                                         const Environment& environment);

}  // namespace console
