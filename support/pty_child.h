// A program on a pseudo-terminal, and the one owner of it: starts it, types keys at it, keeps
// every byte it writes with the time it was read, changes the terminal's size, hangs the
// terminal up, and reaps or kills it. The end-to-end session and the benchmark both drive
// their programs through it.
//
// The child leads its own session with the pty's slave as its controlling terminal, its
// signals are back at their defaults, and a failure up to execve comes back to the caller as
// an exception with the child's reason. Every descriptor is close-on-exec; the slave stays
// open here so no output is lost when the child closes its side.
#pragma once

#include <sys/types.h>  // IWYU pragma: keep
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/clock.h"

namespace support {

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

// What a finished child did.
struct ExitStatus {
  bool exited = false;  // ended by exit(); code is valid
  int code = 0;
  int signal = 0;  // the signal that ended it, when not exited
  bool exited_with(int status) const { return exited && code == status; }
  bool killed_by(int sig) const { return !exited && signal == sig; }
};
std::string to_string(const ExitStatus& status);  // "exit status 0", "killed by signal 15 (...)"

// One read of the program's output, stamped as the read returned.
struct OutputChunk {
  Clock::time_point time;
  std::string bytes;
};

class PtyChild {
 public:
  // Starts the child. Throws std::runtime_error naming what failed (and the child's errno
  // when setting it up or execve failed); nothing it opened stays open then.
  explicit PtyChild(const PtySpawn& spawn);
  ~PtyChild();  // kills the child's process group if it still runs, reaps it, closes the pty
  PtyChild(const PtyChild&) = delete;
  PtyChild& operator=(const PtyChild&) = delete;

  pid_t pid() const { return pid_; }
  Clock::time_point started() const { return started_; }  // just before fork
  // The master side, for waiting on; -1 without a terminal or after the hang-up.
  int master() const { return master_; }

  // Reads all the output there is without waiting and adds it to the record; true when
  // anything came.
  bool read_available();
  // Waits at most the given time for output to read (or for the terminal to go).
  void wait_for_output(std::chrono::milliseconds wait) const;
  // The record: every read in order, and all the bytes together.
  const std::vector<OutputChunk>& chunks() const { return chunks_; }
  const std::string& output() const { return output_; }

  // Writes the bytes as typed keys. While the terminal takes no more, calls while_full (by
  // default read_available: the program may be blocked writing) until deadline has passed
  // since the call. Throws std::runtime_error when the terminal has gone or stays full.
  void type(std::string_view bytes, std::chrono::milliseconds deadline,
            const std::function<void()>& while_full = {});
  // Writes the bytes from the slave side, as a shell would after the program.
  void write_as_program(std::string_view bytes);

  // Changes the size of the pty; the child gets SIGWINCH.
  void resize(int rows, int columns);
  // Closes the master side (and this side's slave): the terminal hangs up.
  void hang_up();
  // The pty's settings now, and as they were before the child started.
  termios current_termios() const;
  const termios& initial_termios() const { return initial_termios_; }

  // Reaps the child if it has ended (with block, waits for that); true while it runs.
  bool running(bool block = false);
  const std::optional<ExitStatus>& exit_status() const { return status_; }
  void send_signal(int signal);

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;
  termios initial_termios_{};
  Clock::time_point started_;
  std::optional<ExitStatus> status_;
  std::vector<OutputChunk> chunks_;
  std::string output_;
};

// Kills a process's group and the process, then reaps it.
void kill_and_reap(pid_t pid);

// Closes the descriptor when it is open, and marks it closed (-1).
void close_fd(int& fd);

// The path execve is given for name: name itself when it holds a '/', else the first
// executable of that name in PATH, else name (execve then reports it missing).
std::string find_program(const std::string& name);

}  // namespace support
