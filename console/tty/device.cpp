#include "console/tty/device.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/tty/quoted_name.h"
#include "console/tty/signals.h"

namespace console {
namespace {

// The process's hold on its terminal: the device and its settings, and who is told what it
// reads while it writes and after a signal.
struct DeviceState {
  bool active = false;              // start_raw_mode has taken over the terminal
  bool gone = false;                // the terminal hung up; nothing more is written to it
  bool stdout_is_terminal = false;  // standard output is the terminal that shows the picture
  int tty = -1;
  termios saved{};  // the terminal's own settings, before raw mode
  termios raw{};
  InputWhileWriting input_while_writing = nullptr;  // the keyboard's, once it is registered
  ShowAgain show_again = nullptr;                   // the display's, once it took over
};
DeviceState state;

[[noreturn]] void terminal_has_gone() {
  state.gone = true;
  end_by_hang_up();
}

// Waits until the terminal can take more output. Keys typed meanwhile are read and handed to
// the keyboard as they come, as is a wait that found none, so it sees when a key came alone.
// False when the terminal has gone.
bool wait_for_room(int fd) {
  const InputWhileWriting take_input = state.input_while_writing;
  int limit = take_input != nullptr ? take_input({}) : -1;
  for (;;) {
    pollfd wait{fd, static_cast<short>(POLLOUT | (take_input != nullptr ? POLLIN : 0)), 0};
    const int ready = ::poll(&wait, 1, limit);
    if (ready < 0 && errno != EINTR) return false;
    if (ready < 0) continue;
    if ((wait.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return false;
    if (ready == 0) {
      // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): a timeout needs take_input's limit.
      limit = take_input({});
      continue;
    }
    if ((wait.revents & POLLIN) != 0) {
      char buffer[512];
      const ssize_t got = ::read(fd, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return false;
      // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): only take_input asks for POLLIN.
      if (got > 0) limit = take_input(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    if ((wait.revents & POLLOUT) != 0) return true;
  }
}

// A moment's wait for room on a descriptor that does not block, then a try again.
bool wait_a_moment(int fd) {
  pollfd wait{fd, POLLOUT, 0};
  ::poll(&wait, 1, 100);
  return true;
}

void enter_raw_mode() {
  while (::tcsetattr(state.tty, TCSANOW, &state.raw) < 0 && errno == EINTR) {
  }
  arm_signal_restore();
}

// Handles what the signal handlers told through the self-pipe: raw mode again after a
// continue, the picture again after a resize or a continue.
void handle_signals_told() {
  const SignalsTold told = take_signals_told();
  if (!state.active) return;
  if (told.continued) enter_raw_mode();
  if ((told.resized || told.continued) && state.show_again != nullptr) state.show_again();
}

// Writes "program: why" as one line to standard error and ends the process with status 1.
[[noreturn]] void end_with_message(const char* why) {
  // The name the program was started by is outside input as much as a file name.
  const char* name = program_invocation_short_name;
  std::string message =
      (name != nullptr ? quoted_name(name) : std::string("program")) + ": " + why + "\n";
  const ssize_t ignored = ::write(2, message.data(), message.size());
  (void)ignored;
  std::exit(1);
}

[[noreturn]] void no_terminal() {
  end_with_message("this program needs a terminal");
}

// True when SIGTTOU cannot stop the process: ignored or blocked.
bool stop_by_terminal_output_prevented() {
  struct sigaction current {};
  ::sigaction(SIGTTOU, nullptr, &current);
  sigset_t blocked;
  ::pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
  return current.sa_handler == SIG_IGN || sigismember(&blocked, SIGTTOU) == 1;
}

// Waits until the process's group is the terminal's foreground job, as a background job must
// before it takes the terminal: the system stops the whole job (SIGTTOU) at tcdrain, which
// changes nothing on the terminal, and it is asked again after every continue, since a bg
// continues it still in the background. A job that cannot be stopped (the signal ignored or
// blocked, or no shell left to continue it: the system then refuses tcdrain) ends instead.
void wait_until_foreground(int fd) {
  for (;;) {
    const pid_t foreground = ::tcgetpgrp(fd);
    // No group to give way to (or no terminal, which the caller finds out).
    if (foreground <= 0 || foreground == ::getpgrp()) return;
    if (stop_by_terminal_output_prevented() || (::tcdrain(fd) < 0 && errno != EINTR)) {
      ::close(fd);
      end_with_message("a background job cannot take the terminal: run it in the foreground");
    }
  }
}

// The settings of raw mode made from the terminal's own.
termios raw_settings(const termios& saved) {
  termios raw = saved;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  // Of the signal characters only the suspend character (Ctrl-Z) keeps acting, as the user set
  // it: the system stops the program as it stops any job, and the stop handler puts the
  // terminal back first. The break and quit characters arrive as keys (Ctrl-C as code 3).
  raw.c_cc[VINTR] = _POSIX_VDISABLE;
  raw.c_cc[VQUIT] = _POSIX_VDISABLE;
  raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  raw.c_cflag |= CS8;
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  return raw;
}

}  // namespace

void open_terminal() {
  const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
  termios saved{};
  if (fd < 0) no_terminal();
  // The settings are read once the terminal is the job's: the shell may set them as it hands
  // the terminal over.
  wait_until_foreground(fd);
  if (::tcgetattr(fd, &saved) < 0) {
    ::close(fd);
    no_terminal();
  }
  // Output never blocks the program: while the terminal falls behind, keys are still read
  // (write_to_terminal). The descriptor is this process's own, so no other program sees the
  // flag.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  state.tty = fd;
  state.gone = false;
  state.saved = saved;
  state.raw = raw_settings(saved);
  prepare_signal_restore(fd, saved);

  // Standard output shows the screen when it is this same terminal: our controlling terminal.
  // (fstat of the /dev/tty descriptor names /dev/tty itself, not the device behind it.)
  const pid_t session = ::getsid(0);
  state.stdout_is_terminal = ::isatty(1) == 1 && session >= 0 && ::tcgetsid(1) == session;
}

void start_raw_mode() {
  install_signal_handlers();
  enter_raw_mode();
  state.active = true;
}

bool terminal_in_use() {
  return state.active;
}

bool standard_output_is_terminal() {
  return state.stdout_is_terminal;
}

TerminalSize terminal_size() {
  winsize size{};
  TerminalSize result;
  if (::ioctl(state.tty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    result.rows = size.ws_row;
    result.columns = size.ws_col;
  }
  return result;
}

void write_to_terminal(std::string_view bytes) {
  if (state.gone || bytes.empty()) return;
  if (write_bytes(state.tty, bytes, wait_for_room) < bytes.size()) terminal_has_gone();
}

bool terminal_gone() {
  return state.gone;
}

void give_back_terminal() {
  disarm_signal_restore();
  ::tcsetattr(state.tty, TCSAFLUSH, &state.saved);
  state.active = false;
}

TerminalInput read_terminal_input(std::uint8_t* buffer, std::size_t size, int timeout_ms) {
  TerminalInput input;
  if (!state.active || state.gone || size == 0) return input;
  const int wake = signal_wake_descriptor();
  pollfd waits[2] = {{state.tty, POLLIN, 0}, {wake, POLLIN, 0}};
  const nfds_t count = wake >= 0 ? 2 : 1;
  const int ready = ::poll(waits, count, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) {
      input.signalled = true;
      handle_signals_told();
    }
    return input;
  }
  if (count == 2 && (waits[1].revents & POLLIN) != 0) {
    input.signalled = true;
    handle_signals_told();
  }
  if ((waits[0].revents & POLLIN) != 0) {
    for (;;) {
      const ssize_t got = ::read(state.tty, buffer, size);
      if (got > 0) {
        input.count = static_cast<std::size_t>(got);
        return input;
      }
      if (got < 0 && errno == EINTR) continue;
      if (got < 0 && errno == EAGAIN) return input;
      terminal_has_gone();  // end of input or an error: the terminal is no longer there
    }
  }
  if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_has_gone();
  return input;
}

void set_input_while_writing(InputWhileWriting take_input) {
  state.input_while_writing = take_input;
}

void set_show_again(ShowAgain show_again) {
  state.show_again = show_again;
}

std::size_t write_bytes(int fd, std::string_view bytes, WaitForRoom wait_for_room) {
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t taken = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (taken > 0) {
      written += static_cast<std::size_t>(taken);
      continue;
    }
    if (taken < 0 && errno == EINTR) continue;
    if (taken < 0 && errno == EAGAIN && wait_for_room != nullptr && wait_for_room(fd)) continue;
    if (taken == 0) errno = 0;
    break;
  }
  return written;
}

bool write_all(int fd, const char* data, std::size_t size) {
  if (write_bytes(fd, std::string_view(data, size), wait_a_moment) == size) return true;
  if (errno == 0) errno = EIO;  // a write that took nothing and gave no reason
  return false;
}

void end_by_hang_up() {
  if (state.active) {
    disarm_signal_restore();
    ::tcsetattr(state.tty, TCSANOW, &state.saved);
    state.active = false;
  }
  std::fflush(stdout);
  end_by_signal(SIGHUP);
}

}  // namespace console
