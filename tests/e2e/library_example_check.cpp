// The example program of examples/notice, built out of the tree against an install of the
// console library (tests/install/check_library.sh builds it and runs this on each build):
// its screen cell for cell on a terminal, the key it is given, its end, and --help and
// --version.
//
//   library_example_check PROGRAM [gtest options]
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "support/harness.h"
#include "tests/e2e/expect_exit.h"

namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 5000ms;
std::string program;  // the example under test, from the command line

// The screen the example draws: a double-line frame at rows 9-15, columns 21-60, its
// message, and a shadow one row below and two columns right.
std::vector<std::string> picture(const std::string& row_13) {
  const std::string margin(20, ' ');
  const std::string edge = "══════════════════════════════════════";  // 38
  const std::string side = "║                                      ║";
  std::vector<std::string> rows(25);
  rows[8] = margin + "╔" + edge + "╗";
  rows[9] = rows[11] = rows[13] = margin + side;
  rows[10] = margin + "║    Hello from the console library    ║";
  rows[12] = margin + "║" + row_13 + "║";
  rows[14] = margin + "╚" + edge + "╝";
  return rows;
}

// Each cell's attribute by letter: B the screen, F the frame, I the inside, S the shadow.
std::vector<std::string> attributes() {
  std::vector<std::string> rows(25, std::string(80, 'B'));
  const std::string inside(38, 'I');
  rows[8] = std::string(20, 'B') + std::string(40, 'F') + std::string(20, 'B');
  for (int row = 10; row <= 14; ++row) {
    rows[static_cast<std::size_t>(row - 1)] =
        std::string(20, 'B') + "F" + inside + "F" + "SS" + std::string(18, 'B');
  }
  rows[14] = std::string(20, 'B') + std::string(40, 'F') + "SS" + std::string(18, 'B');
  rows[15] = std::string(22, 'B') + std::string(40, 'S') + std::string(18, 'B');
  return rows;
}

// White on blue, the frame yellow on red around white on red, the shadow dark grey on black.
const std::map<char, std::uint8_t> colour_legend{
    {'B', 0x1F}, {'F', 0x4E}, {'I', 0x4F}, {'S', 0x08}};
// Without colours: normal video, the box in reverse video, no shadow.
const std::map<char, std::uint8_t> monochrome_legend{
    {'B', 0x07}, {'F', 0x70}, {'I', 0x70}, {'S', 0x07}};

const std::string waiting = "            Press any key             ";

support::LaunchOptions launch(const std::string& term = "xterm-256color") {
  support::LaunchOptions options;
  options.argv = {program};
  options.term = term;
  return options;
}

// Waits until the message is up and the example waits for its key.
void await_message(support::Session& session) {
  auto shown = session.wait_for_text(13, 22, waiting, deadline);
  ASSERT_TRUE(shown) << shown.message;
  auto settled = session.settle(150ms, deadline);
  ASSERT_TRUE(settled) << settled.message;
}

TEST(library_example, draws_the_framed_message_in_colour_and_waits_for_a_key) {
  support::Session session(launch());
  ASSERT_NO_FATAL_FAILURE(await_message(session));
  EXPECT_EQ(support::compare_screen(session.screen(), picture(waiting), attributes(), colour_legend,
                                    support::Rendering::colour16),
            "");
  EXPECT_FALSE(session.screen().cursor().visible);
  EXPECT_TRUE(session.running()) << "the example did not wait for a key";
  // What the terminal showed, for the log of a run by hand.
  std::cout << session.screen().dump_text() << '\n'
            << session.screen().dump_attributes(support::Rendering::colour16);
}

TEST(library_example, names_the_key_and_ends_with_the_terminal_given_back) {
  const struct {
    const char* typed;
    const char* row_13;  // what the example shows of the key
  } cases[] = {
      {"\x1b[A", "          You pressed: 0 72           "},  // Up: 0 and its scan code
      {"x", "           You pressed: 120           "},       // a character: its code
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.row_13);
    support::Session session(launch());
    ASSERT_NO_FATAL_FAILURE(await_message(session));
    session.type(row.typed);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0, e2e::Termios::as_before, deadline));
    // The last frame stays whole, and the prompt's place is the start of the last row.
    EXPECT_EQ(support::compare_screen(session.screen(), picture(row.row_13), attributes(),
                                      colour_legend, support::Rendering::colour16),
              "");
    const auto cursor = session.screen().cursor();
    EXPECT_TRUE(cursor.visible);
    EXPECT_EQ(cursor.row, 25);
    EXPECT_EQ(cursor.column, 1);
    EXPECT_TRUE(session.screen().pen_is_default());
    EXPECT_FALSE(session.screen().events().alternate_screen);
  }
}

TEST(library_example, shows_normal_and_reverse_video_without_colours) {
  support::Session session(launch("vt100"));
  ASSERT_NO_FATAL_FAILURE(await_message(session));
  EXPECT_EQ(support::compare_screen(session.screen(), picture(waiting), attributes(),
                                    monochrome_legend, support::Rendering::monochrome),
            "");
  session.type("x");
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0, e2e::Termios::as_before, deadline));
}

TEST(library_example, answers_help_and_version_with_its_own_name_without_the_terminal) {
  const struct {
    const char* word;
    const char* answer_start;
    bool whole;  // the start is all of the answer
  } cases[] = {
      {"--version", "notice 1.0\n", true},  // its own version, not the library's
      {"--help", "Usage: notice\n", false},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.word);
    support::LaunchOptions options = launch();
    options.argv.push_back(row.word);
    options.stdout_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(options);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0, e2e::Termios::as_before, deadline));
    const std::string& answer = session.captured_stdout();
    EXPECT_EQ(answer.rfind(row.answer_start, 0), 0u) << answer;
    if (row.whole) {
      EXPECT_EQ(answer, row.answer_start);
    }
    EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
  }
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s PROGRAM [gtest options]\n", argv[0]);
    return 2;
  }
  program = argv[1];
  return RUN_ALL_TESTS();
}
