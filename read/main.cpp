// The viewer: start, run, end through the console library.
#include "console/program/standard_options.h"
#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"
#include "read/viewer.h"

namespace {

// The limits are spelled out by hand: a change to line_slots or window_rows must be repeated in
// this text, and the 2000 also in report_shortfall's message.
const char* const usage =
    "Usage: read FILE [/N]\n"
    "       read --help | --version\n"
    "\n"
    "Show a DOS text file on an 80 x 25 text screen: a status line, then 24 lines\n"
    "of the file at a time. Lines end at CR or CR LF, a Ctrl-Z ends the text, and\n"
    "at most 2000 lines and 32 KB of text are shown.\n"
    "\n"
    "  /N          leave without the closing banner\n"
    "  --help      show this help and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Keys: Up and Down move one line, PgUp and PgDn 24 lines, Home goes to the\n"
    "first line and End to the end of the file; Esc leaves.\n"
    "\n"
    "The manual page: man read\n";

}  // namespace

// start_program comes first because it empties the string store and runs reset_viewer, which would
// forget anything set earlier. The command line must be set before run_viewer, which reads its
// tail. run_viewer returns nothing, so failures are recorded through set_exit_status.
int main(int argc, char** argv) {
  console::start_program();
  console::set_command_line(argc, argv);
  if (!console::answer_help_or_version("read", usage)) viewer::run_viewer();
  console::end_program();
}
