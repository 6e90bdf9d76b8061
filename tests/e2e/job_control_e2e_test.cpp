// The programs as a shell's jobs: a stop and a continue (by a signal or the suspend character)
// give the terminal back while stopped and repaint the whole picture after, keeping what was
// typed; every other special character of the terminal is a key; a background job leaves the
// terminal to the foreground job, and one that cannot be stopped ends with a message.
#include <gtest/gtest.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <string_view>

#include "support/harness.h"
#include "support/proc.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/jobs.h"
#include "tests/e2e/programs_on_terminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class JobControl : public ProgramsOnTerminal {
 protected:
  // For a viewer stopped at line top with the terminal put back: a shell clears the terminal
  // and writes its prompt, then the continue must repaint the picture whole, in raw mode
  // again (keys taken at once, not echoed): Down moves it to line top + 1.
  void expect_continue_repaints_the_viewer(support::Session& session, pid_t program,
                                           int top) const {
    shell_then_continue(session, program);
    auto shown = wait_for_text_view(session, top);
    ASSERT_TRUE(shown) << "not repainted whole after the continue\n" << shown.message;
    EXPECT_FALSE(session.screen().cursor().visible);
    session.type(support::key::down);
    shown = wait_for_text_view(session, top + 1);
    ASSERT_TRUE(shown) << shown.message;
  }
};

// The row the key prober shows, padded to 80 columns.
std::string probe_row(const std::string& text) {
  std::string row = text;
  row.resize(80, ' ');
  return row;
}

TEST_F(JobControl, stop_and_continue_while_viewing_repaint_the_whole_picture) {
  support::Session session(as_job(viewer()));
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

TEST_F(JobControl, stop_and_continue_during_number_entry_keep_what_was_typed) {
  support::Session session(as_job(demo()));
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
  ASSERT_NO_FATAL_FAILURE(expect_exit_on_escape(session, 0, Termios::as_before));
}

// Ctrl-Z is the system's suspend character, also in raw mode: either program stops as a job
// with the terminal put back, and the continue repaints the picture whole, keeping what was
// typed. Neither program sees the key. A second Ctrl-Z after the continue does the same.
TEST_F(JobControl, ctrl_z_stops_either_program_each_time_and_the_continue_repaints_it) {
  {
    support::Session session(as_job(viewer()));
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
  support::Session session(as_job(demo()));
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
TEST_F(JobControl, each_special_character_is_a_key_except_the_suspend_character) {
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
  support::Session session(as_job(launch));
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
    const std::string row =
        probe_row(std::to_string(++count) + ": " + std::to_string(character.key));
    shown =
        session.wait_until([&](const support::EmulatorScreen& s) { return s.row_text(2) == row; },
                           "the key shown as " + row.substr(0, row.find("  ")));
    ASSERT_TRUE(shown) << shown.message;
  }
  session.type(support::key::esc);
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 0));
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

// SIGTERM while stopped waits for the continue; then the viewer ends by it, and the continue
// must not take the terminal over again.
TEST_F(JobControl, termination_while_stopped_ends_the_viewer_with_the_terminal_put_back) {
  support::Session session(as_job(viewer()));
  pid_t program = -1;
  ASSERT_NO_FATAL_FAILURE(start_viewing_job(session, program));
  ASSERT_NO_FATAL_FAILURE(stop_job(session, program, "viewer"));
  kill(program, SIGTERM);
  kill(program, SIGCONT);
  ASSERT_NO_FATAL_FAILURE(expect_killed(session, SIGTERM));
  expect_terminal_given_back(session);
}

// Started as a background job, either program leaves the terminal to the foreground job: the
// system stops it, as any background job that would change the terminal, before it writes
// anything; continued in the background (bg), it stops again; only brought to the foreground
// (fg) does it take the terminal, and then it runs as ever.
TEST_F(JobControl, a_background_job_stops_until_it_is_brought_to_the_foreground) {
  for (const bool viewing : {true, false}) {
    SCOPED_TRACE(viewing ? "viewer" : "demo");
    support::Session session(as_job(viewing ? viewer() : demo(), "background"));
    const pid_t program = job_of(session.pid());
    ASSERT_GT(program, 0);
    ASSERT_TRUE(support::wait_for_state(program, 'T', job_deadline)) << "the job did not stop\n"
                                                                     << session.report();
    kill(program, SIGCONT);
    ASSERT_TRUE(support::wait_for_state(program, 'T', job_deadline))
        << "the job continued in the background\n"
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
      ASSERT_NO_FATAL_FAILURE(expect_killed(session, SIGINT));
      expect_terminal_given_back(session);
    }
  }
}

// A background job that cannot be stopped (SIGTTOU ignored or blocked, or an orphaned job: no
// shell in its session to continue it) does not take the terminal either: it ends with status
// 1 and a one-line message, and writes nothing to the terminal.
TEST_F(JobControl, a_background_job_that_cannot_be_stopped_ends_with_a_message) {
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
      support::Session session(as_job(launch, row.kind));
      ASSERT_NO_FATAL_FAILURE(expect_exit(session, 1, Termios::as_before));
      EXPECT_EQ(session.captured_stderr(),
                std::string(viewing ? "read" : "boxdemo") +
                    ": a background job cannot take the terminal: run it in the foreground\n");
      EXPECT_EQ(session.all_output(), "") << "the background job wrote to the terminal";
    }
  }
}

}  // namespace
}  // namespace e2e
