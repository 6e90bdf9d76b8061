// Signals that end the programs, and the keys that would be signals in a terminal's own modes:
// whatever ended them, the terminal must be as it was (every termios field, a visible cursor,
// the default rendition), also when the signal came while the terminal took no output; Ctrl-C
// and Ctrl-\ are keys, and the number entry ends on Ctrl-C as the break does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>

#include "support/harness.h"
#include "support/proc.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/programs_on_terminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class Signals : public ProgramsOnTerminal {};

TEST_F(Signals, ending_signals_while_viewing_leave_the_terminal_as_it_was) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    support::Session session(viewer());
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    session.send_signal(sig);
    ASSERT_NO_FATAL_FAILURE(expect_killed(session, sig));
    expect_terminal_given_back(session);
  }
}

TEST_F(Signals, ending_signals_during_number_entry_leave_the_terminal_as_it_was) {
  for (const int sig : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV}) {
    SCOPED_TRACE(strsignal(sig));
    support::Session session(demo());
    ASSERT_NO_FATAL_FAILURE(start_entry(session, "12,3"));
    session.send_signal(sig);
    ASSERT_NO_FATAL_FAILURE(expect_killed(session, sig));
    expect_terminal_given_back(session);
  }
}

// After a size change the restore follows what the terminal shows then: on 80 x 24 the size
// notice, so an ending signal leaves the cursor at the start of the row below the notice.
TEST_F(Signals, an_ending_signal_after_a_size_change_leaves_the_cursor_below_the_notice) {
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
  ASSERT_NO_FATAL_FAILURE(expect_killed(session, SIGTERM));
  expect_terminal_given_back(session);
  EXPECT_EQ(session.screen().cursor().row, 3) << session.report();
  EXPECT_EQ(session.screen().cursor().column, 1) << session.report();
}

// The terminal stops taking output (a slow link, the terminal's own flow control) while the
// viewer writes a frame. An ending signal then still gives the terminal back once it takes
// output again: the cursor visible, the default rendition and no scroll region, though the
// last frames had hidden the cursor, coloured the pen and scrolled in a region.
TEST_F(Signals, an_ending_signal_while_the_terminal_is_behind_still_gives_it_back) {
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
  EXPECT_TRUE(support::wait_until_taken(session.pid(), SIGTERM, 10s)) << "the signal was not taken";
  ASSERT_EQ(tcflow(terminal, TCOON), 0);
  close(terminal);
  ASSERT_NO_FATAL_FAILURE(expect_killed(session, SIGTERM));
  expect_terminal_given_back(session);
  expect_no_scroll_region(session);
}

// Ctrl-C is a key in raw mode: the viewer passes over it, the number entry ends as the break
// does, by SIGINT, with the terminal put back.
TEST_F(Signals, ctrl_c_is_a_key_in_the_viewer_and_the_break_in_the_number_entry) {
  {
    support::Session session(viewer());
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    session.type(support::key::ctrl_c);
    session.type(support::key::down);
    auto shown = wait_for_text_view(session, 3);
    ASSERT_TRUE(shown) << shown.message;
    EXPECT_TRUE(session.running());
  }
  support::Session session(demo());
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
  session.type(support::key::ctrl_c);
  ASSERT_NO_FATAL_FAILURE(expect_killed(session, SIGINT));
  expect_terminal_given_back(session);
}

// Ctrl-\ is no quit signal in either program: in the viewer it is a key without action, in the
// number entry a control character that types nothing, and at the box any key.
TEST_F(Signals, ctrl_backslash_is_a_key_in_both_programs) {
  constexpr std::string_view ctrl_backslash = "\x1c";
  {
    support::Session session(viewer());
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    session.type(ctrl_backslash);
    session.type(support::key::down);
    auto shown = wait_for_text_view(session, 3);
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

}  // namespace
}  // namespace e2e
