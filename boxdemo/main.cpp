// The box demo: start, run the dialogue, end through the console library.
#include "boxdemo/demo.h"
#include "console/program/standard_options.h"
#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"

namespace {

// Adjacent literals join into one string, so each text line carries its own "\n". The example
// follows the order of the list before it: rows 5 to 15, width 40, interior colour 1, frame
// colours 14 on 4.
const char* const usage =
    "Usage: boxdemo\n"
    "       boxdemo --help | --version\n"
    "\n"
    "Draw boxes with a drop shadow over 21 background patterns on an 80 x 25 text\n"
    "screen. Each round asks for six numbers on one line, separated by commas:\n"
    "top row, bottom row, width, interior colour, frame foreground and frame\n"
    "background, for example 5,15,40,1,14,4.\n"
    "\n"
    "  --help      show this help and end\n"
    "  --version   show the version and end\n"
    "\n"
    "Keys: Enter draws the box, Backspace erases the last character typed; after\n"
    "the box any key asks the question, and Y shows the next pattern while any\n"
    "other answer ends. Esc on a shown box or on the closing screen ends at once.\n"
    "\n"
    "The manual page: man boxdemo\n";

}  // namespace

int main(int argc, char** argv) {
  console::start_program();
  console::set_command_line(argc, argv);
  // This call is not handed argc or argv, so the command line must be recorded before it. A true
  // result skips the dialogue.
  if (!console::answer_help_or_version("boxdemo", usage)) boxdemo::run_demo();
  // Reached with or without the dialogue; should this call return, main gives 0, having no return
  // statement.
  console::end_program();
}
