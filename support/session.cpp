/*
 * Runs a program on a pseudo-terminal and keeps an emulator's screen in step with what it writes.
 * Output comes in through read_available, which feeds new chunks of the child's record to the
 * screen, types the screen's answers back and drains the capture pipes. The waits are loops around
 * it and pump, which can sleep in poll first, so the screen advances only while a caller is inside
 * one of these calls. Typing reads as well while the terminal is full, so the two can nest. A wait
 * that runs out returns a result holding the report, while a failure to type throws with it.
 */
#include "support/session.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "support/bytes_text.h"
#include "support/child_environment.h"
#include "support/utf8.h"

namespace support {
namespace {

using std::chrono::milliseconds;

[[noreturn]] void fail_setup(std::string_view what) {
  throw std::runtime_error(std::string(what) + ": " + std::strerror(errno));
}

// Opens the descriptor a redirected stream gets in the child; parent_end receives the read end
// of a capture pipe.
int open_stream(const StreamTarget& target, bool for_input, int& parent_end) {
  switch (target.kind) {
    case StreamTarget::Kind::terminal:
      // PtyChild takes -1 to mean the pty's slave, so there is nothing to open.
      return -1;
    case StreamTarget::Kind::null: {
      const int fd = ::open("/dev/null", (for_input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (fd < 0) fail_setup("open /dev/null");
      return fd;
    }
    case StreamTarget::Kind::file: {
      const int fd =
          for_input ? ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC)
                    : ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) fail_setup("open " + target.path);
      return fd;
    }
    case StreamTarget::Kind::capture: {
      if (for_input) throw std::runtime_error("standard input cannot be captured");
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) == -1) fail_setup("pipe2");
      // The two ends of a pipe have separate status flags, so only reads here stop blocking and
      // the child's writes behave as usual. read_available needs this: it reads until the pipe is
      // empty and would otherwise hang there.
      if (fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK) == -1) fail_setup("fcntl");
      parent_end = ends[0];
      return ends[1];
    }
  }
  return -1;
}

// Compares field by field, since comparing the raw memory would take in any padding bytes too.
bool equal_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

Session::Session(const LaunchOptions& options) {
  if (options.argv.empty()) throw std::runtime_error("no program given");
  for (const std::string& word : options.argv) command_ += (command_.empty() ? "" : " ") + word;
  screen_ = std::make_unique<EmulatorScreen>(options.rows, options.columns);

  PtySpawn spawn;
  spawn.argv = options.argv;
  ChildEnvironment environment;
  environment.term = options.term;
  environment.locale = options.locale;
  environment.set = options.environment;
  environment.unset = options.unset;
  spawn.environment = child_environment(environment);
  spawn.working_directory = options.working_directory;
  spawn.rows = options.rows;
  spawn.columns = options.columns;
  spawn.controlling_terminal = options.controlling_terminal;

  // Descriptors the child gets; all close-on-exec in this process, closed once it runs.
  int unused = -1;
  // This process must drop its copies once the child has its own: while it held the write end of a
  // capture pipe, reading that pipe would never report the end of the data.
  auto close_child_ends = [&] {
    close_fd(spawn.stdin_fd);
    close_fd(spawn.stdout_fd);
    close_fd(spawn.stderr_fd);
  };
  try {
    StreamTarget out = options.stdout_target, err = options.stderr_target,
                 in = options.stdin_target;
    // Without a pty there is no slave for -1 to stand for, so streams left at terminal are
    // redirected. Targets the caller set to something else are kept.
    if (!options.controlling_terminal) {
      if (in.kind == StreamTarget::Kind::terminal) in.kind = StreamTarget::Kind::null;
      if (out.kind == StreamTarget::Kind::terminal) out.kind = StreamTarget::Kind::capture;
      if (err.kind == StreamTarget::Kind::terminal) err.kind = StreamTarget::Kind::capture;
    }
    spawn.stdin_fd = open_stream(in, true, unused);
    spawn.stdout_fd = open_stream(out, false, stdout_pipe_);
    spawn.stderr_fd = open_stream(err, false, stderr_pipe_);
    child_ = std::make_unique<PtyChild>(spawn);
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptors opened so far are
    // closed here. Those not reached yet are still -1, which close_fd leaves alone.
    close_child_ends();
    close_fd(stdout_pipe_);
    close_fd(stderr_pipe_);
    throw;
  }
  close_child_ends();
  last_output_ = Clock::now();
}

Session::~Session() {
  // The child goes first, so it is never left writing to a pipe whose read end has been closed.
  child_.reset();
  close_fd(stdout_pipe_);
  close_fd(stderr_pipe_);
}

bool Session::read_available() {
  bool any = child_->read_available();
  // The screen sees each new read in turn; its answers to queries go back as typed.
  const std::vector<OutputChunk>& chunks = child_->chunks();
  while (chunks_fed_ < chunks.size()) {
    // The index moves on before the chunk is handled because type below may call read_available
    // again when the terminal is full. The nested call then starts at the next chunk and none is
    // fed twice. It may also grow the record and move its elements, so chunk must not be used
    // after type.
    const OutputChunk& chunk = chunks[chunks_fed_++];
    last_output_ = chunk.time;
    screen_->feed(chunk.bytes);
    const std::string answers = screen_->take_answers();
    if (!answers.empty()) type(answers);
  }
  char buffer[16384];
  for (auto [fd, text] :
       {std::pair{&stdout_pipe_, &captured_stdout_}, std::pair{&stderr_pipe_, &captured_stderr_}}) {
    // Ends when the pipe is empty or when close_fd sets the descriptor to -1 through the pointer.
    // Closing at the end of the data also keeps pump from polling a pipe that would report ready
    // every time. An interrupted read is tried again.
    while (*fd >= 0) {
      const ssize_t n = ::read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<std::size_t>(n));
        any = true;
      } else if (n == 0) {
        close_fd(*fd);  // every writer has gone
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  return any;
}

void Session::pump(std::chrono::milliseconds wait) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  // Descriptors that are not open are left out. With none left, poll serves as a plain sleep for
  // the given time.
  for (int fd : {child_->master(), stdout_pipe_, stderr_pipe_}) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  if (wait.count() > 0)
    poll(count > 0 ? fds.data() : nullptr, count, static_cast<int>(wait.count()));
  // The result of poll is not needed: after a timeout or a signal, reading simply finds whatever
  // is there.
  read_available();
}

void Session::type(std::string_view bytes) {
  try {
    // Passing this class's own read_available keeps the screen and the captured text moving while
    // the terminal is full. PtyChild's default would only extend its record.
    child_->type(bytes, default_deadline, [this] { read_available(); });
  } catch (const std::runtime_error& error) {
    throw std::runtime_error(std::string(error.what()) + "\n" + report());
  }
}

WaitResult Session::fail(std::string_view what) const {
  return WaitResult{false, "timed out waiting for " + std::string(what) + "\n" + report()};
}

WaitResult Session::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
  const auto start = Clock::now();
  const auto end = start + deadline;
  auto quiet_since = std::max(start, last_output_);
  for (;;) {
    if (read_available()) quiet_since = last_output_;
    const auto now = Clock::now();
    // Tested before the deadline, so quiet reached just as time runs out still counts as success.
    if (now - quiet_since >= quiet) return WaitResult{true, {}};
    if (now >= end)
      return fail("the output to settle (" + std::to_string(quiet.count()) + " ms quiet)");
    // Sleeps to the end of the quiet time or to the deadline, whichever is nearer: with 150 ms of
    // quiet wanted, output 40 ms ago and 500 ms left, that is 110 ms. The cast cuts 0.4 ms to 0,
    // for which pump would not wait at all, so 1 ms is the least.
    const auto left = std::min(quiet_since + quiet, end) - now;
    pump(std::max(milliseconds{1}, std::chrono::duration_cast<milliseconds>(left)));
    // pump has already read what arrived during the sleep, so the next read_available may find
    // nothing new. The time stamp shows that output came.
    if (last_output_ > quiet_since) quiet_since = last_output_;
  }
}

WaitResult Session::wait_until(const std::function<bool(const EmulatorScreen&)>& predicate,
                               std::string_view description, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    read_available();
    // The predicate is tested before the clock, so it gets at least one look at a freshly read
    // screen, even with a deadline of 0.
    if (predicate(*screen_)) return WaitResult{true, {}};
    if (Clock::now() >= end) return fail(description);
    // Called for its effect: it reaps a child that has ended, so the report after a timeout gives
    // its exit status. The wait itself goes on, as the end of the child does not settle the
    // predicate.
    child_->running();
    pump(milliseconds{20});
  }
}

WaitResult Session::wait_for_text(int row, int column, std::string_view text,
                                  std::chrono::milliseconds deadline) {
  const std::string wanted(text);
  // Counts code points rather than bytes: "é" is two bytes in UTF-8 but asks for one.
  const int count = static_cast<int>(decode_utf8(wanted).size());
  return wait_until(
      [&](const EmulatorScreen& s) { return s.row_text(row, column, count) == wanted; },
      "\"" + wanted + "\" at row " + std::to_string(row) + ", column " + std::to_string(column),
      deadline);
}

WaitResult Session::wait_for_text_anywhere(std::string_view text,
                                           std::chrono::milliseconds deadline) {
  const std::string wanted(text);
  return wait_until(
      [&](const EmulatorScreen& s) {
        // Each row is searched by itself, so text that wraps onto the next row is not found.
        for (int row = 1; row <= s.rows(); ++row) {
          if (s.row_text(row).find(wanted) != std::string::npos) return true;
        }
        return false;
      },
      "\"" + wanted + "\" on the screen", deadline);
}

WaitResult Session::wait_for_exit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Reading on every turn is what lets the child finish: one blocked on a full terminal or pipe
    // could not end.
    read_available();
    if (!child_->running()) break;
    if (Clock::now() >= end) return fail("the program to end");
    pump(milliseconds{10});
  }
  // What the child wrote just before it ended can reach the master a little later; read
  // until the terminal and the pipes have been quiet for a moment.
  auto quiet_since = Clock::now();
  // New terminal output restarts the 50 ms, but a surviving descendant that keeps writing cannot
  // hold the call for ever: with a deadline of 10 s, reading stops about 11 s after the call. The
  // result is a success either way, since the child has ended.
  while (Clock::now() - quiet_since < milliseconds{50} && Clock::now() < end + milliseconds{1000}) {
    pump(milliseconds{10});
    if (last_output_ > quiet_since) quiet_since = last_output_;
  }
  return WaitResult{true, {}};
}

void Session::resize(int rows, int columns) {
  // The master is also -1 in a session started without a terminal, so resizing throws there too.
  if (child_->master() < 0) throw std::runtime_error("cannot resize: the terminal has hung up");
  read_available();  // what was written for the old size lands on the old size
  screen_->resize(rows, columns);
  child_->resize(rows, columns);
}

void Session::hang_up() {
  // Has to come first, as output still waiting cannot be read once the master is closed.
  read_available();
  child_->hang_up();
}

bool Session::termios_unchanged() const {
  return equal_termios(initial_termios(), current_termios());
}

std::string Session::termios_difference() const {
  const termios& before = initial_termios();
  const termios now = current_termios();
  std::string text;
  // Widening to unsigned long lets one lambda serve flag words, control characters and speeds.
  // Equal values add nothing, so the text is empty for the same settings that equal_termios
  // accepts.
  auto field = [&](const char* name, unsigned long was, unsigned long is) {
    if (was == is) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s: %#lx before, %#lx now\n", name, was, is);
    text += line;
  };
  field("c_iflag", before.c_iflag, now.c_iflag);
  field("c_oflag", before.c_oflag, now.c_oflag);
  field("c_cflag", before.c_cflag, now.c_cflag);
  field("c_lflag", before.c_lflag, now.c_lflag);
  field("c_line", before.c_line, now.c_line);
  for (std::size_t i = 0; i < NCCS; ++i) {
    field(("c_cc[" + std::to_string(i) + "]").c_str(), before.c_cc[i], now.c_cc[i]);
  }
  field("ispeed", cfgetispeed(&before), cfgetispeed(&now));
  field("ospeed", cfgetospeed(&before), cfgetospeed(&now));
  return text;
}

Mark Session::mark() const {
  // Counts only what has been read. Bytes the program has written but nobody has read yet fall
  // after the mark.
  return Mark{output_chunks().size(), output_size(), Clock::now()};
}

std::string Session::output_since(const Mark& mark) const {
  const std::string& output = all_output();
  return mark.offset >= output.size() ? std::string() : output.substr(mark.offset);
}

// Reads nothing and does not check on the child, so it shows things as of the last read. A child
// that has ended but has not been reaped is still given as running.
std::string Session::report() const {
  const std::optional<ExitStatus>& status = child_->exit_status();
  std::string text = "program: " + command_ + "\n";
  text += "state: " + (status ? to_string(*status) : std::string("running")) + "\n";
  const EmulatorScreen::CursorState cursor = screen_->cursor();
  text += "cursor: row " + std::to_string(cursor.row) + ", column " +
          std::to_string(cursor.column) + (cursor.visible ? ", visible" : ", hidden") + "\n";
  const EmulatorScreen::Events& events = screen_->events();
  text += "bells: " + std::to_string(events.bells) +
          ", scrolled off: " + std::to_string(events.scrolled_off) +
          ", unrecognised sequences: " + std::to_string(events.unrecognised) +
          (events.alternate_screen ? ", on the alternate screen" : "") + "\n";
  text += "screen (" + std::to_string(screen_->rows()) + " x " +
          std::to_string(screen_->columns()) + "):\n";
  for (int row = 1; row <= screen_->rows(); ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    text += number + screen_->row_text(row) + "|\n";
  }
  const std::string& output = all_output();
  const std::size_t tail = 400;
  text += "output: " + std::to_string(output.size()) + " bytes";
  if (!output.empty()) {
    // The cut is made on raw bytes before escaping: of 1000 bytes the last 400 are shown, from
    // offset 600, and they may begin inside an escape sequence.
    text += ", the last: " +
            escape_bytes(output.size() > tail ? output.substr(output.size() - tail) : output);
  }
  text += "\n";
  if (!captured_stdout_.empty()) {
    text += "stdout: " + escape_bytes(captured_stdout_) + "\n";
  }
  if (!captured_stderr_.empty()) {
    text += "stderr: " + escape_bytes(captured_stderr_) + "\n";
  }
  return text;
}

}  // namespace support
