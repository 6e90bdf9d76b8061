// The terminal device on a real pseudo-terminal: waits for input, and keys read while a frame
// waits. The library takes over the controlling terminal only with the terminal's display in
// use, so no test of this executable may install another.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "console/input/key_source.h"
#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "console/tty/device.h"
#include "console/tty/display.h"
#include "console/tty/terminal_display.h"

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
TEST(device, a_key_ends_a_long_wait_at_once) {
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

// The bytes waiting to be read on the terminal, or -1.
int input_waiting(int fd) {
  int count = 0;
  return ::ioctl(fd, FIONREAD, &count) == 0 ? count : -1;
}

// Waits up to ten seconds until `count` bytes wait to be read on the terminal.
bool input_waiting_becomes(int fd, int count) {
  for (int tries = 0; tries < 10000; ++tries) {
    if (input_waiting(fd) == count) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Ends a child process when the test ends, however it ends.
struct KilledAtEnd {
  pid_t child;
  ~KilledAtEnd() {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
};

// The terminal for poll_key, with the timeout of each of its waits kept.
class RecordingTerminal final : public console::KeySource {
 public:
  bool active() override { return console::terminal_in_use(); }
  console::TerminalInput read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
    waits.push_back(timeout_ms);
    return console::read_terminal_input(buffer, size, timeout_ms);
  }
  std::int64_t now_ms() override {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
  std::vector<int> waits;
};

// A key typed while a frame waits for the terminal to take it is read during that wait, and
// like a key read by a poll it brings the idle pause back to 100 ms. A child process takes
// over a pseudo-terminal and pauses once in quiet (the next pause would be 200 ms); then its
// output is stopped, as Ctrl-S stops it, so that its next frame waits, and a key is typed.
// Once the key has been read the output goes on; the child's next polls give the key at once
// and then pause, and it reports the key and the timeouts of its waits.
TEST(device, a_key_read_while_a_frame_waits_brings_the_idle_pause_back_to_100_ms) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string slave_name = ::ptsname(master);
  int report[2], go[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setsid();
    if (::open(slave_name.c_str(), O_RDWR) < 0) ::_exit(1);  // the controlling terminal now
    console::start_program();
    console::set_text_mode();
    RecordingTerminal terminal;
    console::use_key_source(terminal);
    if (!console::terminal_active() || !console::poll_key().empty()) ::_exit(1);
    char step = 0;
    if (::write(report[1], "r", 1) != 1 || ::read(go[0], &step, 1) != 1) ::_exit(1);
    console::put_text_at("a frame that waits", 1, 1, 0x1F);
    console::present_screen();
    std::string told(1, static_cast<char>(console::poll_key().bytes[0]));
    console::poll_key();
    for (const int wait : terminal.waits) {
      told += ' ';
      told += std::to_string(wait);
    }
    if (::write(report[1], told.data(), told.size()) < 0) ::_exit(1);
    ::_exit(0);
  }
  const KilledAtEnd ended{child};
  ::close(report[1]);
  ::close(go[0]);
  ASSERT_EQ(read_byte_within(report[0], 10000), 'r') << "the child did not pause";
  const int slave = ::open(slave_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(slave, 0);
  ASSERT_EQ(::tcflow(slave, TCOOFF), 0);
  ASSERT_EQ(::write(master, "k", 1), 1);
  EXPECT_TRUE(input_waiting_becomes(slave, 1)) << "the key did not arrive";
  ASSERT_EQ(::write(go[1], "g", 1), 1);
  EXPECT_TRUE(input_waiting_becomes(slave, 0)) << "the key was not read while the frame waited";
  ASSERT_EQ(::tcflow(slave, TCOON), 0);
  std::string told;
  for (int byte; (byte = read_byte_within(report[0], 10000)) >= 0;) told += static_cast<char>(byte);
  // The quiet pause of 100 ms, none for the key, then 100 ms again.
  EXPECT_EQ(told, "k 100 100");
  ::close(report[0]);
  ::close(go[1]);
  ::close(slave);
  ::close(master);
}

// A pseudo-terminal of 80 x 25, its master end for the test.
struct Pty {
  int master = -1;
  std::string slave_name;
  Pty() {
    master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return;
    slave_name = ::ptsname(master);
    const winsize size{25, 80, 0, 0};
    ::ioctl(master, TIOCSWINSZ, &size);
  }
  ~Pty() { ::close(master); }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
};

// In a child process: makes the pseudo-terminal the controlling terminal and takes it over.
void take_over_in_child(const Pty& pty) {
  ::setsid();
  if (::open(pty.slave_name.c_str(), O_RDWR) < 0) ::_exit(1);
  console::start_program();
  console::set_text_mode();
  if (!console::terminal_active()) ::_exit(1);
}

// Reads what the program wrote to the terminal until it has written nothing for quiet_ms.
std::string drain(int master, int quiet_ms) {
  std::string bytes;
  for (int byte; (byte = read_byte_within(master, quiet_ms)) >= 0;)
    bytes += static_cast<char>(byte);
  return bytes;
}

// A resize told before a wait begins ends the wait at once, as a signal: the child raises
// SIGWINCH itself, then waits up to ten minutes for input.
TEST(device, a_resize_told_before_a_wait_ends_it_as_a_signal) {
  const Pty pty;
  ASSERT_FALSE(pty.slave_name.empty());
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    take_over_in_child(pty);
    console::present_screen();
    ::raise(SIGWINCH);
    std::uint8_t buffer[16];
    const console::TerminalInput input =
        console::read_terminal_input(buffer, sizeof buffer, 10 * 60 * 1000);
    const char told = input.signalled && input.count == 0 ? 's' : 'n';
    if (::write(report[1], &told, 1) != 1) ::_exit(1);
    ::_exit(0);
  }
  const KilledAtEnd ended{child};
  ::close(report[1]);
  EXPECT_EQ(read_byte_within(report[0], 10000), 's') << "the wait did not end as a signal";
  ::close(report[0]);
}

// A resize during a wait shows the picture again, whole, at once: not only at the next wait.
// The child shows a frame and waits; once it waits, the terminal gets another size.
TEST(device, a_resize_during_a_wait_repaints_the_picture_at_once) {
  const Pty pty;
  ASSERT_FALSE(pty.slave_name.empty());
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    take_over_in_child(pty);
    console::put_text_at("kept", 1, 1, 0x1F);
    console::present_screen();
    if (::write(report[1], "r", 1) != 1) ::_exit(1);
    std::uint8_t buffer[16];
    console::read_terminal_input(buffer, sizeof buffer, 10 * 60 * 1000);
    if (::write(report[1], "s", 1) != 1) ::_exit(1);
    ::pause();  // no further wait, so no later repaint
    ::_exit(0);
  }
  const KilledAtEnd ended{child};
  ::close(report[1]);
  ASSERT_EQ(read_byte_within(report[0], 10000), 'r') << "the terminal was not taken over";
  EXPECT_NE(drain(pty.master, 200).find("kept"), std::string::npos);  // the first frame
  const winsize larger{30, 90, 0, 0};
  ASSERT_EQ(::ioctl(pty.master, TIOCSWINSZ, &larger), 0);
  EXPECT_EQ(read_byte_within(report[0], 10000), 's') << "the resize did not end the wait";
  EXPECT_NE(drain(pty.master, 1000).find("kept"), std::string::npos)
      << "the picture was not sent again";
  ::close(report[0]);
}

// Once the terminal is given back, an ending signal leaves it alone: the handler writes no
// second restore over what came after the first.
TEST(device, a_signal_after_the_terminal_was_given_back_writes_nothing) {
  const Pty pty;
  ASSERT_FALSE(pty.slave_name.empty());
  int report[2], go[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(go, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    take_over_in_child(pty);
    console::present_screen();
    console::restore_terminal();
    char step = 0;
    if (::write(report[1], "g", 1) != 1 || ::read(go[0], &step, 1) != 1) ::_exit(1);
    ::raise(SIGTERM);
    ::_exit(0);
  }
  ::close(report[1]);
  ::close(go[0]);
  ASSERT_EQ(read_byte_within(report[0], 10000), 'g') << "the terminal was not given back";
  EXPECT_FALSE(drain(pty.master, 200).empty());  // the picture and the restore
  ASSERT_EQ(::write(go[1], "t", 1), 1);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
  EXPECT_EQ(drain(pty.master, 0), "") << "the handler wrote to the given-back terminal";
  ::close(report[0]);
  ::close(go[1]);
}

}  // namespace
