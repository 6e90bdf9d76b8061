/*
 * Starts a child process on a new pseudo-terminal and reports whether its program really began to
 * run. The parent first does the work that allocates memory: it finds the program, builds the
 * argument arrays, and opens the pty and a close-on-exec pipe. After fork the child only sets up
 * its session, streams and directory and calls execve, sending an errno through the pipe if a step
 * fails. The parent waits on that pipe, then either reaps the child and throws or hands the pid
 * and both pty ends to the caller.
 */
#include "tests/e2e/pty_launcher.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace e2e {
namespace {

[[noreturn]] void fail(const std::string& what, int error) {
  throw std::runtime_error(what + ": " + std::strerror(error));
}

// Setting fd to -1 makes a second call harmless, so close_all may run after some descriptors are
// already closed.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

std::int64_t monotonic_ns() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Opens the pty: the master non-blocking, the slave ready to be the child's terminal.
void open_pty(const PtySpawn& spawn, PtyChild& child) {
  child.master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (child.master < 0) fail("posix_openpt", errno);
  // The slave can't be opened until the master is unlocked.
  if (grantpt(child.master) != 0 || unlockpt(child.master) != 0) fail("grantpt/unlockpt", errno);
  if (fcntl(child.master, F_SETFL, fcntl(child.master, F_GETFL) | O_NONBLOCK) == -1) {
    fail("fcntl", errno);
  }
  char name[128];
  if (ptsname_r(child.master, name, sizeof name) != 0) fail("ptsname_r", errno);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(spawn.rows);
  size.ws_col = static_cast<unsigned short>(spawn.columns);
  // Set before the child exists, so its first size query already gets the wanted rows and columns.
  if (ioctl(child.master, TIOCSWINSZ, &size) == -1) fail("TIOCSWINSZ", errno);
  child.slave = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (child.slave < 0) fail(std::string("open ") + name, errno);
  if (tcgetattr(child.slave, &child.initial_termios) == -1) fail("tcgetattr", errno);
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
int exec_child(const PtySpawn& spawn, const PtyChild& child, const std::string& path,
               char* const* argv, char* const* environment) {
  // A blocked signal mask and ignored signals both survive execve, so they are reset here or the
  // program would inherit the caller's.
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
  // Must come before TIOCSCTTY: only a session leader without a terminal can take one.
  if (setsid() == -1) return errno;
  if (child.slave >= 0 && ioctl(child.slave, TIOCSCTTY, 0) == -1) return errno;
  // Without a pty the slave is -1, so the caller must give all three descriptors; otherwise dup2
  // fails with EBADF and the start is reported as failed.
  const int in = spawn.stdin_fd >= 0 ? spawn.stdin_fd : child.slave;
  const int out = spawn.stdout_fd >= 0 ? spawn.stdout_fd : child.slave;
  const int err = spawn.stderr_fd >= 0 ? spawn.stderr_fd : child.slave;
  if (!place_fd(in, 0) || !place_fd(out, 1) || !place_fd(err, 2)) return errno;
  // From here a relative program path counts from the new directory, not from the caller's.
  if (!spawn.working_directory.empty() && chdir(spawn.working_directory.c_str()) == -1) {
    return errno;
  }
  execve(path.c_str(), argv, environment);
  return errno;
}

}  // namespace

std::string find_program(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view directories = path != nullptr ? path : "/usr/local/bin:/usr/bin:/bin";
  while (!directories.empty()) {
    const std::size_t colon = directories.find(':');
    const std::string_view directory = directories.substr(0, colon);
    directories =
        colon == std::string_view::npos ? std::string_view() : directories.substr(colon + 1);
    // An empty PATH entry means the current directory: ":/bin" tries "./name" first.
    std::string candidate(directory.empty() ? std::string_view(".") : directory);
    candidate += '/';
    candidate += name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return name;
}

PtyChild spawn_on_pty(const PtySpawn& spawn) {
  if (spawn.argv.empty()) throw std::runtime_error("no program given");
  const std::string path = find_program(spawn.argv[0]);
  std::vector<std::string> argv = spawn.argv, environment = spawn.environment;
  std::vector<char*> argv_pointers, env_pointers;
  // The pointers lead into these local copies, which must stay unchanged until execve.
  for (std::string& word : argv) argv_pointers.push_back(word.data());
  argv_pointers.push_back(nullptr);
  for (std::string& entry : environment) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);

  PtyChild child;
  int exec_error[2] = {-1, -1};
  auto close_all = [&] {
    close_fd(child.master);
    close_fd(child.slave);
    close_fd(exec_error[0]);
    close_fd(exec_error[1]);
  };
  try {
    if (spawn.controlling_terminal) open_pty(spawn, child);
    if (pipe2(exec_error, O_CLOEXEC) == -1) fail("pipe2", errno);
    if (!spawn.working_directory.empty() && access(spawn.working_directory.c_str(), X_OK) != 0) {
      fail("working directory " + spawn.working_directory, errno);
    }
  } catch (...) {
    close_all();
    throw;
  }

  child.fork_ns = monotonic_ns();
  child.pid = fork();
  if (child.pid == -1) {
    // Saved first, since closing descriptors may overwrite errno.
    const int error = errno;
    close_all();
    fail("fork", error);
  }
  if (child.pid == 0) {
    const int failure = exec_child(spawn, child, path, argv_pointers.data(), env_pointers.data());
    const ssize_t ignored = write(exec_error[1], &failure, sizeof failure);
    (void)ignored;
    // Unlike exit, _exit runs no handlers and flushes no buffers copied from the parent.
    _exit(127);
  }

  // The pipe's write end closes at execve: a read of nothing means the program runs.
  close_fd(exec_error[1]);
  int failure = 0;
  ssize_t got;
  do {
    got = read(exec_error[0], &failure, sizeof failure);
  } while (got == -1 && errno == EINTR);
  if (got == static_cast<ssize_t>(sizeof failure)) {
    int status = 0;
    while (waitpid(child.pid, &status, 0) == -1 && errno == EINTR) {
    }
    close_all();
    fail("cannot start " + path, failure);
  }
  close_fd(exec_error[0]);
  return child;
}

void kill_and_reap(pid_t pid) {
  // With 0, kill would hit the caller's own process group.
  if (pid <= 0) return;
  kill(-pid, SIGKILL);  // the child leads its own session and process group
  kill(pid, SIGKILL);
  int status = 0;
  while (waitpid(pid, &status, 0) == -1 && errno == EINTR) {
  }
}

}  // namespace e2e
