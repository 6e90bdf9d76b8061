// Storms of size changes while the programs run: keys typed in the storm still count, and
// once the terminal is 80 x 25 again (or larger) the picture is exact.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/harness.h"
#include "support/reference/viewer_rules.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/programs_on_terminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class Resize : public ProgramsOnTerminal {};

using reference::Move;

const std::vector<std::pair<int, int>> storm_sizes = {
    {24, 80},  {25, 79}, {10, 20}, {60, 200},  {25, 80}, {26, 81}, {1, 1},
    {30, 100}, {25, 81}, {24, 79}, {100, 300}, {2, 80},  {25, 2},  {40, 120}};

TEST_F(Resize, resize_storm_while_viewing_ends_in_the_exact_picture) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  int top = 2;
  for (int round = 0; round < 10; ++round) {
    for (const auto& [rows, columns] : storm_sizes) session.resize(rows, columns);
    session.type(support::key::down);  // keys typed in the storm still count
    top = reference::next_top(top, 100, Move::down);
  }
  session.resize(25, 80);
  auto shown = wait_for_text_view(session, top);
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
  expect_exit_on_escape(session, 0, Termios::as_before);
}

TEST_F(Resize, resize_storm_during_number_entry_ends_in_the_exact_picture) {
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

}  // namespace
}  // namespace e2e
