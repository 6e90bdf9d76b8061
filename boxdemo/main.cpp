// The box demo: start, run, end through the console library.
#include "console/runtime.h"

int main() {
  console::start_program();
  console::end_program();
}
