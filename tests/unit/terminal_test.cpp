#include "console/tty/tty.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "console/runtime/runtime.h"

namespace {

// Writes one line to standard output while it is open on target (a path, or the write end of
// a pipe whose read end is closed when target is null), and gives the code recorded.
std::int16_t code_of_a_line_written_to(const char* target) {
  console::start_program();
  console::use_headless_display(false);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  int replacement = -1;
  if (target != nullptr) {
    replacement = ::open(target, O_WRONLY | O_CLOEXEC);
  } else {
    int ends[2];
    if (::pipe(ends) == 0) {
      ::close(ends[0]);
      replacement = ends[1];
    }
  }
  EXPECT_GE(replacement, 0);
  ::dup2(replacement, STDOUT_FILENO);
  ::close(replacement);
  console::clear_error();
  console::print_line_stdout("a line for standard output");
  const std::int16_t code = console::last_error();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return code;
}

TEST(terminal, standard_output_failures_record_their_codes) {
  // A full disk is code 61, whether the system refuses the write or takes only part of it.
  EXPECT_EQ(code_of_a_line_written_to("/dev/full"), console::error_disk_full);
  // Other refusals record the system's own reason.
  EXPECT_EQ(code_of_a_line_written_to(nullptr), EPIPE);
  EXPECT_EQ(code_of_a_line_written_to("/dev/null"), 0);
}

}  // namespace
