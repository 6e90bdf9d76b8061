// A program on a pseudo-terminal whose output feeds a terminal emulator of the same size:
// keys are typed at it, the screen is read back, and every wait gives a result that names
// what was awaited and shows the screen. No test framework is needed; the screenshot tool
// uses it too.
//
// The child runs in its own session with the pty slave as its controlling terminal and as
// stdin/stdout/stderr, unless LaunchOptions redirects a stream (to a file or a captured pipe)
// or asks for no terminal at all. Its environment is the test's, less the variables that
// would change how a program sees the terminal, plus TERM, LANG and LC_ALL (C.UTF-8) and the
// extra variables given (child_environment.h). The destructor kills the child's process group
// and reaps it.
//
// Keys are typed as the bytes a terminal sends (support::key::up is "\x1b[A"). A lone Esc is only
// an Esc to the program once its key decoder has waited for more, so wait for its effect
// before typing the next key. Every byte the program writes is kept with the time it was
// read (output_chunks, mark, output_since).
#pragma once

#include <sys/types.h>  // IWYU pragma: keep
#include <termios.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/clock.h"
#include "support/emulator_screen.h"
#include "support/pty_child.h"

namespace support {

// Where a standard stream of the child goes.
struct StreamTarget {
  enum class Kind { terminal, file, capture, null };
  Kind kind = Kind::terminal;
  std::string path;  // for file: created or truncated
};

struct LaunchOptions {
  std::vector<std::string> argv;         // argv[0] is searched in PATH when it holds no '/'
  std::vector<std::string> environment;  // "NAME=value" added, overriding the inherited ones
  std::vector<std::string> unset;        // names removed from the environment
  std::string working_directory;         // empty: the test's own
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";  // LANG and LC_ALL; empty leaves them out
  StreamTarget stdin_target;       // terminal or null (or file, read from)
  StreamTarget stdout_target;
  StreamTarget stderr_target;
  // False: the child gets its own session but no controlling terminal, stdin from /dev/null
  // and stdout/stderr captured unless given otherwise; the screen then stays empty.
  bool controlling_terminal = true;
};

// The outcome of a wait: true when the awaited state came. On failure, message names what
// was awaited and holds the screen, the cursor and the child's state.
struct WaitResult {
  bool ok = false;
  std::string message;
  explicit operator bool() const { return ok; }
};

// A place in the output record.
struct Mark {
  std::size_t chunk = 0;   // index of the first chunk after the mark
  std::size_t offset = 0;  // total bytes before the mark
  Clock::time_point time;
};

inline constexpr std::chrono::milliseconds default_deadline{10000};
inline constexpr std::chrono::milliseconds default_quiet{150};

class Session {
 public:
  // Throws std::runtime_error if the program cannot start.
  explicit Session(const LaunchOptions& options);
  ~Session();  // kills the child's process group if it still runs, reaps it, closes all
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t pid() const { return child_->pid(); }
  const EmulatorScreen& screen() const { return *screen_; }

  // Writes bytes to the terminal as typed keys (reading output meanwhile).
  void type(std::string_view bytes);

  // Reads what output is there, waiting up to the given time for the first of it.
  void pump(std::chrono::milliseconds wait = std::chrono::milliseconds{0});

  // Waits until the program has written nothing for quiet, at most until deadline.
  WaitResult settle(std::chrono::milliseconds quiet = default_quiet,
                    std::chrono::milliseconds deadline = default_deadline);
  // Waits until the predicate holds on the screen (checked after every read).
  WaitResult wait_until(const std::function<bool(const EmulatorScreen&)>& predicate,
                        std::string_view description,
                        std::chrono::milliseconds deadline = default_deadline);
  // Waits until the row shows text starting at the column.
  WaitResult wait_for_text(int row, int column, std::string_view text,
                           std::chrono::milliseconds deadline = default_deadline);
  // Waits until the text appears anywhere on the screen.
  WaitResult wait_for_text_anywhere(std::string_view text,
                                    std::chrono::milliseconds deadline = default_deadline);
  // Waits until the child has ended (reading its last output), then reaps it.
  WaitResult wait_for_exit(std::chrono::milliseconds deadline = default_deadline);

  // The child's end, once wait_for_exit (or any read) has seen it.
  std::optional<ExitStatus> exit_status() const { return child_->exit_status(); }
  bool running() { return child_->running(); }

  // Changes the size of the pty (the child gets SIGWINCH) and of the emulator.
  void resize(int rows, int columns);
  // Sends a signal to the child.
  void send_signal(int signal) { child_->send_signal(signal); }
  // Closes the master side: the terminal hangs up. Nothing can be typed or read afterwards.
  void hang_up();

  // The pty's settings now, and as they were before the child started.
  termios current_termios() const { return child_->current_termios(); }
  const termios& initial_termios() const { return child_->initial_termios(); }
  // True when every field of the current settings equals the initial ones (as `stty -g`).
  bool termios_unchanged() const;
  // The fields that differ between the initial and the current settings, for messages.
  std::string termios_difference() const;

  // Writes bytes to the terminal from the slave side, as a shell would after the program.
  void write_as_program(std::string_view bytes) { child_->write_as_program(bytes); }

  // Captured standard output and standard error (StreamTarget::Kind::capture).
  const std::string& captured_stdout() const { return captured_stdout_; }
  const std::string& captured_stderr() const { return captured_stderr_; }

  // The output record.
  const std::vector<OutputChunk>& output_chunks() const { return child_->chunks(); }
  std::size_t output_size() const { return child_->output().size(); }
  Mark mark() const;
  std::string output_since(const Mark& mark) const;
  const std::string& all_output() const { return child_->output(); }

  // The screen, the cursor, the events, the child's state and the tail of the output.
  std::string report() const;

 private:
  bool read_available();  // true when anything was read
  WaitResult fail(std::string_view what) const;

  std::unique_ptr<EmulatorScreen> screen_;
  std::unique_ptr<PtyChild> child_;
  std::size_t chunks_fed_ = 0;  // the chunks of the record the screen has seen
  int stdout_pipe_ = -1;
  int stderr_pipe_ = -1;
  std::string captured_stdout_, captured_stderr_;
  Clock::time_point last_output_;
  std::string command_;  // for messages
};

}  // namespace support
