// The viewer: start, run, end through the console library.
#include "console/runtime.h"
#include "console/text_file.h"
#include "read/viewer.h"

int main(int argc, char** argv) {
  console::start_program();
  console::set_command_line(argc, argv);
  viewer::run_viewer();
  console::end_program();
}
