// The viewer loading its file on a real terminal: the first window of a file on disk comes
// before the rest is read, a read that fails is said so with status 1, and one end of file
// typed at a terminal ends the loading.
//
// A file on disk is made slow by read_gate, preloaded into the viewer: it holds the first read
// that starts beyond a given byte until the test lets it go (or makes it fail).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reference/viewer_rules.h"
#include "support/temp_directory.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/viewer_view.h"
#include "tests/viewer_texts.h"

namespace {

using viewer_texts::numbered_line;
using viewer_texts::numbered_lines;

std::string shown(std::string text) {
  text.resize(80, ' ');
  return text;
}

// How the screen differs from the first window of HUNDRED.TXT, cell for cell ("" when none).
std::string differences_from_first_window(const support::EmulatorScreen& screen) {
  return e2e::view_difference(screen, reference::viewer_lines(numbered_lines(100)), 1,
                              "\\HUNDRED.TXT");
}

// The byte offset right after the line end of line count of content.
std::size_t offset_after_line(const std::string& content, int count) {
  std::size_t at = 0;
  for (int k = 0; k < count; ++k) at = content.find("\r\n", at) + 2;
  return at;
}

// The test's side of read_gate: the FIFO at which the held read waits.
class ReadGate {
 public:
  explicit ReadGate(std::filesystem::path fifo) : fifo_(std::move(fifo)) {
    if (::mkfifo(fifo_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  }
  ~ReadGate() {
    if (writer_ >= 0) ::close(writer_);
  }
  ReadGate(const ReadGate&) = delete;
  ReadGate& operator=(const ReadGate&) = delete;

  // Makes the program's first read of file that starts beyond offset wait at the gate.
  void arm(support::LaunchOptions& launch, const std::filesystem::path& file,
           std::size_t offset) const {
    launch.environment.push_back(std::string("LD_PRELOAD=") + READ_GATE_LIBRARY);
    launch.environment.push_back("READ_GATE_FILE=" + file.string());
    launch.environment.push_back("READ_GATE_OFFSET=" + std::to_string(offset));
    launch.environment.push_back("READ_GATE_FIFO=" + fifo_.string());
    // The address sanitizer wants its run-time first among the libraries; the gate comes
    // before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    launch.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                                 (asan != nullptr && *asan != '\0' ? ":" : "") +
                                 "verify_asan_link_order=0");
  }

  // Waits until the read is held: the FIFO has its reader. Reads the program's output
  // meanwhile.
  support::WaitResult wait_until_held(support::Session& session) {
    return session.wait_until(
        [&](const support::EmulatorScreen&) {
          if (writer_ < 0) writer_ = ::open(fifo_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
          return writer_ >= 0;
        },
        "the read held at the gate");
  }

  // Lets the held read go on, or with 'e' makes it fail with EIO.
  void release(char answer = 'g') {
    ASSERT_GE(writer_, 0);
    ASSERT_EQ(::write(writer_, &answer, 1), 1);
    ::close(writer_);
    writer_ = -1;
  }

 private:
  std::filesystem::path fifo_;
  int writer_ = -1;
};

class Loading : public testing::Test, protected support::TempDirectory {
 protected:
  Loading() : TempDirectory("loading_e2e") {}

  support::LaunchOptions viewer(std::vector<std::string> arguments) const {
    support::LaunchOptions launch;
    launch.argv = {READ_PROGRAM};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.working_directory = directory().string();
    launch.stderr_target.kind = support::StreamTarget::Kind::capture;
    return launch;
  }

  // The viewer on HUNDRED.TXT (with /N) through the gate, which holds the first read past the
  // byte after line 24, which the end test after that line may look at.
  support::LaunchOptions viewer_held_after_line_24(ReadGate& gate) {
    write_file("HUNDRED.TXT", content_);
    support::LaunchOptions launch = viewer({"HUNDRED.TXT", "/N"});
    gate.arm(launch, directory() / "HUNDRED.TXT", offset_after_line(content_, 24));
    return launch;
  }

  const std::string content_ = numbered_lines(100);
};

// The first frame needs only the first 24 lines: the rest of a file on disk is read after it
// is on the terminal, so a slow file shows its start at once.
TEST_F(Loading, first_window_reaches_the_terminal_before_the_file_is_read_past_line_24) {
  ReadGate gate(directory() / "gate");
  support::Session session(viewer_held_after_line_24(gate));

  auto held = gate.wait_until_held(session);
  ASSERT_TRUE(held) << held.message;
  auto first = session.wait_until(
      [](const support::EmulatorScreen& s) { return differences_from_first_window(s).empty(); },
      "the first window while the rest of the file is held back");
  ASSERT_TRUE(first) << differences_from_first_window(session.screen()) << first.message;

  gate.release();
  session.type(support::key::end);  // the whole file came in after the frame: lines 76 to 99
  auto last_page = session.wait_for_text(25, 1, shown(numbered_line(99)));
  ASSERT_TRUE(last_page) << last_page.message;
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before));
  EXPECT_EQ(session.captured_stderr(), "");
}

// A file that opens but cannot be read is refused as one that cannot be opened: a message
// that names it and the reason, status 1, the terminal untouched. A read that fails once the
// first window is shown ends the loading; the lines read before it are there to view, and the
// message comes after the picture.
TEST_F(Loading, a_read_that_fails_is_said_so_with_status_1) {
  {
    SCOPED_TRACE("the first read fails");
    support::Session session(viewer({"/proc/self/mem"}));  // address 0 is never mapped: EIO
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1, e2e::Termios::as_before));
    EXPECT_EQ(session.captured_stderr(), "read: cannot read /proc/self/mem: input/output error\n");
    EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
  }
  SCOPED_TRACE("a read after the first window fails");
  ReadGate gate(directory() / "gate");
  support::Session session(viewer_held_after_line_24(gate));
  auto held = gate.wait_until_held(session);
  ASSERT_TRUE(held) << held.message;
  gate.release('e');
  session.type(support::key::down);  // line 25 was read before the read that failed
  auto moved = session.wait_for_text(25, 1, shown(numbered_line(25)));
  ASSERT_TRUE(moved) << moved.message;
  // Loading stopped at the failed read, though the file could be read on after it.
  session.type(support::key::end);
  auto ended = session.wait_until(
      [](const support::EmulatorScreen& s) { return s.row_text(1, 1, 13) != " Line: 2     "; },
      "End taken");
  ASSERT_TRUE(ended) << ended.message;
  ASSERT_TRUE(session.settle());
  EXPECT_NE(session.screen().row_text(25), shown(numbered_line(99))) << "read on after a failure";
  EXPECT_EQ(session.captured_stderr(), "") << "the message came before the end";
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session, 1, e2e::Termios::as_before));
  EXPECT_EQ(session.captured_stderr(), "read: cannot read HUNDRED.TXT: input/output error\n");
}

// A terminal read as the file ends at one Ctrl-D at the start of a line, as for cat: it is
// not asked again, which would wait for a second one.
TEST_F(Loading, one_ctrl_d_ends_a_terminal_read_as_the_file) {
  support::Session session(viewer({"/dev/tty", "/N"}));
  session.type("one\r");
  auto echoed = session.wait_for_text(1, 1, "one");
  ASSERT_TRUE(echoed) << echoed.message;
  session.type("\x04");
  auto viewed = session.wait_for_text(1, 1, " Line: 1     File: \\TTY");
  ASSERT_TRUE(viewed) << viewed.message;
  // The terminal's line ends are line feeds, which belong to the line.
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.screen().row_text(2), "one\u25D9" + std::string(76, ' '));
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before));
  EXPECT_EQ(session.captured_stderr(), "");
}

}  // namespace
