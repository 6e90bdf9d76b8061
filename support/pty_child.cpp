/*
 * Starts a program on a new pseudo-terminal and carries bytes, signals and window sizes to it. The
 * constructor opens the pty, forks, and learns through a close-on-exec pipe whether execve worked;
 * the object then owns the master, a slave descriptor of its own and the pid. Input and output
 * share the non-blocking master, so type also has output drained while it waits for room. Only
 * running records the exit status, and send_signal and the destructor check it so as not to signal
 * a pid that has already been reaped.
 */
#include "support/pty_child.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace support {
namespace {

// The error is a parameter so that a caller can save errno before cleaning up, as fork_child does.
[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// The pty's two ends: the master non-blocking, the slave ready to be the child's terminal.
struct PtyEnds {
  int master = -1;
  int slave = -1;
  termios initial{};
};

// Each descriptor is stored in pty as soon as it is open, so the constructor can close whatever
// was opened when a later step throws.
void open_pty(const PtySpawn& spawn, PtyEnds& pty) {
  pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.master < 0) fail("posix_openpt", errno);
  if (grantpt(pty.master) != 0 || unlockpt(pty.master) != 0) fail("grantpt/unlockpt", errno);
  if (fcntl(pty.master, F_SETFL, fcntl(pty.master, F_GETFL) | O_NONBLOCK) == -1) {
    fail("fcntl", errno);
  }
  char name[128];
  if (ptsname_r(pty.master, name, sizeof name) != 0) fail("ptsname_r", errno);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(spawn.rows);
  size.ws_col = static_cast<unsigned short>(spawn.columns);
  // Set before the fork, so the program finds the right size from its first look.
  if (ioctl(pty.master, TIOCSWINSZ, &size) == -1) fail("TIOCSWINSZ", errno);
  // O_NOCTTY keeps the terminal from becoming this process's own; the child claims it with
  // TIOCSCTTY.
  pty.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (pty.slave < 0) fail(std::string("open ") + name, errno);
  if (tcgetattr(pty.slave, &pty.initial) == -1) fail("tcgetattr", errno);
}

// In the child: makes fd the descriptor target, open across exec.
bool place_fd(int fd, int target) {
  // dup2 onto the same number does nothing and would leave close-on-exec set, so the flag is
  // cleared by hand. A real dup2 copy starts without it.
  if (fd == target) return fcntl(fd, F_SETFD, 0) != -1;
  return dup2(fd, target) != -1;
}

// In the child, from fork to execve: async-signal-safe calls only. Gives the errno of the
// step that failed.
int exec_child(const PtySpawn& spawn, int slave, const std::string& path, char* const* argv,
               char* const* environment) {
  // A blocked mask and ignored signals survive execve, so without these resets the program would
  // inherit them from the parent.
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGTSTP, SIGTTOU, SIGTTIN}) {
    signal(sig, SIG_DFL);
  }
  if (spawn.cpu >= 0) {
    cpu_set_t only;
    CPU_ZERO(&only);
    CPU_SET(spawn.cpu, &only);
    sched_setaffinity(0, sizeof only, &only);  // best effort: an error leaves it unpinned
  }
  // Only a session leader without a terminal can claim one, so this comes before TIOCSCTTY. It
  // also makes the child's group number its pid, which kill_and_reap uses.
  if (setsid() == -1) return errno;
  if (slave >= 0 && ioctl(slave, TIOCSCTTY, 0) == -1) return errno;
  const int in = spawn.stdin_fd >= 0 ? spawn.stdin_fd : slave;
  const int out = spawn.stdout_fd >= 0 ? spawn.stdout_fd : slave;
  const int err = spawn.stderr_fd >= 0 ? spawn.stderr_fd : slave;
  // Without a terminal, slave is -1, so all three descriptors must be given: dup2 of -1 fails, and
  // the start with it.
  if (!place_fd(in, 0) || !place_fd(out, 1) || !place_fd(err, 2)) return errno;
  if (!spawn.working_directory.empty() && chdir(spawn.working_directory.c_str()) == -1) {
    return errno;
  }
  execve(path.c_str(), argv, environment);
  return errno;
}

// Null-terminated pointers to the words, for execve.
std::vector<char*> pointers_to(std::vector<std::string>& words) {
  // The pointers lead into the strings, so words must stay alive and unchanged as long as they are
  // used.
  std::vector<char*> pointers;
  pointers.reserve(words.size() + 1);
  for (std::string& word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Forks and execs the child on the pty; gives its pid once execve has succeeded. The pipe's
// write end closes at execve: a read of nothing from it means the program runs.
pid_t fork_child(const PtySpawn& spawn, int slave, Clock::time_point& started) {
  const std::string path = find_program(spawn.argv[0]);
  // Everything that allocates is done before the fork, because the child may not allocate between
  // fork and execve.
  std::vector<std::string> argv = spawn.argv, environment = spawn.environment;
  const std::vector<char*> argv_pointers = pointers_to(argv);
  const std::vector<char*> env_pointers = pointers_to(environment);
  int exec_error[2] = {-1, -1};
  if (pipe2(exec_error, O_CLOEXEC) == -1) fail("pipe2", errno);
  started = Clock::now();
  const pid_t pid = fork();
  if (pid == -1) {
    const int error = errno;
    close_fd(exec_error[0]);
    close_fd(exec_error[1]);
    fail("fork", error);
  }
  if (pid == 0) {
    const int failure = exec_child(spawn, slave, path, argv_pointers.data(), env_pointers.data());
    const ssize_t ignored = write(exec_error[1], &failure, sizeof failure);
    (void)ignored;
    // _exit leaves out the exit handlers and the flushing of stdio buffers, which are copies of
    // the parent's.
    _exit(127);
  }
  // While the parent held this end open, the read below would never see the end of the pipe.
  close_fd(exec_error[1]);
  int failure = 0;
  ssize_t got;
  do {
    got = read(exec_error[0], &failure, sizeof failure);
  } while (got == -1 && errno == EINTR);
  close_fd(exec_error[0]);
  // The child sent its errno and is exiting: it is reaped here, so that no zombie stays, before
  // the error is thrown.
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
    }
    fail("cannot start " + path, failure);
  }
  return pid;
}

}  // namespace

std::string to_string(const ExitStatus& status) {
  if (status.exited) return "exit status " + std::to_string(status.code);
  const char* name = strsignal(status.signal);
  return "killed by signal " + std::to_string(status.signal) + " (" + (name ? name : "?") + ")";
}

// An empty entry means the current directory: "/a::/b" tries /a, then ".", then /b. When nothing
// is found the bare name goes back, and execve then decides.
std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    const std::string_view directory = directories.substr(0, colon);
    directories =
        colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    std::string candidate(directory.empty() ? std::string_view(".") : directory);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

void kill_and_reap(pid_t pid) {
  // kill takes 0 and -1 as whole sets of processes, so such values must not get through.
  if (pid <= 0) return;
  kill(-pid, SIGKILL);  // a child on a pty leads its own session and process group
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

// Setting fd to -1 makes a second call do nothing, which the destructor needs after hang_up.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

PtyChild::PtyChild(const PtySpawn& spawn) {
  if (spawn.argv.empty()) throw std::runtime_error("no program given");
  PtyEnds pty;
  try {
    if (spawn.controlling_terminal) open_pty(spawn, pty);
    // Checked here as well as in the child, so that the message names the directory; a failing
    // chdir would be reported as the program not starting.
    if (!spawn.working_directory.empty() && access(spawn.working_directory.c_str(), X_OK) != 0) {
      fail("working directory " + spawn.working_directory, errno);
    }
    pid_ = fork_child(spawn, pty.slave, started_);
  } catch (...) {
    close_fd(pty.master);
    close_fd(pty.slave);
    throw;
  }
  master_ = pty.master;
  slave_ = pty.slave;
  initial_termios_ = pty.initial;
}

PtyChild::~PtyChild() {
  if (pid_ > 0 && !status_) kill_and_reap(pid_);
  close_fd(master_);
  close_fd(slave_);
}

bool PtyChild::read_available() {
  if (master_ < 0) return false;
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      // The bytes are kept twice: as a chunk with the time of its read, and joined to output_.
      chunks_.push_back(
          OutputChunk{Clock::now(), std::string(buffer, static_cast<std::size_t>(n))});
      output_ += chunks_.back().bytes;
      any = true;
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    return any;  // EAGAIN, or EIO once every slave descriptor but ours has gone
  }
}

void PtyChild::wait_for_output(std::chrono::milliseconds wait) const {
  pollfd fd{master_, POLLIN, 0};
  // With no descriptors poll just sleeps for the time given, so a caller's loop does not spin
  // after a hang-up.
  poll(master_ >= 0 ? &fd : nullptr, master_ >= 0 ? 1 : 0, static_cast<int>(wait.count()));
}

// A program blocked on its own output reads no input, so output is drained whenever the terminal
// is full. A while_full function replaces read_available and must do that reading itself. The
// deadline is looked at only when a write finds no room.
void PtyChild::type(std::string_view bytes, std::chrono::milliseconds deadline,
                    const std::function<void()>& while_full) {
  if (master_ < 0) throw std::runtime_error("cannot type: the terminal has hung up");
  const auto end = Clock::now() + deadline;
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    if (n == -1 && errno != EAGAIN) fail("typing", errno);
    if (Clock::now() > end) throw std::runtime_error("typing: the program reads no input");
    pollfd fd{master_, POLLOUT, 0};
    poll(&fd, 1, 10);
    if (while_full) {
      while_full();
    } else {
      read_available();
    }
  }
}

void PtyChild::write_as_program(std::string_view bytes) {
  if (slave_ < 0) throw std::runtime_error("no terminal to write to");
  while (!bytes.empty()) {
    // The slave is blocking: more bytes than the pty holds wait here until the master is read,
    // which this loop does not do.
    const ssize_t n = ::write(slave_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      fail("writing to the terminal", errno);
    }
  }
}

void PtyChild::resize(int rows, int columns) {
  if (master_ < 0) throw std::runtime_error("cannot resize: the terminal has hung up");
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  // The kernel sends SIGWINCH to the terminal's foreground group when the size changes.
  if (ioctl(master_, TIOCSWINSZ, &size) == -1) fail("TIOCSWINSZ", errno);
}

// Both ends go, and closing the master hangs up the terminal for the child. Afterwards type and
// resize throw, and read_available gives false.
void PtyChild::hang_up() {
  close_fd(master_);
  close_fd(slave_);
}

termios PtyChild::current_termios() const {
  termios now{};
  const int fd = slave_ >= 0 ? slave_ : master_;
  if (fd < 0 || tcgetattr(fd, &now) == -1) fail("tcgetattr", errno);
  return now;
}

bool PtyChild::running(bool block) {
  // A child can be reaped only once, so a recorded status answers later calls without another
  // waitpid.
  if (pid_ <= 0 || status_) return false;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got == -1 && errno == EINTR);
  // With WNOHANG, waitpid gives 0 while the child still runs.
  if (got != pid_) return true;
  if (WIFEXITED(status)) {
    status_ = ExitStatus{true, WEXITSTATUS(status), 0};
  } else if (WIFSIGNALED(status)) {
    status_ = ExitStatus{false, 0, WTERMSIG(status)};
  }
  return !status_;
}

void PtyChild::send_signal(int signal) {
  // The signal goes to the child alone, not its group, and nothing is sent once its status is
  // recorded.
  if (pid_ > 0 && !status_ && kill(pid_, signal) == -1) fail("kill", errno);
}

}  // namespace support
