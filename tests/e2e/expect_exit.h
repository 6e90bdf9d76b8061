// How a program on the harness's terminal ended, checked the same way by every end-to-end
// test: it ended within the deadline, with the exit status or by the signal, and where asked
// with the terminal's settings as they were before it started; and what a program that has
// gone left of the terminal.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "support/harness.h"

namespace e2e {

// Whether the pty's settings must be as before the start once the program has gone.
enum class Termios { any, as_before };

// Waits for the program to end and expects the exit status.
inline void expect_exit(support::Session& session, int status = 0, Termios termios = Termios::any,
                        std::chrono::milliseconds deadline = support::default_deadline) {
  auto ended = session.wait_for_exit(deadline);
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_TRUE(session.exit_status()->exited_with(status))
      << support::to_string(*session.exit_status());
  if (termios == Termios::as_before) {
    EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  }
}

// Waits for the program to end and expects the signal to have ended it.
inline void expect_killed(support::Session& session, int signal,
                          std::chrono::milliseconds deadline = support::default_deadline) {
  auto ended = session.wait_for_exit(deadline);
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_TRUE(session.exit_status()->killed_by(signal))
      << support::to_string(*session.exit_status());
}

// Types Esc, the way out of either program, and expects the exit status.
inline void expect_exit_on_escape(support::Session& session, int status = 0,
                                  Termios termios = Termios::any,
                                  std::chrono::milliseconds deadline = support::default_deadline) {
  session.type(support::key::esc);
  expect_exit(session, status, termios, deadline);
}

// Once the program has gone the terminal is as before it started: its settings, a visible
// cursor, the default rendition and the normal screen.
inline void expect_terminal_given_back(support::Session& session) {
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  EXPECT_TRUE(session.screen().cursor().visible) << session.report();
  EXPECT_TRUE(session.screen().pen_is_default()) << session.report();
  EXPECT_FALSE(session.screen().events().alternate_screen);
}

// A line feed on the last row scrolls the whole screen: no scroll region was left behind.
inline void expect_no_scroll_region(support::Session& session) {
  const std::string second = session.screen().row_text(2);
  session.write_as_program("\x1b[25;1H\n");
  auto scrolled = session.wait_for_text(1, 1, second);
  EXPECT_TRUE(scrolled) << scrolled.message;
}

}  // namespace e2e
