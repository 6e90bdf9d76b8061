// Starts a program on a pseudo-terminal: the one way the end-to-end harness and the benchmark
// driver spawn the programs they watch. The child leads its own session with the pty's slave
// as its controlling terminal, its signals are back at their defaults, and a failure up to
// execve comes back to the caller as an exception with the child's reason.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

struct PtySpawn {
  std::vector<std::string> argv;         // argv[0] is searched in PATH when it holds no '/'
  std::vector<std::string> environment;  // the child's whole environment, "NAME=value"
  std::string working_directory;         // empty: this process's
  int rows = 25;                         // the pty's window size
  int columns = 80;
  // False: no pty is opened; the child gets its own session and no controlling terminal.
  bool controlling_terminal = true;
  // The child's standard input, output and error: -1 is the pty's slave. The caller keeps
  // these descriptors and closes them once the child has started.
  int stdin_fd = -1;
  int stdout_fd = -1;
  int stderr_fd = -1;
  int cpu = -1;  // the processor the child runs on; -1 leaves it to the scheduler
};

// A started child. Both pty ends are close-on-exec and the master is non-blocking; the caller
// owns them. The slave stays open here so no output is lost when the child closes its side.
struct PtyChild {
  pid_t pid = -1;
  int master = -1;  // -1 without a controlling terminal
  int slave = -1;
  termios initial_termios{};  // the slave's settings before the child ran
  std::int64_t fork_ns = 0;   // CLOCK_MONOTONIC just before fork, nanoseconds
};

// Starts the child. Throws std::runtime_error naming what failed (and the child's errno when
// setting it up or execve failed); nothing it opened stays open then.
PtyChild spawn_on_pty(const PtySpawn& spawn);

// Kills the child's process group and the child, then reaps it.
void kill_and_reap(pid_t pid);

// The path execve is given for name: name itself when it holds a '/', else the first
// executable of that name in PATH, else name (execve then reports it missing).
std::string find_program(const std::string& name);

}  // namespace e2e
