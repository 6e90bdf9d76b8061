// The end-to-end harness: a program on a pseudo-terminal (session.h) whose output feeds a
// terminal emulator (screen.h), the keys to type at it (keys.h) and the comparison of its
// screen with an expected picture (screen_compare.h). One include for a test or a tool.
//
// Usage:
//
//   support::LaunchOptions options;
//   options.argv = {READ_PROGRAM, "WELCOME.TXT"};
//   options.working_directory = TEST_SOURCE_DIR "/../samples";
//   options.term = "xterm-256color";             // rows 25, columns 80, C.UTF-8 by default
//   support::Session session(options);               // throws std::runtime_error if it cannot
//   start
//
//   // Wait for a state, never for a fixed time. Every wait gives a WaitResult whose message
//   // names what was awaited and dumps the screen:
//   auto shown = session.wait_for_text(1, 1, " File:");
//   ASSERT_TRUE(shown) << shown.message;
//
//   session.type(support::key::page_down);
//   ASSERT_TRUE(session.wait_until([](const support::EmulatorScreen& s) { return s.row_text(2)[0]
//   == 'x'; },
//                                  "row 2 scrolled"));
//   EXPECT_EQ(session.screen().cell(2, 1).text, "x");           // rows and columns from 1
//   EXPECT_EQ(session.screen().pc_attribute(2, 1, support::Rendering::colour16), 0x17);
//   EXPECT_EQ(support::compare_screen(session.screen(), expected_rows, attribute_rows, legend,
//                                 support::Rendering::colour16), "");
//
//   session.type(support::key::esc);
//   auto ended = session.wait_for_exit();
//   ASSERT_TRUE(ended) << ended.message;
//   EXPECT_TRUE(session.exit_status()->exited_with(0));
//   EXPECT_TRUE(session.termios_unchanged());    // the pty's settings as before the start
#pragma once

#include "support/emulator_screen.h"  // IWYU pragma: export
#include "support/keys.h"             // IWYU pragma: export
#include "support/screen_compare.h"   // IWYU pragma: export
#include "support/session.h"          // IWYU pragma: export
