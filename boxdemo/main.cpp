// The box demo: start, run the dialogue, end through the console library.
#include "boxdemo/demo.h"
#include "console/runtime.h"

int main() {
  console::start_program();
  boxdemo::run_demo();
  console::end_program();
}
