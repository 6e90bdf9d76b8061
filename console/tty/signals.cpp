#include "console/tty/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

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
  int wake_read = -1;                    // the self-pipe's read end
  int wake_write = -1;                   // the self-pipe's write end
};
SignalShared shared;

// Async-signal-safe: only write() and tcsetattr(). The terminal's descriptor does not block,
// so a full output queue is waited out with poll().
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

}  // namespace

void prepare_signal_restore(int tty, const termios& saved) {
  shared.tty = tty;
  shared.saved = saved;
  int pipe_ends[2];
  if (::pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK) == 0) {
    shared.wake_read = pipe_ends[0];
    shared.wake_write = pipe_ends[1];
  }
}

void set_signal_restore_bytes(std::string_view bytes) {
  const int next = shared.active == 0 ? 1 : 0;
  const std::size_t length = std::min(bytes.size(), sizeof shared.restore[0]);
  std::memcpy(shared.restore[next], bytes.data(), length);
  shared.restore_length[next] = length;
  shared.active = next;
}

void arm_signal_restore() {
  shared.armed = 1;
}

void disarm_signal_restore() {
  shared.armed = 0;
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

int signal_wake_descriptor() {
  return shared.wake_read;
}

SignalsTold take_signals_told() {
  SignalsTold told;
  char reasons[64];
  for (;;) {
    const ssize_t count = ::read(shared.wake_read, reasons, sizeof reasons);
    if (count <= 0) break;
    for (ssize_t i = 0; i < count; ++i) {
      if (reasons[i] == 'W') told.resized = true;
      if (reasons[i] == 'C') told.continued = true;
    }
  }
  return told;
}

void end_by_signal(int signal_number) {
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

}  // namespace console
