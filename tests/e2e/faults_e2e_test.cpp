// Faults from outside while the programs run on a terminal: signals that end them, a stop and
// a continue, the terminal hanging up, storms of size changes and a flood of keys. Afterwards
// the terminal must be as it was (every termios field, a visible cursor, the default
// rendition), the picture whole and exact, no key lost, and no process left spinning.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/proc.h"
#include "support/reference/cp437.h"
#include "support/reference/viewer_rules.h"
#include "support/temp_directory.h"
#include "support/utf8.h"
#include "tests/e2e/expect_exit.h"

namespace {

using namespace std::chrono_literals;
using reference::Move;

// --- The job parent -------------------------------------------------------------------------
//
// A program started straight on the pseudo-terminal leads its own session, so its process
// group is orphaned and the system would ignore a stop. To run it as a shell's job, this test
// executable starts itself as a small job parent, which gives the program a process group of
// its own, waits while the program is stopped, and ends as the program ended. The variable
// says which job:
//   foreground  the terminal's foreground job
//   background  a background job; SIGUSR1 to the parent is its shell's fg: the job's group
//               becomes the terminal's foreground group and is continued
//   blocked     the same with SIGTTOU blocked in the program
//   orphaned    a background job whose parent has left the session: no shell can continue it
constexpr const char* job_parent_variable = "FAULTS_E2E_JOB_PARENT";

pid_t job_group = -1;  // the job's process group, for the parent's fg

void bring_job_to_foreground(int) {
  tcsetpgrp(STDIN_FILENO, job_group);
  kill(-job_group, SIGCONT);
}

// Waits until the child has ended, passing over its stops as a shell does, and gives the status.
int wait_for_end(pid_t child) {
  int status = 0;
  for (;;) {
    const pid_t got = waitpid(child, &status, WUNTRACED);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) _exit(125);
    if (!WIFSTOPPED(status)) return status;
  }
}

// Ends as the child ended: with its exit status, or by the signal that ended it.
[[noreturn]] void end_as(int status) {
  if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
  const int sig = WTERMSIG(status);
  signal(sig, SIG_DFL);
  sigset_t all;
  sigfillset(&all);
  sigprocmask(SIG_UNBLOCK, &all, nullptr);
  kill(getpid(), sig);
  _exit(128 + sig);
}

// The orphaned job: the middle process starts the program in a group of its own, then leaves
// the session before the program goes on, and ends as the program ended.
[[noreturn]] void run_orphaned_job(char* const* argv) {
  int gate[2];
  if (pipe(gate) != 0) _exit(126);
  const pid_t program = fork();
  if (program < 0) _exit(126);
  if (program == 0) {
    close(gate[1]);
    char byte = 0;
    while (read(gate[0], &byte, 1) < 0 && errno == EINTR) {
    }
    setpgid(0, 0);
    execv(argv[0], argv);
    _exit(127);
  }
  if (setsid() < 0) _exit(124);
  close(gate[1]);  // the program goes on
  end_as(wait_for_end(program));
}

[[noreturn]] void run_job_parent() {
  const std::string kind = std::getenv(job_parent_variable);
  unsetenv(job_parent_variable);
  std::ifstream cmdline("/proc/self/cmdline", std::ios::binary);
  std::vector<std::string> words;
  for (std::string word; std::getline(cmdline, word, '\0');) words.push_back(word);
  std::vector<char*> argv;
  for (std::size_t i = 1; i < words.size(); ++i) argv.push_back(words[i].data());
  argv.push_back(nullptr);
  if (argv.size() < 2) _exit(127);

  const pid_t child = fork();
  if (child < 0) _exit(126);
  if (child == 0) {
    if (kind == "orphaned") run_orphaned_job(argv.data());
    setpgid(0, 0);
    if (kind == "foreground") {
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
    }
    if (kind == "blocked") {
      sigset_t stop;
      sigemptyset(&stop);
      sigaddset(&stop, SIGTTOU);
      sigprocmask(SIG_BLOCK, &stop, nullptr);
    }
    execv(argv[0], argv.data());
    _exit(127);
  }
  // The orphaned job's middle process must not lead a group, or it could not leave the session.
  if (kind != "orphaned") setpgid(child, child);
  job_group = child;
  signal(SIGUSR1, bring_job_to_foreground);
  end_as(wait_for_end(child));
}

[[maybe_unused]] const bool job_parent = [] {
  if (std::getenv(job_parent_variable) != nullptr) run_job_parent();
  return false;
}();

std::string own_executable() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

// --- Processes ------------------------------------------------------------------------------

// The state letter of a process (R, S, T, Z ...), or 0 when it is gone.
char process_state(pid_t pid) {
  const std::optional<support::ProcessStat> stat = support::read_process_stat(pid);
  return stat ? stat->state : '\0';
}

// Processor time (user + system) of a process in clock ticks, or -1.
long cpu_ticks(pid_t pid) {
  const std::optional<support::ProcessStat> stat = support::read_process_stat(pid);
  return stat ? static_cast<long>(stat->cpu_ticks) : -1;
}

// The program under a job parent: the parent's only child.
pid_t job_of(pid_t parent) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (std::chrono::steady_clock::now() < deadline) {
    const pid_t pid = support::first_child(parent);
    if (pid > 0) return pid;
    std::this_thread::sleep_for(5ms);
  }
  return -1;
}

// True while the signal sent to the process waits to be taken (/proc/PID/status, ShdPnd).
bool signal_pending(pid_t pid, int sig) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("ShdPnd:", 0) == 0) {
      return ((std::stoull(line.substr(7), nullptr, 16) >> (sig - 1)) & 1) != 0;
    }
  }
  return false;
}

// Waits until the process has taken the signal and then sleeps or has ended.
bool wait_until_taken(pid_t pid, int sig, std::chrono::milliseconds deadline = 10s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    const char state = process_state(pid);
    if (!signal_pending(pid, sig) && (state == 'S' || state == 'Z' || state == '\0')) return true;
    std::this_thread::sleep_for(1ms);
  }
  return false;
}

bool wait_for_state(pid_t pid, char wanted, std::chrono::milliseconds deadline = 10s) {
  const auto end = std::chrono::steady_clock::now() + deadline;
  while (std::chrono::steady_clock::now() < end) {
    if (process_state(pid) == wanted) return true;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// For a stopped program, as a shell does: the terminal cleared and a prompt written, then the
// program continued.
void shell_then_continue(support::Session& session, pid_t program) {
  session.write_as_program("\x1b[H\x1b[2J$ ");
  session.settle();
  kill(program, SIGCONT);
}

// Stops the job's program as a shell's kill -TSTP does, and waits until it has stopped.
void stop_job(support::Session& session, pid_t program, const std::string& name) {
  kill(program, SIGTSTP);
  ASSERT_TRUE(wait_for_state(program, 'T')) << "the " << name << " did not stop\n"
                                            << session.report();
}

// After the suspend character: waits until the program has stopped, then checks that it gave
// the terminal its own settings back.
void expect_stopped_with_terminal_back(support::Session& session, pid_t program,
                                       const std::string& name) {
  ASSERT_TRUE(wait_for_state(program, 'T')) << "Ctrl-Z did not stop the " << name << "\n"
                                            << session.report();
  session.settle();
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    case SIGSEGV:
      return "SIGSEGV";
    case SIGINT:
      return "SIGINT";
    default:
      return "another signal";
  }
}

// --- The viewer's picture -------------------------------------------------------------------

std::string numbered_line(int number) {
  return "line " + std::to_string(number) + " of the text";
}

std::vector<std::string> numbered_lines(int count) {
  std::vector<std::string> lines;
  for (int k = 1; k <= count; ++k) lines.push_back(numbered_line(k));
  return lines;
}

std::string file_text(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// The status line as the emulator shows it (UTF-8), for a label of at most 19 characters.
std::string status_line(int top, const std::string& label) {
  std::string line;
  for (const char byte : reference::status_line(top, label)) {
    line += support::encode_utf8(reference::cp437[static_cast<std::uint8_t>(byte)]);
  }
  return line;
}

std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

// "" when the screen shows the view of lines with top_line top, else what differs.
std::string view_difference(const support::EmulatorScreen& screen,
                            const std::vector<std::string>& lines, int top,
                            const std::string& label) {
  std::string difference;
  auto expect_row = [&](int row, const std::string& wanted) {
    const std::string got = screen.row_text(row, 1, 80);
    if (got != wanted) difference += "row " + std::to_string(row) + ": \"" + got + "\"\n";
  };
  expect_row(1, status_line(top, label));
  for (int row = 2; row <= 25; ++row) {
    const int number = top + row - 2;
    const bool stored = number >= 1 && number <= static_cast<int>(lines.size());
    expect_row(row, padded(stored ? lines[static_cast<std::size_t>(number - 1)].substr(0, 80)
                                  : std::string()));
  }
  for (int row = 1; row <= 25 && difference.empty(); ++row) {
    for (int column = 1; column <= 80; ++column) {
      const auto attribute = screen.pc_attribute(row, column, support::Rendering::colour16);
      const std::uint8_t wanted = row == 1 ? 0x30 : 0x17;
      if (!attribute || *attribute != wanted) {
        difference += "attribute of " + std::to_string(row) + "," + std::to_string(column) + "\n";
        break;
      }
    }
  }
  return difference;
}

support::WaitResult wait_for_view(support::Session& session, const std::vector<std::string>& lines,
                                  int top, const std::string& label,
                                  std::chrono::milliseconds deadline = support::default_deadline) {
  return session.wait_until(
      [&](const support::EmulatorScreen& screen) {
        return view_difference(screen, lines, top, label).empty();
      },
      "the view from line " + std::to_string(top), deadline);
}

// What the terminal must be like once a program is gone: as before it started.
void expect_terminal_restored(support::Session& session) {
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  EXPECT_TRUE(session.screen().cursor().visible) << session.report();
  EXPECT_TRUE(session.screen().pen_is_default()) << session.report();
  EXPECT_FALSE(session.screen().events().alternate_screen);
}

class Faults : public testing::Test, protected support::TempDirectory {
 protected:
  Faults() : TempDirectory("faults_e2e") {}

  void SetUp() override {
    // Programs ended by SIGQUIT or SIGSEGV write no core files.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    lines_ = numbered_lines(100);
    write_file("TEXT.TXT", file_text(lines_));
  }

  support::LaunchOptions viewer(bool as_job = false) const {
    support::LaunchOptions launch;
    launch.argv = {READ_PROGRAM, "TEXT.TXT"};
    launch.working_directory = directory().string();
    return as_job ? job(launch) : launch;
  }
  support::LaunchOptions demo(bool as_job = false) const {
    support::LaunchOptions launch;
    launch.argv = {BOXDEMO_PROGRAM};
    launch.working_directory = directory().string();
    return as_job ? job(launch) : launch;
  }
  // The program as a job of the kind (see the job parent).
  static support::LaunchOptions job(support::LaunchOptions launch,
                                    const char* kind = "foreground") {
    launch.argv.insert(launch.argv.begin(), own_executable());
    launch.environment.push_back(std::string(job_parent_variable) + "=" + kind);
    return launch;
  }

  // Starts the viewer and waits for its first picture, then moves one line down so the key
  // loop is known to be running.
  void start_viewing(support::Session& session) {
    auto shown = wait_for_view(session, lines_, 1, "\\TEXT.TXT");
    ASSERT_TRUE(shown) << shown.message;
    session.type(support::key::down);
    shown = wait_for_view(session, lines_, 2, "\\TEXT.TXT");
    ASSERT_TRUE(shown) << shown.message;
  }

  // For a viewer stopped at line top with the terminal put back: a shell clears the terminal
  // and writes its prompt, then the continue must repaint the picture whole, in raw mode
  // again (keys taken at once, not echoed): Down moves it to line top + 1.
  void expect_continue_repaints_the_viewer(support::Session& session, pid_t program, int top) {
    shell_then_continue(session, program);
    auto shown = wait_for_view(session, lines_, top, "\\TEXT.TXT");
    ASSERT_TRUE(shown) << "not repainted whole after the continue\n" << shown.message;
    EXPECT_FALSE(session.screen().cursor().visible);
    session.type(support::key::down);
    shown = wait_for_view(session, lines_, top + 1, "\\TEXT.TXT");
    ASSERT_TRUE(shown) << shown.message;
  }

  // Esc ends the viewer with status 0 and the terminal as it was.
  static void expect_esc_ends_the_viewer(support::Session& session) {
    e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before);
  }

  // Starts the demo's number entry and types the start of a line into it.
  static void start_entry(support::Session& session, std::string_view typed) {
    auto shown = session.wait_for_text(1, 12, " Enter box Size and color");
    ASSERT_TRUE(shown) << shown.message;
    shown = session.wait_until(
        [](const support::EmulatorScreen& s) {
          return s.cursor().row == 3 && s.cursor().column == 32;
        },
        "the cursor in the entry field");
    ASSERT_TRUE(shown) << shown.message;
    session.type(typed);
    shown = session.wait_for_text(3, 32, typed);
    ASSERT_TRUE(shown) << shown.message;
  }

  // The same started as a job (launched with as_job): gives the program under the job parent.
  void start_viewing_job(support::Session& session, pid_t& program) {
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    program = job_of(session.pid());
    ASSERT_GT(program, 0);
  }
  static void start_entry_job(support::Session& session, std::string_view typed, pid_t& program) {
    ASSERT_NO_FATAL_FAILURE(start_entry(session, typed));
    program = job_of(session.pid());
    ASSERT_GT(program, 0);
  }

  std::vector<std::string> lines_;
};

// --- Signals --------------------------------------------------------------------------------

TEST_F(Faults, ending_signals_while_viewing_leave_the_terminal_as_it_was) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(signal_name(sig));
    support::Session session(viewer());
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    session.send_signal(sig);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, sig));
    expect_terminal_restored(session);
  }
}

TEST_F(Faults, ending_signals_during_number_entry_leave_the_terminal_as_it_was) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(signal_name(sig));
    support::Session session(demo());
    ASSERT_NO_FATAL_FAILURE(start_entry(session, "12,3"));
    session.send_signal(sig);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, sig));
    expect_terminal_restored(session);
  }
}

// After a size change the restore follows what the terminal shows then: on 80 x 24 the size
// notice, so an ending signal leaves the cursor at the start of the row below the notice.
TEST_F(Faults, an_ending_signal_after_a_size_change_leaves_the_cursor_below_the_notice) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  session.resize(24, 80);
  auto notice = session.wait_for_text_anywhere("80 x 24");
  ASSERT_TRUE(notice) << notice.message;
  ASSERT_TRUE(session.settle());
  int notice_rows = 0;
  for (int row = 1; row <= 24; ++row) {
    if (session.screen().row_text(row).find_first_not_of(' ') != std::string::npos) {
      notice_rows = row;
    }
  }
  ASSERT_EQ(notice_rows, 2) << session.report();  // the notice's two lines, from the top
  session.send_signal(SIGTERM);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGTERM));
  expect_terminal_restored(session);
  EXPECT_EQ(session.screen().cursor().row, 3) << session.report();
  EXPECT_EQ(session.screen().cursor().column, 1) << session.report();
}

// The terminal stops taking output (a slow link, the terminal's own flow control) while the
// viewer writes a frame. An ending signal then still gives the terminal back once it takes
// output again: the cursor visible, the default rendition and no scroll region, though the
// last frames had hidden the cursor, coloured the pen and scrolled in a region.
TEST_F(Faults, an_ending_signal_while_the_terminal_is_behind_still_gives_it_back) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  ASSERT_TRUE(session.settle());
  ASSERT_FALSE(session.screen().cursor().visible);
  const std::string terminal_path = "/proc/" + std::to_string(session.pid()) + "/fd/0";
  const int terminal = open(terminal_path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  ASSERT_EQ(tcflow(terminal, TCOOFF), 0);
  session.type(support::key::down);
  // Once the viewer has read the key, its frame waits for the terminal.
  int unread = 1;
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ioctl(terminal, FIONREAD, &unread) == 0 && unread > 0 &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_EQ(unread, 0) << "the viewer did not read the key";
  session.send_signal(SIGTERM);
  // The terminal takes output again only once the viewer has taken the signal and its handler
  // has met the full terminal: waiting for it (asleep), or, had it given up, gone.
  EXPECT_TRUE(wait_until_taken(session.pid(), SIGTERM)) << "the signal was not taken";
  ASSERT_EQ(tcflow(terminal, TCOON), 0);
  close(terminal);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGTERM));
  expect_terminal_restored(session);
  // A line feed on the last row scrolls the whole screen: no scroll region is left behind.
  const std::string second = session.screen().row_text(2);
  session.write_as_program("\x1b[25;1H\n");
  auto scrolled = session.wait_for_text(1, 1, second);
  EXPECT_TRUE(scrolled) << scrolled.message;
}

// Ctrl-C is a key in raw mode: the viewer passes over it, the number entry ends as the break
// does, by SIGINT, with the terminal put back.
TEST_F(Faults, ctrl_c_is_a_key_in_the_viewer_and_the_break_in_the_number_entry) {
  {
    support::Session session(viewer());
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    session.type(support::key::ctrl_c);
    session.type(support::key::down);
    auto shown = wait_for_view(session, lines_, 3, "\\TEXT.TXT");
    ASSERT_TRUE(shown) << shown.message;
    EXPECT_TRUE(session.running());
  }
  support::Session session(demo());
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
  session.type(support::key::ctrl_c);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGINT));
  expect_terminal_restored(session);
}

TEST_F(Faults, stop_and_continue_while_viewing_repaint_the_whole_picture) {
  support::Session session(viewer(true));
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(start_viewing_job(session, program));

  ASSERT_NO_FATAL_FAILURE(stop_job(session, program, "viewer"));
  session.settle();
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  EXPECT_TRUE(session.screen().cursor().visible);
  EXPECT_TRUE(session.screen().pen_is_default());

  ASSERT_NO_FATAL_FAILURE(expect_continue_repaints_the_viewer(session, program, 2));
  expect_esc_ends_the_viewer(session);
}

TEST_F(Faults, stop_and_continue_during_number_entry_keep_what_was_typed) {
  support::Session session(demo(true));
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(start_entry_job(session, "5,15", program));

  ASSERT_NO_FATAL_FAILURE(stop_job(session, program, "demo"));
  session.settle();
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  EXPECT_TRUE(session.screen().cursor().visible);

  shell_then_continue(session, program);
  auto shown = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.row_text(1) == std::string(11, 'a') +
                                    " Enter box Size and color with commas between the numbers " +
                                    std::string(11, 'a') &&
               s.row_text(3, 32, 4) == "5,15" && s.row_text(24) == std::string(80, 'x') &&
               s.cursor().row == 3 && s.cursor().column == 36 && s.cursor().visible;
      },
      "the entry screen repainted with what was typed");
  ASSERT_TRUE(shown) << shown.message;

  // The rest of the line: the example box is drawn from all six numbers.
  session.type(",40,1,14,4\r");
  shown = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.row_text(5, 20, 41) == "\u2588" +
                                            [] {
                                              std::string run;
                                              for (int i = 0; i < 39; ++i) run += "\u2580";
                                              return run;
                                            }() +
                                            "\u2588" &&
               s.row_text(15, 20, 1) == "\u2588" && s.row_text(15, 60, 1) == "\u2588";
      },
      "the box of 5,15,40,1,14,4");
  ASSERT_TRUE(shown) << shown.message;
  // Keys typed while the demo still discards what was typed ahead are dropped: let it settle
  // into its wait first.
  ASSERT_TRUE(session.settle(150ms, 5s));
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before));
}

// Ctrl-Z is the system's suspend character, also in raw mode: either program stops as a job
// with the terminal put back, and the continue repaints the picture whole, keeping what was
// typed. Neither program sees the key. A second Ctrl-Z after the continue does the same.
TEST_F(Faults, ctrl_z_stops_either_program_each_time_and_the_continue_repaints_it) {
  {
    support::Session session(viewer(true));
    pid_t program = -1;
    ASSERT_NO_FATAL_FAILURE(start_viewing_job(session, program));
    for (int top = 2; top <= 3; ++top) {
      SCOPED_TRACE(top == 2 ? "the first Ctrl-Z" : "the second Ctrl-Z");
      session.type("\x1a");
      ASSERT_NO_FATAL_FAILURE(expect_stopped_with_terminal_back(session, program, "viewer"));
      EXPECT_TRUE(session.screen().cursor().visible);
      EXPECT_TRUE(session.screen().pen_is_default());
      ASSERT_NO_FATAL_FAILURE(expect_continue_repaints_the_viewer(session, program, top));
    }
    expect_esc_ends_the_viewer(session);
  }
  support::Session session(demo(true));
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(start_entry_job(session, "5,15", program));
  std::string typed = "5,15";
  const auto entry_with_typed = [&](const support::EmulatorScreen& s) {
    return s.row_text(2, 17, 7) == "   top%" &&
           s.row_text(3, 32, static_cast<int>(typed.size()) + 1) == typed + " " &&
           s.row_text(24) == std::string(80, 'x') && s.cursor().row == 3 &&
           s.cursor().column == 32 + static_cast<int>(typed.size()) && s.cursor().visible;
  };
  for (const char digit : {'9', '0'}) {
    SCOPED_TRACE(digit == '9' ? "the first Ctrl-Z" : "the second Ctrl-Z");
    session.type("\x1a");
    ASSERT_NO_FATAL_FAILURE(expect_stopped_with_terminal_back(session, program, "demo"));
    EXPECT_TRUE(session.screen().cursor().visible);
    shell_then_continue(session, program);
    auto shown = session.wait_until(entry_with_typed, "the entry screen repainted with " + typed);
    ASSERT_TRUE(shown) << shown.message;
    session.type(std::string(1, digit));
    typed += digit;
    shown = session.wait_until(entry_with_typed, "typing going on: " + typed);
    ASSERT_TRUE(shown) << shown.message;
  }
}

// Each special character of the terminal, as stty -a lists them, typed at a program in raw
// mode: the suspend character alone keeps acting, and stops the program as a job with the
// terminal put back; break and quit are switched off, and with line editing, flow control and
// the extended characters off as well, every other one arrives as a key, its own code (erase,
// DEL, as Backspace 8), and nothing stops the output.
TEST_F(Faults, each_special_character_is_a_key_except_the_suspend_character) {
  constexpr int stops = -1;
  const struct {
    const char* name;
    int index;  // in c_cc
    char byte;  // the pty's own setting
    int key;    // the code the program receives, or stops
  } characters[] = {
      {"intr", VINTR, '\x03', 3},      {"quit", VQUIT, '\x1c', 28},
      {"erase", VERASE, '\x7f', 8},    {"kill", VKILL, '\x15', 21},
      {"eof", VEOF, '\x04', 4},        {"susp", VSUSP, '\x1a', stops},
      {"start", VSTART, '\x11', 17},   {"stop", VSTOP, '\x13', 19},
      {"rprnt", VREPRINT, '\x12', 18}, {"werase", VWERASE, '\x17', 23},
      {"lnext", VLNEXT, '\x16', 22},   {"discard", VDISCARD, '\x0f', 15},
  };
  support::LaunchOptions launch;
  launch.argv = {SCREEN_PROBE, "keys"};
  support::Session session(job(launch));
  auto shown = session.wait_for_text(1, 1, "keys: Esc ends");
  ASSERT_TRUE(shown) << shown.message;
  const pid_t program = job_of(session.pid());
  ASSERT_GT(program, 0);

  const termios raw = session.current_termios();
  EXPECT_NE(raw.c_lflag & ISIG, 0u) << "the suspend character needs ISIG";
  EXPECT_EQ(raw.c_lflag & (ICANON | IEXTEN | ECHO), 0u);
  EXPECT_EQ(raw.c_iflag & (IXON | IXOFF), 0u);
  EXPECT_EQ(raw.c_cc[VINTR], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VQUIT], _POSIX_VDISABLE);
  EXPECT_EQ(raw.c_cc[VSUSP], '\x1a');

  int count = 0;
  for (const auto& character : characters) {
    SCOPED_TRACE(character.name);
    ASSERT_EQ(session.initial_termios().c_cc[character.index], character.byte)
        << "the pty does not have its usual setting";
    session.type(std::string(1, character.byte));
    if (character.key == stops) {
      ASSERT_NO_FATAL_FAILURE(expect_stopped_with_terminal_back(session, program, "program"));
      // Keys typed before the program is back in raw mode would meet the terminal's own
      // settings: wait for the repaint over a cleared terminal, which comes after it.
      shell_then_continue(session, program);
      shown = session.wait_for_text(1, 1, "keys: Esc ends");
      ASSERT_TRUE(shown) << "not repainted after the continue\n" << shown.message;
      continue;
    }
    const std::string row = padded(std::to_string(++count) + ": " + std::to_string(character.key));
    shown =
        session.wait_until([&](const support::EmulatorScreen& s) { return s.row_text(2) == row; },
                           "the key shown as " + row.substr(0, row.find("  ")));
    ASSERT_TRUE(shown) << shown.message;
  }
  session.type(support::key::esc);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0));
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

// Ctrl-\ is no quit signal in either program: in the viewer it is a key without action, in the
// number entry a control character that types nothing, and at the box any key.
TEST_F(Faults, ctrl_backslash_is_a_key_in_both_programs) {
  constexpr std::string_view ctrl_backslash = "\x1c";
  {
    support::Session session(viewer());
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    session.type(ctrl_backslash);
    session.type(support::key::down);
    auto shown = wait_for_view(session, lines_, 3, "\\TEXT.TXT");
    ASSERT_TRUE(shown) << shown.message;
    EXPECT_TRUE(session.running());
    expect_esc_ends_the_viewer(session);
  }
  support::Session session(demo());
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "5,15"));
  session.type(ctrl_backslash);
  session.type(",40,1,14,4\r");
  auto shown = session.wait_until(
      [](const support::EmulatorScreen& s) { return s.row_text(5, 20, 2) == "\u2588\u2580"; },
      "the box of 5,15,40,1,14,4");
  ASSERT_TRUE(shown) << shown.message;
  // Keys typed while the demo still discards what was typed ahead are dropped: let it settle
  // into its wait first.
  ASSERT_TRUE(session.settle(150ms, 5s));
  session.type(ctrl_backslash);
  shown = session.wait_for_text(12, 12, " PRESS 'Y'");
  ASSERT_TRUE(shown) << "Ctrl-\\ was not taken for any key\n" << shown.message;
  EXPECT_TRUE(session.running());
}

// SIGTERM while stopped waits for the continue; then the viewer ends by it, and the continue
// must not take the terminal over again.
TEST_F(Faults, termination_while_stopped_ends_the_viewer_with_the_terminal_put_back) {
  support::Session session(viewer(true));
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(start_viewing_job(session, program));
  ASSERT_NO_FATAL_FAILURE(stop_job(session, program, "viewer"));
  kill(program, SIGTERM);
  kill(program, SIGCONT);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGTERM));
  expect_terminal_restored(session);
}

// --- Background jobs ------------------------------------------------------------------------

// Started as a background job, either program leaves the terminal to the foreground job: the
// system stops it, as any background job that would change the terminal, before it writes
// anything; continued in the background (bg), it stops again; only brought to the foreground
// (fg) does it take the terminal, and then it runs as ever.
TEST_F(Faults, a_background_job_stops_until_it_is_brought_to_the_foreground) {
  for (const bool viewing : {true, false}) {
    SCOPED_TRACE(viewing ? "viewer" : "demo");
    support::Session session(job(viewing ? viewer() : demo(), "background"));
    const pid_t program = job_of(session.pid());
    ASSERT_GT(program, 0);
    ASSERT_TRUE(wait_for_state(program, 'T')) << "the job did not stop\n" << session.report();
    kill(program, SIGCONT);
    ASSERT_TRUE(wait_for_state(program, 'T')) << "the job continued in the background\n"
                                              << session.report();
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.all_output(), "") << "the background job wrote to the terminal";
    EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();

    kill(session.pid(), SIGUSR1);  // fg
    if (viewing) {
      ASSERT_NO_FATAL_FAILURE(start_viewing(session));
      expect_esc_ends_the_viewer(session);
    } else {
      ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
      session.type(support::key::ctrl_c);
      ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGINT));
      expect_terminal_restored(session);
    }
  }
}

// A background job that cannot be stopped (SIGTTOU ignored or blocked, or an orphaned job: no
// shell in its session to continue it) does not take the terminal either: it ends with status
// 1 and a one-line message, and writes nothing to the terminal.
TEST_F(Faults, a_background_job_that_cannot_be_stopped_ends_with_a_message) {
  const struct {
    const char* what;
    const char* kind;
    bool ignored;  // started through a shell that ignores SIGTTOU and SIGTTIN
  } cases[] = {
      {"SIGTTOU ignored", "background", true},
      {"SIGTTOU blocked", "blocked", false},
      {"orphaned", "orphaned", false},
  };
  for (const auto& row : cases) {
    for (const bool viewing : {true, false}) {
      SCOPED_TRACE(std::string(row.what) + (viewing ? ", viewer" : ", demo"));
      support::LaunchOptions launch = viewing ? viewer() : demo();
      if (row.ignored) {
        launch.argv.insert(launch.argv.begin(),
                           {"/bin/sh", "-c", "trap '' TTOU TTIN; exec \"$0\" \"$@\""});
      }
      launch.stderr_target.kind = support::StreamTarget::Kind::capture;
      support::Session session(job(launch, row.kind));
      ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1, e2e::Termios::as_before));
      EXPECT_EQ(session.captured_stderr(),
                std::string(viewing ? "read" : "boxdemo") +
                    ": a background job cannot take the terminal: run it in the foreground\n");
      EXPECT_EQ(session.all_output(), "") << "the background job wrote to the terminal";
    }
  }
}

// --- No terminal, or one nobody knows --------------------------------------------------------

TEST_F(Faults, without_a_controlling_terminal_both_programs_end_with_status_1_and_a_message) {
  for (support::LaunchOptions launch : {viewer(), demo()}) {
    SCOPED_TRACE(launch.argv[0]);
    launch.controlling_terminal = false;
    support::Session session(launch);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1));
    const std::string& message = session.captured_stderr();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  }
}

TEST_F(Faults, unknown_or_dumb_terminal_still_shows_the_view_and_is_put_back) {
  for (const std::string term : {"dumb", "no-such-terminal", ""}) {
    SCOPED_TRACE("TERM=" + term);
    support::LaunchOptions launch = viewer();
    launch.term = term;
    support::Session session(launch);
    auto shown = session.wait_for_text(2, 1, numbered_line(1));
    ASSERT_TRUE(shown) << shown.message;
    session.type(support::key::down);
    shown = session.wait_for_text(2, 1, numbered_line(2));
    ASSERT_TRUE(shown) << shown.message;
    EXPECT_EQ(session.screen().row_text(1, 1, 8), " Line: 2");
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session));
    expect_terminal_restored(session);
  }
}

// --- Hostile numbers -------------------------------------------------------------------------

// Numbers far outside the screen: the box is drawn in bounded time, nothing breaks, and Esc
// still ends the demo with the terminal put back.
TEST_F(Faults, boxes_far_outside_the_screen_are_drawn_and_the_demo_goes_on) {
  const std::vector<std::string> typed_lines = {"-32768,32767,-32768,-1,-1,-1",
                                                "1,25,30000,1,15,4",
                                                "32767,-32768,32767,7,0,0",
                                                "99999,&HFFFF,-&H8000,0,31,9",
                                                "\"1,2\",,,,,,,,,,,,,,,,",
                                                std::string(254, '9'),
                                                "0,0,0,0,0,0",
                                                "25,1,-2,3,4,5"};
  for (const std::string& line : typed_lines) {
    SCOPED_TRACE(line.substr(0, 40));
    support::Session session(demo());
    ASSERT_NO_FATAL_FAILURE(start_entry(session, ""));
    session.type(line + "\r");
    auto drawn =
        session.wait_until([](const support::EmulatorScreen& s) { return !s.cursor().visible; },
                           "the cursor hidden for the box");
    ASSERT_TRUE(drawn) << drawn.message;
    ASSERT_TRUE(session.settle(150ms, 20s));
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before));
    EXPECT_EQ(session.screen().events().unrecognised, 0);
  }
}

// --- Hang-up --------------------------------------------------------------------------------

// After the terminal hangs up the program must be gone within the deadline, without having
// spun; ticks are at most 1/100 s each, so half a second of processor time is far more than
// putting the terminal back can take.
void expect_gone_after_hang_up(support::Session& session) {
  const pid_t pid = session.pid();
  const long ticks_before = cpu_ticks(pid);
  session.hang_up();
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (session.running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  const bool gone = !session.running();
  EXPECT_TRUE(gone) << "still running after the hang-up, state " << process_state(pid)
                    << ", processor ticks " << cpu_ticks(pid) - ticks_before;
}

TEST_F(Faults, hang_up_ends_the_viewer) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  expect_gone_after_hang_up(session);
}

TEST_F(Faults, hang_up_ends_the_number_entry) {
  support::Session session(demo());
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
  expect_gone_after_hang_up(session);
}

// Started with SIGHUP ignored (as nohup does), the program learns of the hang-up only from
// its reads failing, and must end then too rather than poll a dead terminal.
TEST_F(Faults, hang_up_with_the_signal_ignored_ends_the_viewer) {
  support::LaunchOptions launch = viewer();
  launch.argv.insert(launch.argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  expect_gone_after_hang_up(session);
}

TEST_F(Faults, hang_up_with_the_signal_ignored_ends_the_number_entry) {
  support::LaunchOptions launch = demo();
  launch.argv.insert(launch.argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
  expect_gone_after_hang_up(session);
}

// --- Size changes ---------------------------------------------------------------------------

const std::vector<std::pair<int, int>> storm_sizes = {
    {24, 80},  {25, 79}, {10, 20}, {60, 200},  {25, 80}, {26, 81}, {1, 1},
    {30, 100}, {25, 81}, {24, 79}, {100, 300}, {2, 80},  {25, 2},  {40, 120}};

TEST_F(Faults, resize_storm_while_viewing_ends_in_the_exact_picture) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  int top = 2;
  for (int round = 0; round < 10; ++round) {
    for (const auto& [rows, columns] : storm_sizes) session.resize(rows, columns);
    session.type(support::key::down);  // keys typed in the storm still count
    top = reference::next_top(top, 100, Move::down);
  }
  session.resize(25, 80);
  auto shown = wait_for_view(session, lines_, top, "\\TEXT.TXT");
  ASSERT_TRUE(shown) << shown.message;

  // On a larger terminal the picture stands at the top left and the rest is blank.
  session.resize(30, 100);
  shown = session.wait_until(
      [&](const support::EmulatorScreen& s) {
        if (!view_difference(s, lines_, top, "\\TEXT.TXT").empty()) return false;
        for (int row = 1; row <= 30; ++row) {
          const std::string rest = row <= 25 ? s.row_text(row, 81, 20) : s.row_text(row, 1, 100);
          if (rest.find_first_not_of(' ') != std::string::npos) return false;
        }
        return true;
      },
      "the picture at the top left of 100 x 30");
  ASSERT_TRUE(shown) << shown.message;
  e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before);
}

TEST_F(Faults, resize_storm_during_number_entry_ends_in_the_exact_picture) {
  support::Session session(demo());
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "7,9"));
  for (int round = 0; round < 10; ++round) {
    for (const auto& [rows, columns] : storm_sizes) session.resize(rows, columns);
  }
  session.resize(25, 80);
  auto shown = session.wait_until(
      [](const support::EmulatorScreen& s) {
        for (int row = 4; row <= 24; ++row) {
          if (s.row_text(row) != std::string(80, static_cast<char>('a' + row - 1))) return false;
        }
        return s.row_text(3, 32, 3) == "7,9" &&
               s.row_text(25).find_first_not_of(' ') == std::string::npos && s.cursor().row == 3 &&
               s.cursor().column == 35;
      },
      "the pattern, the entry line and the cursor after the storm");
  ASSERT_TRUE(shown) << shown.message;
  session.type(",20,30,2,15,0\r");
  shown = session.wait_for_text(7, 30, "\u2588");
  ASSERT_TRUE(shown) << "the entry lost its line in the storm\n" << shown.message;
}

// --- An Esc typed ahead -----------------------------------------------------------------------

// The terminal falls behind: nothing reads what the viewer writes while PgDn and PgUp come one
// by one, and each of their frames repaints every row, so the viewer soon waits for the
// terminal to take its output. An Esc typed then, and a key a moment after it, are read as
// they come: the Esc stays Esc (not Alt with the next key) and ends the viewer once the
// terminal has caught up.
TEST_F(Faults, an_esc_typed_while_the_terminal_is_behind_stays_esc) {
  std::vector<std::string> wide;
  for (int k = 1; k <= 100; ++k) {
    std::string line = "line " + std::to_string(k) + " ";
    for (int i = static_cast<int>(line.size()); i < 79; ++i) {
      line += static_cast<char>('a' + (k * 7 + i) % 26);
    }
    wide.push_back(line);
  }
  write_file("WIDE.TXT", file_text(wide));
  support::LaunchOptions launch = viewer();
  launch.argv = {READ_PROGRAM, "WIDE.TXT", "/N"};
  support::Session session(launch);
  auto shown = wait_for_view(session, wide, 1, "\\WIDE.TXT");
  ASSERT_TRUE(shown) << shown.message;
  // 40 frames of some 2 KB each: many times what a pseudo-terminal holds unread.
  for (int i = 0; i < 40; ++i) {
    session.type(i % 2 == 0 ? support::key::page_down : support::key::page_up);
    std::this_thread::sleep_for(15ms);
  }
  session.type(support::key::esc);
  std::this_thread::sleep_for(200ms);  // quiet, far longer than the Esc timeout
  session.type("x");
  auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended) << "the Esc typed ahead did not end the viewer\n" << ended.message;
  EXPECT_TRUE(session.exit_status()->exited_with(0)) << support::to_string(*session.exit_status());
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

// Keys that were both waiting before the viewer could read at all (it was stopped) come in
// one read and are taken as the terminal sent them: ESC x is Alt+X, which the viewer passes
// over, as it does a terminal's own Alt+X.
TEST_F(Faults, esc_and_a_key_both_typed_while_the_viewer_is_stopped_stay_one_alt_key) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  ASSERT_TRUE(session.settle());
  kill(session.pid(), SIGSTOP);
  ASSERT_TRUE(wait_for_state(session.pid(), 'T')) << "the viewer did not stop";
  session.type(support::key::esc);
  std::this_thread::sleep_for(100ms);
  session.type("x");
  kill(session.pid(), SIGCONT);
  ASSERT_TRUE(session.settle(300ms));
  EXPECT_TRUE(session.running()) << "ESC x typed while stopped ended the viewer";
  session.type(support::key::down);
  auto shown = wait_for_view(session, lines_, 3, "\\TEXT.TXT");
  ASSERT_TRUE(shown) << shown.message;
  session.type(support::key::esc);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0));
}

// --- A flood of keys ------------------------------------------------------------------------

TEST_F(Faults, key_flood_is_taken_in_order_without_growing_memory) {
  // 1500 short lines: all of them fit in the viewer's store.
  lines_.clear();
  for (int k = 1; k <= 1500; ++k) lines_.push_back(std::to_string(k) + "L");
  write_file("TEXT.TXT", file_text(lines_));
  support::LaunchOptions launch = viewer();
  // Freed memory goes straight back under the address sanitizer, so its figures mean the same.
  const char* asan = std::getenv("ASAN_OPTIONS");
  launch.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                               (asan != nullptr && *asan != '\0' ? ":" : "") +
                               "quarantine_size_mb=0");
  support::Session session(launch);
  auto shown = wait_for_view(session, lines_, 1, "\\TEXT.TXT");
  ASSERT_TRUE(shown) << shown.message;

  // A walk through the middle of the file that never reaches either end, so that every key
  // moves the window (or, for the keys without a rule, is a key all the same): one key lost or
  // taken twice anywhere in the flood leaves the window somewhere else.
  struct WeightedKey {
    std::string bytes;
    Move move;  // the key as the rules know it
    int weight;
  };
  const std::vector<WeightedKey> keys = {{std::string(support::key::down), Move::down, 300},
                                         {std::string(support::key::down_ss3), Move::down, 50},
                                         {std::string(support::key::up), Move::up, 350},
                                         {std::string(support::key::page_down), Move::page_down, 6},
                                         {std::string(support::key::page_up), Move::page_up, 6},
                                         {"x", Move::none, 30},
                                         {std::string(support::key::f5), Move::none, 30}};
  int total_weight = 0;
  for (const WeightedKey& key : keys) total_weight += key.weight;
  std::mt19937 random(7);
  int lowest = 1500, highest = 1;
  auto typed_run = [&](int count, int& top) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      int pick = static_cast<int>(random() % static_cast<unsigned>(total_weight));
      std::size_t which = 0;
      while (pick >= keys[which].weight) pick -= keys[which++].weight;
      top = reference::next_top(top, 1500, keys[which].move);
      lowest = std::min(lowest, top);
      highest = std::max(highest, top);
      bytes += keys[which].bytes;
    }
    return bytes;
  };

  // To the middle, then a warm-up in which every path of a frame runs once.
  std::string start;
  int top = 1;
  for (int i = 0; i < 31; ++i) {
    start += support::key::page_down;
    top = reference::next_top(top, 1500, Move::page_down);
  }
  session.type(start + typed_run(300, top));
  shown = wait_for_view(session, lines_, top, "\\TEXT.TXT", 60s);
  ASSERT_TRUE(shown) << shown.message;
  const long before = static_cast<long>(support::process_status_field(session.pid(), "VmRSS"));

  lowest = highest = top;
  const std::string flood = typed_run(10000, top);
  ASSERT_GT(lowest, 1) << "the walk must stay clear of the first line";
  ASSERT_LT(highest, 1500 - 24) << "the walk must stay clear of the last page";
  session.type(flood);
  shown = wait_for_view(session, lines_, top, "\\TEXT.TXT", 120s);
  ASSERT_TRUE(shown) << "the keys were not all taken in order\n" << shown.message;
  const long after = static_cast<long>(support::process_status_field(session.pid(), "VmRSS"));
  EXPECT_GT(before, 0);
  EXPECT_LT(after - before, 2048) << "resident memory grew from " << before << " kB to " << after
                                  << " kB";

  // Still answering at once.
  session.type(support::key::home);
  shown = wait_for_view(session, lines_, 1, "\\TEXT.TXT");
  ASSERT_TRUE(shown) << shown.message;
  e2e::expect_exit_on_escape(session);
}

}  // namespace
