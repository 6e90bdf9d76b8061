#include "console/tty/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/output/presenter.h"
#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "console/tty/detection.h"
#include "console/tty/process_environment.h"
#include "console/tty/quoted_name.h"
#include "console/tty/stdout_text.h"
#include "console/tty/terminfo.h"

namespace console {
namespace {

// The signals whose default action ends the process: each restores the terminal first and
// then ends the process by the same signal.
constexpr int fatal_signals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT,   SIGILL,  SIGABRT, SIGBUS,
                                 SIGFPE,  SIGSEGV, SIGPIPE, SIGALRM,   SIGUSR1, SIGUSR2, SIGXCPU,
                                 SIGXFSZ, SIGSYS,  SIGTRAP, SIGVTALRM, SIGPROF};

// What the signal handlers need, set up before any handler is installed. The restore bytes
// are double-buffered: the main thread fills the buffer not in use and then flips `active`.
struct SignalShared {
  int tty = -1;
  termios saved{};  // the terminal's settings before raw mode
  char restore[2][256]{};
  std::size_t restore_length[2]{};
  volatile std::sig_atomic_t active = 0;
  volatile std::sig_atomic_t armed = 0;  // 1 while raw mode is on and must be undone
  int wake_write = -1;                   // the self-pipe's write end
};
SignalShared shared;

// The process's hold on its terminal: the device, its raw settings and the presenter, and
// what is known once of the terminal type.
struct TtyState {
  // use_headless_display: no tty at all. Kept across start_program, so a test that restarts
  // the library can never take over the terminal it runs in.
  bool headless = false;
  bool headless_stdout_screen = false;
  bool active = false;            // set_text_mode has taken over the tty
  bool gone = false;              // the terminal hung up; nothing more is written to it
  bool stdout_is_screen = false;  // standard output is the tty that shows the picture
  int tty = -1;
  int wake_read = -1;  // the self-pipe's read end
  termios raw{};
  std::optional<Presenter> presenter;  // made when the terminal is taken over
  std::string frame;                   // reused output buffer
  // The size changed: the restore bytes are built again after the next frame, which shows the
  // size notice on a terminal too small (its rows decide where the restore leaves the cursor).
  bool restore_after_frame = false;
  // What the terminal can show, detected once per process: TERM does not change while we run.
  std::optional<TerminalCapabilities> capabilities;
  // What print_line_stdout wrote into the picture, line ends included: written again below
  // the size notice at the end when the picture is not shown then.
  std::string stdout_lines;
  InputWhileWriting input_while_writing = nullptr;  // the keyboard's, once it is registered
};
TtyState state;

// The capabilities, detected from the terminal database's entry for TERM and the environment
// the first time they are needed.
const TerminalCapabilities& capabilities() {
  if (!state.capabilities) {
    const Environment& environment = process_environment();
    const std::optional<TerminfoEntry> entry = load_terminfo(environment.term, environment);
    state.capabilities = detect_capabilities(entry ? &*entry : nullptr, environment);
  }
  return *state.capabilities;
}

AdapterKind kind_of(const TerminalCapabilities& caps) {
  return caps.colours < 8 ? AdapterKind::monochrome : AdapterKind::colour;
}

// --- Writing -------------------------------------------------------------------------------

[[noreturn]] void terminal_gone();

// Waits until the terminal can take more output. Keys typed meanwhile are read and handed to
// the keyboard as they come, as is a wait that found none, so it sees when a key came alone.
// False when the terminal has gone.
bool wait_for_room() {
  const InputWhileWriting take_input = state.input_while_writing;
  int limit = take_input != nullptr ? take_input({}) : -1;
  for (;;) {
    pollfd wait{state.tty, static_cast<short>(POLLOUT | (take_input != nullptr ? POLLIN : 0)), 0};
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
      const ssize_t got = ::read(state.tty, buffer, sizeof buffer);
      if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN)) return false;
      // NOLINTNEXTLINE(clang-analyzer-core.CallAndMessage): only take_input asks for POLLIN.
      if (got > 0) limit = take_input(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    if ((wait.revents & POLLOUT) != 0) return true;
  }
}

// Writes the bytes to the terminal, which is non-blocking: while it has fallen behind (a slow
// link, a busy emulator) the wait reads keys.
void write_tty(const std::string& bytes) {
  if (state.gone || bytes.empty()) return;
  const char* data = bytes.data();
  std::size_t size = bytes.size();
  while (size > 0) {
    const ssize_t written = ::write(state.tty, data, size);
    if (written > 0) {
      data += written;
      size -= static_cast<std::size_t>(written);
    } else if (written < 0 && errno == EAGAIN) {
      if (!wait_for_room()) terminal_gone();
    } else if (written == 0 || errno != EINTR) {
      terminal_gone();
    }
  }
}

// --- Restoring -----------------------------------------------------------------------------

// Prepares the bytes a signal handler writes: the buffer not in use, then the flip.
void rebuild_restore_bytes() {
  const std::string bytes = state.presenter->restore_sequence();
  const int next = shared.active == 0 ? 1 : 0;
  const std::size_t length = std::min(bytes.size(), sizeof shared.restore[0]);
  std::memcpy(shared.restore[next], bytes.data(), length);
  shared.restore_length[next] = length;
  shared.active = next;
}

// Async-signal-safe: only write() and tcsetattr().
void restore_from_signal() {
  if (shared.armed == 0) return;
  shared.armed = 0;
  const int index = shared.active;
  const char* data = shared.restore[index];
  std::size_t size = shared.restore_length[index];
  while (size > 0) {
    const ssize_t written = ::write(shared.tty, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && errno == EAGAIN) {  // the descriptor does not block: wait for room
      pollfd wait{shared.tty, POLLOUT, 0};
      if (::poll(&wait, 1, -1) >= 0 && (wait.revents & POLLOUT) != 0) continue;
      break;
    }
    if (written <= 0) break;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  ::tcsetattr(shared.tty, TCSAFLUSH, &shared.saved);
}

// Main-thread restore: the final frame, then the terminal's own state.
void restore_terminal() {
  if (!state.active) return;
  if (!state.gone) {
    present_screen();
    write_tty(state.presenter->restore_sequence());
    if (state.presenter->too_small()) write_tty(state.presenter->plain_text(state.stdout_lines));
  }
  shared.armed = 0;
  ::tcsetattr(state.tty, TCSAFLUSH, &shared.saved);
  state.active = false;
}

void restore_at_exit() {
  restore_terminal();
}

[[noreturn]] void end_by_signal(int signal_number) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal_number, &action, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, signal_number);
  ::sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  ::raise(signal_number);
  std::_Exit(128 + signal_number);  // only if the signal did not end the process
}

void terminal_gone() {
  state.gone = true;
  end_by_hang_up();
}

// --- Signals -------------------------------------------------------------------------------

void wake(char why) {
  if (shared.wake_write < 0) return;
  const ssize_t ignored = ::write(shared.wake_write, &why, 1);  // a full pipe already wakes
  (void)ignored;
}

void on_fatal_signal(int signal_number) {
  restore_from_signal();
  end_by_signal(signal_number);
}

void on_stop_signal(int) {
  const int saved_errno = errno;
  const bool was_armed = shared.armed != 0;
  restore_from_signal();
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  struct sigaction ours {};
  ::sigaction(SIGTSTP, &action, &ours);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigset_t previous;
  ::sigprocmask(SIG_UNBLOCK, &unblock, &previous);
  ::raise(SIGTSTP);  // stops here until SIGCONT
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  ::sigaction(SIGTSTP, &ours, nullptr);
  if (was_armed) wake('C');
  errno = saved_errno;
}

void on_continue_signal(int) {
  const int saved_errno = errno;
  wake('C');
  errno = saved_errno;
}

void on_resize_signal(int) {
  const int saved_errno = errno;
  wake('W');
  errno = saved_errno;
}

void install_handler(int signal_number, void (*handler)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  ::sigaction(signal_number, &action, nullptr);
}

void install_signal_handlers() {
  for (int signal_number : fatal_signals) {
    struct sigaction current {};
    ::sigaction(signal_number, nullptr, &current);
    // A signal the parent chose to ignore (nohup) stays ignored.
    if (current.sa_handler == SIG_IGN && signal_number != SIGSEGV && signal_number != SIGBUS &&
        signal_number != SIGILL && signal_number != SIGFPE && signal_number != SIGABRT) {
      continue;
    }
    install_handler(signal_number, on_fatal_signal, static_cast<int>(SA_RESETHAND | SA_NODEFER));
  }
  install_handler(SIGTSTP, on_stop_signal, SA_RESTART);
  install_handler(SIGCONT, on_continue_signal, SA_RESTART);
  install_handler(SIGWINCH, on_resize_signal, SA_RESTART);
}

// --- The terminal --------------------------------------------------------------------------

void read_size() {
  winsize size{};
  int rows = screen_rows;
  int columns = screen_columns;
  if (::ioctl(state.tty, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    rows = size.ws_row;
    columns = size.ws_col;
  }
  state.presenter->resize(rows, columns);
  rebuild_restore_bytes();
  state.restore_after_frame = true;
}

void enter_raw_mode() {
  while (::tcsetattr(state.tty, TCSANOW, &state.raw) < 0 && errno == EINTR) {
  }
  shared.armed = 1;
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

// Opens the controlling terminal and puts it in raw mode; ends the process when there is none.
void take_terminal() {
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
  // (write_tty). The descriptor is this process's own, so no other program sees the flag.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  state.tty = fd;
  state.gone = false;
  state.stdout_lines.clear();
  shared.tty = fd;
  shared.saved = saved;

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
  state.raw = raw;

  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    state.wake_read = pipe_ends[0];
    shared.wake_write = pipe_ends[1];
  }

  // Standard output shows the screen when it is this same terminal: our controlling terminal.
  // (fstat of the /dev/tty descriptor names /dev/tty itself, not the device behind it.)
  const pid_t session = ::getsid(0);
  state.stdout_is_screen = ::isatty(1) == 1 && session >= 0 && ::tcgetsid(1) == session;

  state.presenter.emplace(capabilities());
  read_size();
  static bool exit_hook_registered = false;
  if (!exit_hook_registered) {
    exit_hook_registered = true;
    std::atexit(restore_at_exit);
  }
  install_signal_handlers();
  enter_raw_mode();
  state.active = true;
  set_model_adapter_kind(kind_of(capabilities()));
}

// Handles what the signal handlers reported through the self-pipe.
void handle_wakeups() {
  char reasons[64];
  bool resized = false;
  bool continued = false;
  for (;;) {
    const ssize_t count = ::read(state.wake_read, reasons, sizeof reasons);
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (reasons[i] == 'W') resized = true;
      if (reasons[i] == 'C') continued = true;
    }
  }
  if (!state.active) return;
  if (continued) enter_raw_mode();
  if (resized || continued) {
    read_size();  // also marks the whole picture for repainting
    present_screen();
  }
}

}  // namespace

bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      if (errno == EAGAIN) {
        pollfd wait{fd, POLLOUT, 0};
        ::poll(&wait, 1, 100);
        continue;
      }
      return false;
    }
    if (written == 0) {
      errno = EIO;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

void set_text_mode() {
  clear_error();
  if (!state.headless) {
    if (!state.active) {
      take_terminal();
    } else {
      state.presenter->invalidate();
    }
  }
  // The cleared terminal is shown with the first frame (at the next wait for a key, bell or
  // the end), so a program's start is one write.
  reset_text_screen();
}

void set_width(std::int16_t columns) {
  clear_error();
  if (columns != screen_columns) {
    raise_error(error_display);
    return;
  }
  set_text_mode();
}

void beep() {
  if (state.headless) {
    ring_bell();
    return;
  }
  if (state.active) {
    ring_bell();
    present_screen();
    return;
  }
  // No picture on a terminal (before set_text_mode): the bell goes to the terminal itself,
  // never into standard output, which may be a file or a pipe.
  const int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  write_all(fd, "\a", 1);
  ::close(fd);
}

void print_line_stdout(std::string_view text) {
  const bool to_screen =
      state.headless ? state.headless_stdout_screen : state.active && state.stdout_is_screen;
  if (to_screen) {
    echo_text(text);
    echo_text("\r\n");
    if (!state.headless) {
      state.stdout_lines += text;
      state.stdout_lines += "\r\n";
    }
    return;
  }
  // A file or a pipe takes the text in the locale's character set, the one typed text comes
  // in: what reads it shows the glyphs of the screen.
  std::string line = state.headless
                         ? std::string(text)
                         : text_in_charset(text, typed_character_set(process_environment()));
  line += "\r\n";
  // A pipe nobody reads refuses the write (EPIPE, recorded) rather than ending the process:
  // SIGPIPE is held back for this write and a resulting one taken away.
  sigset_t pipe_signal;
  sigset_t previous_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_mask);
  std::size_t stored = 0;
  while (stored < line.size()) {
    const ssize_t written = ::write(1, line.data() + stored, line.size() - stored);
    if (written < 0) {
      if (errno == EINTR) continue;
      const int reason = errno;
      if (reason == EPIPE && !sigismember(&previous_mask, SIGPIPE)) {
        const timespec no_wait{};
        ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
      }
      // Refused: the system's reason; after part of the line, the rest is lost. A full
      // disk is the same failure as a short write.
      raise_error(stored > 0 || reason == ENOSPC ? static_cast<std::int16_t>(error_disk_full)
                                                 : static_cast<std::int16_t>(reason));
      break;
    }
    if (written == 0) {
      raise_error(error_disk_full);
      break;
    }
    stored += static_cast<std::size_t>(written);
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

AdapterKind adapter_kind() {
  if (state.headless) return model_adapter_kind();
  if (!state.capabilities) {
    // Before set_text_mode: ask the terminal database about the terminal we would use.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    const bool have_terminal = fd >= 0 || ::isatty(1);
    if (fd >= 0) ::close(fd);
    if (!have_terminal) {
      set_model_adapter_kind(AdapterKind::colour);  // no terminal to ask
      return AdapterKind::colour;
    }
  }
  const AdapterKind kind = kind_of(capabilities());
  set_model_adapter_kind(kind);
  return kind;
}

void present_screen() {
  if (!state.active || state.gone) return;
  state.frame.clear();
  state.presenter->render(screen_buffer(), take_damaged_rows(), cursor(), state.frame);
  const int bells = take_pending_bells();
  if (state.restore_after_frame && !state.frame.empty()) {
    rebuild_restore_bytes();
    state.restore_after_frame = false;
  }
  state.frame.append(static_cast<std::size_t>(bells), '\a');
  write_tty(state.frame);
}

void repaint_whole_terminal() {
  if (state.active) state.presenter->invalidate();
}

bool terminal_active() {
  return state.active;
}

TerminalInput read_terminal_input(std::uint8_t* buffer, std::size_t size, int timeout_ms) {
  TerminalInput input;
  if (!state.active || state.gone || size == 0) return input;
  pollfd waits[2] = {{state.tty, POLLIN, 0}, {state.wake_read, POLLIN, 0}};
  const nfds_t count = state.wake_read >= 0 ? 2 : 1;
  const int ready = ::poll(waits, count, timeout_ms);
  if (ready < 0) {
    if (errno == EINTR) {
      input.signalled = true;
      handle_wakeups();
    }
    return input;
  }
  if (count == 2 && (waits[1].revents & POLLIN) != 0) {
    input.signalled = true;
    handle_wakeups();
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
      terminal_gone();  // end of input or an error: the terminal is no longer there
    }
  }
  if ((waits[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) terminal_gone();
  return input;
}

void set_input_while_writing(InputWhileWriting take_input) {
  state.input_while_writing = take_input;
}

void use_headless_display(bool stdout_is_screen) {
  state.headless = true;
  state.headless_stdout_screen = stdout_is_screen;
}

void end_by_hang_up() {
  if (state.active) {
    shared.armed = 0;
    ::tcsetattr(state.tty, TCSANOW, &shared.saved);
    state.active = false;
  }
  std::fflush(stdout);
  end_by_signal(SIGHUP);
}

void end_by_break() {
  restore_terminal();
  std::fflush(stdout);
  end_by_signal(SIGINT);
}

}  // namespace console
