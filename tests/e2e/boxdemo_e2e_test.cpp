// boxdemo on a pseudo-terminal: what the user sees, cell for cell, and every way out.
#include <gtest/gtest.h>
#include <signal.h>

#include <array>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "console/output/glyphs.h"
#include "support/harness.h"
#include "tests/e2e/expect_exit.h"

namespace {

using namespace std::chrono_literals;

constexpr auto deadline = 5000ms;

// The picture the user should see: a glyph and a PC attribute for every cell.
struct Picture {
  std::array<std::array<char32_t, 80>, 25> glyph{};
  std::array<std::array<std::uint8_t, 80>, 25> attribute{};

  void put(int row, int column, std::u32string_view text, std::uint8_t colour) {
    for (char32_t c : text) {
      if (column <= 80) {
        glyph[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = c;
        attribute[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = colour;
      }
      ++column;
    }
  }
  void recolour(int row, int column, std::uint8_t colour) {
    if (row < 1 || row > 25 || column < 1 || column > 80) return;
    attribute[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] = colour;
  }
};

std::u32string ascii(std::string_view text) {
  return {text.begin(), text.end()};
}
std::u32string repeated(char32_t c, int n) {
  return std::u32string(static_cast<std::size_t>(n), c);
}

// The background of pattern 1 in white on blue; row 25 blank.
Picture pattern_1() {
  Picture p;
  for (int row = 1; row <= 25; ++row) {
    p.put(row, 1, repeated(row <= 24 ? U'a' + static_cast<char32_t>(row - 1) : U' ', 80), 0x1F);
  }
  return p;
}

// The three entry lines over the pattern, and the typed line in the field.
void entry_lines(Picture& p, std::string_view typed = "") {
  p.put(1, 12, ascii(" Enter box Size and color with commas between the numbers "), 0x0B);
  p.put(2, 17, ascii("   top%, Bottom%, Wide%, boxcolr%, fgd%, bkgd%   "), 0x4F);
  p.put(3, 32, repeated(U' ', 18), 0x07);
  p.put(3, 32, ascii(typed), 0x07);
}

// A frame edge: a full block, n copies of the middle glyph, a full block.
std::u32string edge(char32_t middle, int n) {
  std::u32string out(1, U'\u2588');
  if (n > 0) out.append(static_cast<std::size_t>(n), middle);
  out.push_back(U'\u2588');
  return out;
}

// A box that lies on the screen, as the user sees it.
void box(Picture& p, int top, int bottom, int wide, int boxcolr, int fgd, int bkgd) {
  const int left = (80 - wide) / 2;
  const int right = left + wide;
  const auto frame = static_cast<std::uint8_t>(bkgd << 4 | fgd);
  const auto inside = static_cast<std::uint8_t>(boxcolr << 4 | fgd);
  for (int row = top; row <= bottom; ++row) p.put(row, left, repeated(U' ', wide), inside);
  p.put(top, left, edge(U'\u2580', wide - 1), frame);
  for (int row = top + 1; row < bottom; ++row) {
    p.put(row, left, U"\u2588", frame);
    p.put(row, right, U"\u2588", frame);
  }
  p.put(bottom, left, edge(U'\u2584', wide - 1), frame);
  for (int column = left + 1; column <= right + 1; ++column) p.recolour(bottom + 1, column, 0x07);
  for (int row = top + 1; row <= bottom + 1; ++row) {
    p.recolour(row, right + 1, 0x07);
    p.recolour(row, right + 2, 0x07);
  }
}

void question(Picture& p) {
  p.put(12, 12, ascii(" PRESS 'Y' to try another BACKGROUND and box dimensions..."), 0x0F);
  p.put(14, 40, U"  ", 0x0F);
}

void closing(Picture& p) {
  box(p, 14, 22, 44, 4, 15, 2);
  p.put(16, 24, ascii("Hope you liked this little demo..."), 0x4E);
  const std::string_view credit = "Boxes and shadows on a PC text screen";
  p.put(18, 41 - static_cast<int>(credit.size()) / 2, ascii(credit), 0x4F);
}

// Compares the terminal with the picture. A blank cell shows no foreground, so only its
// background is compared. Gives "" when they match.
std::string compare(const support::EmulatorScreen& screen, const Picture& p,
                    support::Rendering rendering = support::Rendering::colour16) {
  std::string differences;
  int count = 0;
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const char32_t want =
          p.glyph[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      const std::uint8_t colour =
          p.attribute[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
      const support::EmulatorCell got = screen.cell(row, column);
      const auto shown = screen.pc_attribute(row, column, rendering);
      const bool blank = want == U' ';
      bool same = blank ? got.blank() : got.code == want;
      if (blank) {
        same = same && shown && (*shown & 0x70) == (colour & 0x70);
      } else {
        same = same && shown == colour;
      }
      if (!same && ++count <= 20) {
        char line[160];
        std::snprintf(line, sizeof line, "row %d, column %d: want U+%04X in %02X, got '%s' in %s\n",
                      row, column, static_cast<unsigned>(want), colour, got.text.c_str(),
                      shown ? std::to_string(*shown).c_str() : "none");
        differences += line;
      }
    }
  }
  if (count > 0) differences += std::to_string(count) + " cells differ\n" + screen.dump_text();
  return differences;
}

support::LaunchOptions boxdemo(std::string term = "xterm-256color") {
  support::LaunchOptions options;
  options.argv = {BOXDEMO_PROGRAM};
  options.term = std::move(term);
  return options;
}

// Waits until the first entry screen is up and the program waits for the line.
void reach_entry(support::Session& session, char first_row_letter = 'a') {
  auto shown = session.wait_until(
      [&](const support::EmulatorScreen& s) {
        return s.row_text(2, 17, 7) == "   top%" && s.cursor().row == 3 &&
               s.cursor().column == 32 && s.cursor().visible &&
               s.cell(4, 1).code == static_cast<char32_t>(first_row_letter + 3);
      },
      "the entry screen", deadline);
  ASSERT_TRUE(shown) << shown.message;
}

// Types the line and waits until the program has drawn the box and waits for a key.
void enter_line(support::Session& session, std::string_view line) {
  session.type(line);
  session.type(support::key::enter);
  auto hidden =
      session.wait_until([](const support::EmulatorScreen& s) { return !s.cursor().visible; },
                         "the cursor hidden for the box", deadline);
  ASSERT_TRUE(hidden) << hidden.message;
  auto settled = session.settle(150ms, deadline);
  ASSERT_TRUE(settled) << settled.message;
}

void reach_question(support::Session& session) {
  session.type("x");
  auto asked = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.row_text(12, 12, 10) == " PRESS 'Y'" && s.cursor().visible &&
               s.cursor().row == 14 && s.cursor().column == 40;
      },
      "the question", deadline);
  ASSERT_TRUE(asked) << asked.message;
  auto settled = session.settle(150ms, deadline);
  ASSERT_TRUE(settled) << settled.message;
}

void expect_clean_exit(support::Session& session) {
  e2e::expect_exit(session, 0, e2e::Termios::as_before, deadline);
}

TEST(boxdemo_e2e, first_entry_screen_cell_for_cell) {
  support::Session session(boxdemo());
  reach_entry(session);
  ASSERT_TRUE(session.settle(150ms, deadline));
  Picture expected = pattern_1();
  entry_lines(expected);
  EXPECT_EQ(compare(session.screen(), expected), "");
  EXPECT_FALSE(session.screen().events().alternate_screen);
}

TEST(boxdemo_e2e, typed_line_is_echoed_in_the_field_and_backspace_erases) {
  support::Session session(boxdemo());
  reach_entry(session);
  session.type("5,15,40,1,14,45");
  session.type(support::key::backspace);
  auto shown = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.cursor().column == 46 && s.row_text(3, 32, 15) == "5,15,40,1,14,4 ";
      },
      "the typed line with its last character erased", deadline);
  ASSERT_TRUE(shown) << shown.message;
  Picture expected = pattern_1();
  entry_lines(expected, "5,15,40,1,14,4");
  EXPECT_EQ(compare(session.screen(), expected), "");
}

// In an ISO-8859-1 locale each of é, ½ and ü is typed as one byte, read in that character set
// as the code page 437 characters 0x82, 0xAB and 0x81: seven cells, each shown as the glyph
// such a terminal gets for it.
TEST(boxdemo_e2e, characters_typed_in_the_locales_character_set_take_their_cells) {
  support::LaunchOptions options = boxdemo();
  options.locale = "en_US.ISO-8859-1";
  support::Session session(options);
  reach_entry(session);
  session.type(
      "1\xe9"
      "2\xbd"
      "3\xfc"
      "4");
  auto typed = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.cursor().row == 3 && s.cursor().column == 39;
      },
      "seven cells typed", deadline);
  ASSERT_TRUE(typed) << typed.message;
  console::TerminalCapabilities without_utf8;
  without_utf8.utf8 = false;
  const console::GlyphTable glyphs = console::make_glyph_table(without_utf8);
  std::string expected = "1";
  for (const auto& [code, next] : {std::pair{0x82, '2'}, {0xAB, '3'}, {0x81, '4'}}) {
    expected += glyphs[static_cast<std::size_t>(code)].text();
    expected += next;
  }
  EXPECT_EQ(session.screen().row_text(3, 32, 7), expected) << session.report();
}

TEST(boxdemo_e2e, example_box_with_its_shadow_over_pattern_1) {
  support::Session session(boxdemo());
  reach_entry(session);
  enter_line(session, "5,15,40,1,14,4");
  Picture expected = pattern_1();
  entry_lines(expected, "5,15,40,1,14,4");
  box(expected, 5, 15, 40, 1, 14, 4);
  EXPECT_EQ(compare(session.screen(), expected), "");
  // Shadow cells keep their letters in light grey on black.
  EXPECT_EQ(session.screen().cell(16, 30).text, "p");
  EXPECT_EQ(session.screen().pc_attribute(16, 30, support::Rendering::colour16), 0x07);
}

TEST(boxdemo_e2e, y_and_Y_go_on_to_the_next_pattern) {
  support::Session session(boxdemo());
  reach_entry(session);
  enter_line(session, "5,15,40,1,14,4");
  reach_question(session);
  session.type("y");
  reach_entry(session, 'A');  // pattern 2: capital letters
  enter_line(session, "2,3,10,0,14,4");
  reach_question(session);
  session.type("Y");
  auto third = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.cell(24, 1).code == U'\u2591' && s.cursor().row == 3;
      },
      "pattern 3 (light shade)", deadline);
  ASSERT_TRUE(third) << third.message;
}

TEST(boxdemo_e2e, esc_on_the_box_ends_at_once) {
  support::Session session(boxdemo());
  reach_entry(session);
  enter_line(session, "5,15,40,1,14,4");
  session.type(support::key::esc);
  expect_clean_exit(session);
  // No question and no closing screen came before the end.
  EXPECT_EQ(session.all_output().find("PRESS"), std::string::npos);
  EXPECT_EQ(session.all_output().find("Hope you"), std::string::npos);
}

TEST(boxdemo_e2e, esc_at_the_question_leads_to_the_closing_screen_over_the_last_cycle) {
  support::Session session(boxdemo());
  reach_entry(session);
  enter_line(session, "3,8,60,2,14,4");
  reach_question(session);
  const int bells_before = session.screen().events().bells;
  session.type(support::key::esc);
  auto shown = session.wait_for_text(16, 24, "Hope you liked this little demo...", deadline);
  ASSERT_TRUE(shown) << shown.message;
  ASSERT_TRUE(session.settle(150ms, deadline));

  Picture expected = pattern_1();
  entry_lines(expected, "3,8,60,2,14,4");
  box(expected, 3, 8, 60, 2, 14, 4);
  question(expected);
  closing(expected);
  EXPECT_EQ(compare(session.screen(), expected), "");
  EXPECT_FALSE(session.screen().cursor().visible);
  EXPECT_EQ(session.screen().events().bells, bells_before + 1);

  session.type("k");
  expect_clean_exit(session);
  // The screen keeps its contents, row 1 included, on a terminal of exactly 25 rows; the
  // shell's cursor is at column 1 of the last row.
  EXPECT_EQ(compare(session.screen(), expected), "");
  EXPECT_EQ(session.screen().events().scrolled_off, 0);
  EXPECT_TRUE(session.screen().cursor().visible);
  EXPECT_EQ(session.screen().cursor().row, 25);
  EXPECT_EQ(session.screen().cursor().column, 1);
}

// Ctrl-L on the shown box repaints the whole terminal, so what another program wrote over it
// goes, and is the demo's "any key": the question follows.
TEST(boxdemo_e2e, ctrl_l_on_the_box_repaints_the_terminal_and_brings_the_question) {
  support::Session session(boxdemo());
  reach_entry(session);
  enter_line(session, "5,15,40,1,14,4");
  session.write_as_program("\x1b[24;1H\x1b[31mGARBAGE\x1b[5;5HGARBAGE");
  auto written = session.wait_for_text(24, 1, "GARBAGE", deadline);
  ASSERT_TRUE(written) << written.message;
  session.type("\x0c");
  auto asked = session.wait_until(
      [](const support::EmulatorScreen& s) { return s.row_text(12, 12, 10) == " PRESS 'Y'"; },
      "the question after Ctrl-L", deadline);
  ASSERT_TRUE(asked) << asked.message;
  ASSERT_TRUE(session.settle(150ms, deadline));
  Picture expected = pattern_1();
  entry_lines(expected, "5,15,40,1,14,4");
  box(expected, 5, 15, 40, 1, 14, 4);
  question(expected);
  EXPECT_EQ(compare(session.screen(), expected), "");
  session.type("n");
  ASSERT_TRUE(session.wait_for_text(16, 24, "Hope you", deadline));
  // The closing screen's wait drops keys that came with its frame; the key comes after it.
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type("k");
  expect_clean_exit(session);
}

TEST(boxdemo_e2e, a_key_typed_while_the_closing_screen_is_drawn_never_answers_its_wait) {
  // The key comes with the answer, so it is there before the closing screen is shown. A lone
  // Esc is only known to be Esc once the decoder has waited for more; the wait must still
  // discard it like any other key.
  const std::string_view keys[] = {"q", support::key::esc};
  for (const std::string_view key : keys) {
    SCOPED_TRACE(key == support::key::esc ? "Esc" : "q");
    support::Session session(boxdemo());
    reach_entry(session);
    enter_line(session, "3,8,60,2,14,4");
    reach_question(session);
    std::string answer_and_key = "n";
    answer_and_key += key;
    session.type(answer_and_key);
    ASSERT_TRUE(session.wait_for_text(16, 24, "Hope you", deadline));
    ASSERT_TRUE(session.settle(300ms, deadline));
    EXPECT_TRUE(session.running()) << "the key typed ahead answered the closing screen";
    session.type("k");
    expect_clean_exit(session);
  }
}

TEST(boxdemo_e2e, esc_on_the_closing_screen_ends_too) {
  support::Session session(boxdemo());
  reach_entry(session);
  enter_line(session, "");
  reach_question(session);
  session.type("n");
  ASSERT_TRUE(session.wait_for_text(16, 24, "Hope you", deadline));
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type(support::key::esc);
  expect_clean_exit(session);
}

TEST(boxdemo_e2e, monochrome_warning_on_a_terminal_without_colours) {
  support::Session session(boxdemo("vt100"));
  auto shown = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.row_text(10, 17, 49) == "Oops.... Can't run this with a monochrome monitor" &&
               s.cursor().row == 14 && s.cursor().column == 42 && s.cursor().visible;
      },
      "the monochrome warning", deadline);
  ASSERT_TRUE(shown) << shown.message;
  EXPECT_EQ(session.screen().row_text(12, 11, 60),
            "Because all I can test is COLOR. Sorry... Press <Esc> to END");
  EXPECT_EQ(session.screen().pc_attribute(12, 11, support::Rendering::monochrome), 0x70);
  EXPECT_TRUE(session.screen().cell(1, 1).reverse);  // the whole screen light grey
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type(support::key::esc);
  expect_clean_exit(session);
  EXPECT_EQ(session.all_output().find("Enter box"), std::string::npos);
}

TEST(boxdemo_e2e, monochrome_warning_any_other_key_goes_on) {
  support::Session session(boxdemo("vt100"));
  ASSERT_TRUE(session.wait_for_text(10, 17, "Oops....", deadline));
  ASSERT_TRUE(session.settle(150ms, deadline));
  session.type(" ");
  reach_entry(session);
}

TEST(boxdemo_e2e, ctrl_c_during_the_entry_ends_as_a_break) {
  support::Session session(boxdemo());
  reach_entry(session);
  session.type("12");
  session.type(support::key::ctrl_c);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGINT, deadline));
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

// Numbers far outside the screen: the box is drawn in bounded time, nothing breaks, and Esc
// still ends the demo with the terminal put back.
TEST(boxdemo_e2e, boxes_far_outside_the_screen_are_drawn_and_esc_ends) {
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
    support::Session session(boxdemo());
    reach_entry(session);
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

TEST(boxdemo_e2e, hostile_number_lines_reach_the_question) {
  const char* lines[] = {
      "-32768,32767,32767,8,31,15",
      "32767,-32768,32767,8,31,15",
      "-32768,32767,-32768,1,14,4",
      "100,200,40,1,14,4",
      "-50,-10,40,1,14,4",
      "5,15,81,1,14,4",
      "20,40,30000,3,14,4",
      "",
      "0,0,0,0,0,0",
  };
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    support::Session session(boxdemo());
    reach_entry(session);
    enter_line(session, line);
    reach_question(session);
    session.type("n");
    auto shown = session.wait_for_text(16, 24, "Hope you liked this little demo...", deadline);
    ASSERT_TRUE(shown) << shown.message;
    ASSERT_TRUE(session.settle(150ms, deadline));
    session.type("k");
    expect_clean_exit(session);
  }
}

}  // namespace
