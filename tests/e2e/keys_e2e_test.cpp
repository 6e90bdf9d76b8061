// Keys as a person at the keyboard gives them: answers right after a screen is shown, a held
// key, Alt+key, and the strings and reports a terminal sends that are no keys at all.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "support/harness.h"
#include "tests/e2e/expect_exit.h"

namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 5000ms;

support::LaunchOptions boxdemo() {
  support::LaunchOptions options;
  options.argv = {BOXDEMO_PROGRAM};
  return options;
}

support::LaunchOptions viewer() {
  support::LaunchOptions options;
  options.argv = {READ_PROGRAM, "WELCOME.TXT"};
  options.working_directory = TEST_SOURCE_DIR "/../samples";
  return options;
}

bool entry_shown(const support::EmulatorScreen& s) {
  return s.row_text(2, 17, 7) == "   top%" && s.cursor().row == 3 && s.cursor().column == 32 &&
         s.cursor().visible;
}
bool box_shown(const support::EmulatorScreen& s) {
  // The box of 5,15,40,1,14,4: its top-left corner, and the cursor hidden.
  return s.row_text(5, 20, 2) == "\u2588\u2580" && !s.cursor().visible;
}
bool question_shown(const support::EmulatorScreen& s) {
  return s.row_text(12, 12, 10) == " PRESS 'Y'" && s.cursor().visible && s.cursor().row == 14 &&
         s.cursor().column == 40;
}
bool closing_shown(const support::EmulatorScreen& s) {
  return s.row_text(16, 24, 34) == "Hope you liked this little demo...";
}

// Starts the demo and types the example box's line; returns once the box is on the terminal.
void show_box(support::Session& session) {
  auto shown = session.wait_until(entry_shown, "the entry screen", deadline);
  ASSERT_TRUE(shown) << shown.message;
  session.type("5,15,40,1,14,4\r");
  shown = session.wait_until(box_shown, "the box", deadline);
  ASSERT_TRUE(shown) << shown.message;
}

// The viewer's status line shows the line number at the top of the window.
bool viewer_at_line(const support::EmulatorScreen& s, int line) {
  const std::string number = std::to_string(line);
  return s.row_text(1, 1, 7 + static_cast<int>(number.size()) + 1) == " Line: " + number + " ";
}

TEST(keys_e2e, a_key_soon_after_the_box_brings_the_question_and_one_after_it_answers) {
  support::Session session(boxdemo());
  ASSERT_NO_FATAL_FAILURE(show_box(session));
  std::this_thread::sleep_for(30ms);
  session.type(" ");
  auto shown = session.wait_until(question_shown, "the question after a key 30 ms on", deadline);
  ASSERT_TRUE(shown) << shown.message;
  std::this_thread::sleep_for(30ms);
  session.type("y");
  shown = session.wait_until(
      [](const support::EmulatorScreen& s) { return s.cell(1, 1).text == "A" && entry_shown(s); },
      "the next cycle's entry on pattern 2 after y 30 ms on", deadline);
  ASSERT_TRUE(shown) << shown.message;
}

// Ctrl+Space sends the byte 0: the PC's extended key 0, 3, a key like any other for the
// demo's waits, and no "Y" at the question.
TEST(keys_e2e, ctrl_space_answers_the_box_and_then_the_question) {
  const std::string_view ctrl_space("\0", 1);
  support::Session session(boxdemo());
  ASSERT_NO_FATAL_FAILURE(show_box(session));
  // The demo drops the keys typed before each of its waits: answer once it waits.
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type(ctrl_space);
  auto shown = session.wait_until(question_shown, "the question after Ctrl+Space", deadline);
  ASSERT_TRUE(shown) << shown.message;
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type(ctrl_space);
  shown = session.wait_until(closing_shown, "the closing screen after Ctrl+Space", deadline);
  ASSERT_TRUE(shown) << shown.message;
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type(ctrl_space);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0, e2e::Termios::any, deadline));
}

TEST(keys_e2e, a_held_space_answers_the_box_and_the_question_in_turn) {
  support::Session session(boxdemo());
  ASSERT_NO_FATAL_FAILURE(show_box(session));
  // Auto-repeat: a Space every 40 ms, at most 12 of them, about half a second. The first
  // brings the question, the next answers it, and one more ends the demo on the closing
  // screen: only these Spaces can end it with status 0.
  int spaces = 0;
  while (spaces < 12 && session.running() && !closing_shown(session.screen())) {
    session.type(" ");
    ++spaces;
    std::this_thread::sleep_for(40ms);
    session.pump();
  }
  if (closing_shown(session.screen())) session.type(" ");
  auto ended = session.wait_for_exit(deadline);
  ASSERT_TRUE(ended) << "the held Space did not reach the closing screen\n" << ended.message;
  EXPECT_TRUE(session.exit_status()->exited_with(0)) << support::to_string(*session.exit_status());
}

TEST(keys_e2e, alt_keys_and_terminal_strings_leave_the_viewer_where_it_was) {
  const std::string_view not_keys[] = {
      "\x1bx",  // Alt+x
      "\x1bq",  // Alt+q
      "\x1b"
      "1",                                   // Alt+1
      "\x1b\x1b[A",                          // Alt+Up
      "\x1b[1;5B",                           // Ctrl+Down
      "\x1b]11;rgb:0000/0000/0000\x1b\\",    // a colour report
      "\x1b]0;title\x07",                    // an OSC ended by BEL
      "\x1b\x1b]0;t\x1bx",                   // a title cut short after an Esc: Alt+x
      "\x1bP1$r0m\x1b\\",                    // a DCS reply
      "\x1b_Gi=1;OK\x1b\\",                  // an APC reply
      "\x1b[200~pasted \x1b text\x1b[201~",  // a paste with an Esc inside
      "\x1b[M !!",                           // a mouse report, old form
      "\x1b[<0;10;5M\x1b[<0;10;5m",          // a mouse press and release, new form
  };
  support::Session session(viewer());
  auto shown =
      session.wait_until([](const support::EmulatorScreen& s) { return viewer_at_line(s, 1); },
                         "the viewer at line 1", deadline);
  ASSERT_TRUE(shown) << shown.message;
  session.type(support::key::down);
  shown = session.wait_until([](const support::EmulatorScreen& s) { return viewer_at_line(s, 2); },
                             "the viewer at line 2", deadline);
  ASSERT_TRUE(shown) << shown.message;
  for (const std::string_view bytes : not_keys) {
    session.type(bytes);
    std::this_thread::sleep_for(50ms);  // each in a burst of its own
  }
  ASSERT_TRUE(session.settle(150ms, deadline));
  EXPECT_TRUE(session.running()) << "a string or an Alt key ended the viewer";
  EXPECT_TRUE(viewer_at_line(session.screen(), 2)) << session.report();
  session.type(support::key::down);
  shown = session.wait_until([](const support::EmulatorScreen& s) { return viewer_at_line(s, 3); },
                             "the viewer at line 3, still taking keys", deadline);
  ASSERT_TRUE(shown) << shown.message;
  e2e::expect_exit_on_escape(session, 0, e2e::Termios::any, deadline);
}

// Over ssh the rest of a sequence may come later than on a local terminal: with SSH_CLIENT or
// SSH_TTY set, as with SSH_CONNECTION, an ESC followed 50 ms later by "[B" is still Down (a
// local terminal's Esc would have counted after 25 ms and ended the viewer).
TEST(keys_e2e, any_ssh_variable_gives_the_longer_escape_wait) {
  for (const char* variable : {"SSH_CLIENT=10.0.0.1 5000 22", "SSH_TTY=/dev/pts/3"}) {
    SCOPED_TRACE(variable);
    bool tried = false;
    // The gap must stay well inside the remote wait; a trial whose pause overshot on a busy
    // machine says nothing and is made again.
    for (int attempt = 0; attempt < 5 && !tried; ++attempt) {
      support::LaunchOptions options = viewer();
      options.environment = {variable};
      support::Session session(options);
      auto shown =
          session.wait_until([](const support::EmulatorScreen& s) { return viewer_at_line(s, 1); },
                             "the viewer at line 1", deadline);
      ASSERT_TRUE(shown) << shown.message;
      ASSERT_TRUE(session.settle(150ms, deadline));
      const auto start = std::chrono::steady_clock::now();
      session.type(support::key::esc);
      std::this_thread::sleep_for(50ms);
      session.type("[B");
      if (std::chrono::steady_clock::now() - start >= 90ms) continue;
      tried = true;
      shown =
          session.wait_until([](const support::EmulatorScreen& s) { return viewer_at_line(s, 2); },
                             "ESC and [B taken as Down", deadline);
      ASSERT_TRUE(shown) << shown.message;
      EXPECT_TRUE(session.running());
      session.type(support::key::esc);
      auto ended = session.wait_for_exit(deadline);
      ASSERT_TRUE(ended) << ended.message;
    }
    EXPECT_TRUE(tried) << "no trial kept its pause under 90 ms";
  }
}

TEST(keys_e2e, mouse_reports_and_alt_keys_type_nothing_into_the_number_entry) {
  support::Session session(boxdemo());
  auto shown = session.wait_until(entry_shown, "the entry screen", deadline);
  ASSERT_TRUE(shown) << shown.message;
  const std::string_view not_keys[] = {"\x1b[M !!",
                                       "\x1b[M#\x30\x25",
                                       "\x1b[<0;40;3M",
                                       "\x1b[<0;40;3m",
                                       "\x1bx",
                                       "\x1b"
                                       "5"};
  for (const std::string_view bytes : not_keys) {
    session.type(bytes);
    std::this_thread::sleep_for(50ms);
  }
  ASSERT_TRUE(session.settle(150ms, deadline));
  EXPECT_EQ(session.screen().row_text(3, 32, 18), std::string(18, ' ')) << session.report();
  EXPECT_TRUE(entry_shown(session.screen())) << session.report();
  // The field is empty indeed: what is typed now starts in its first cell.
  session.type("7");
  shown = session.wait_until(
      [](const support::EmulatorScreen& s) { return s.row_text(3, 32, 2) == "7 "; },
      "7 in the field's first cell", deadline);
  ASSERT_TRUE(shown) << shown.message;
}

TEST(keys_e2e, a_long_paste_into_the_full_number_entry_rings_the_bell_once) {
  support::Session session(boxdemo());
  auto shown = session.wait_until(entry_shown, "the entry screen", deadline);
  ASSERT_TRUE(shown) << shown.message;
  const int bells_before = session.screen().events().bells;
  session.type(std::string(2000, '1'));
  shown = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.cursor().row == 6 && s.cursor().column == 46;
      },
      "254 characters typed, from row 3, column 32", deadline);
  ASSERT_TRUE(shown) << shown.message;
  ASSERT_TRUE(session.settle(150ms, deadline));
  EXPECT_EQ(session.screen().events().bells - bells_before, 1);
  // A key refused later is a burst of its own.
  session.type("2");
  ASSERT_TRUE(session.wait_until(
      [&](const support::EmulatorScreen&) {
        return session.screen().events().bells - bells_before == 2;
      },
      "a second bell", deadline));
}

}  // namespace
