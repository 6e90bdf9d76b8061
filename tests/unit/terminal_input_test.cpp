// Waits for terminal input on a real pseudo-terminal. The library takes over the controlling
// terminal only in a process that never chose the headless display, so no test of this
// executable may choose it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/runtime/runtime.h"
#include "console/tty/tty.h"

namespace {

// Reads one byte from fd, waiting at most deadline_ms; -1 when none came.
int read_byte_within(int fd, int deadline_ms) {
  pollfd wait{fd, POLLIN, 0};
  if (::poll(&wait, 1, deadline_ms) != 1) return -1;
  unsigned char byte = 0;
  return ::read(fd, &byte, 1) == 1 ? byte : -1;
}

// A key ends a wait for terminal input at once, however long the wait was to be: poll_key's
// idle pause is such a wait. A child process with a pseudo-terminal as its controlling
// terminal takes it over, says so, waits up to ten minutes for input and reports what it
// read; the key typed must come back while the test still waits for it (ten seconds at most).
TEST(terminal_input, a_key_ends_a_long_wait_at_once) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    if (::open(slave_name.c_str(), O_RDWR) < 0) ::_exit(1);  // the controlling terminal now
    console::start_program();
    console::set_text_mode();
    if (!console::terminal_active() || ::write(report[1], "r", 1) != 1) ::_exit(1);
    std::uint8_t buffer[16];
    const console::TerminalInput input =
        console::read_terminal_input(buffer, sizeof buffer, 10 * 60 * 1000);
    if (input.count > 0 && ::write(report[1], buffer, input.count) < 0) ::_exit(1);
    ::_exit(0);
  }
  ::close(report[1]);
  EXPECT_EQ(read_byte_within(report[0], 10000), 'r') << "the terminal was not taken over";
  ASSERT_EQ(::write(master, "k", 1), 1);
  EXPECT_EQ(read_byte_within(report[0], 10000), 'k') << "the key did not end the wait";
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  ::close(report[0]);
  ::close(master);
}

}  // namespace
