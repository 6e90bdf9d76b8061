/*
 * Drives a text screen model of 25 rows by 80 columns through the console functions and checks the
 * characters, colours, cursor, bells and changed rows that result. The model is one state shared
 * by the whole program, so each test, or each table case, begins with start_program to drop what
 * an earlier one left. Cursor output (print_text, echo_text) wraps, scrolls and obeys control
 * codes, while put_text_at and screen_poke write by position and leave the cursor alone. Most
 * checks compare text and hex dumps of an area, where trailing spaces are absent from the text and
 * a blank cell therefore shows up only in its attribute.
 */
#include "console/screen/screen.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/runtime/runtime.h"
#include "screen_dump.h"

namespace {

using console::Cursor;
using screen_dump::golden;

// Puts the row's letter ('A' for row 1 ... 'Y' for row 25) in column 1 of every row, so a
// scroll shows which rows moved where.
void label_rows() {
  // The labels use 0x07, the colour of a fresh screen, so a colour that differs later comes from
  // the test itself. Writing by position also leaves the cursor where it was, and some tests then
  // print from row 1, column 1.
  for (int row = 1; row <= console::screen_rows; ++row) {
    const std::string label(1, static_cast<char>('A' + row - 1));
    console::put_text_at(label, static_cast<std::int16_t>(row), 1, 0x07);
  }
}

// A row takes 160 bytes, two per cell, with the character at the even offset and its attribute
// right after it. Row 10, column 10 with attribute set gives 9 * 160 + 9 * 2 + 1 = 1459. The
// largest offset on the screen is 3999, so the cast loses nothing for cells inside the grid.
std::int16_t offset_of(int row, int column, bool attribute = false) {
  return static_cast<std::int16_t>((row - 1) * 160 + (column - 1) * 2 + (attribute ? 1 : 0));
}

// Recolours one cell by a poke of its attribute byte, so the character, the cursor and the current
// colour stay as they were. Tests use it to give chosen cells a colour that can be recognised
// after a scroll.
void set_cell_attribute(int row, int column, std::int16_t attribute) {
  console::screen_poke(offset_of(row, column, true), attribute);
}

TEST(screen, start_program_gives_a_blank_screen_in_light_grey) {
  console::start_program();
  // Each piece of state checked below is first moved off its starting value, so the second
  // start_program has something to undo; without this the test would pass on a reset that did
  // nothing.
  console::set_color(15, 1);
  console::print_text("x");
  console::hide_cursor();
  console::ring_bell();
  console::set_model_adapter_kind(console::AdapterKind::monochrome);
  console::start_program();
  console::ScreenBuffer blank;
  for (std::size_t i = 0; i < blank.bytes.size(); i += 2) {
    blank.bytes[i] = ' ';
    blank.bytes[i + 1] = 0x07;
  }
  EXPECT_EQ(console::screen_buffer(), blank);
  EXPECT_EQ(console::cursor(), (Cursor{1, 1, true}));
  EXPECT_EQ(console::current_attribute(), 0x07);
  EXPECT_EQ(console::take_pending_bells(), 0);
  EXPECT_EQ(console::model_adapter_kind(), console::AdapterKind::colour);
}

// The attribute holds the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7.
// Bit 4 of the foreground number becomes the blink bit: 31 is 15 plus 16, so with background 1 it
// gives 0x80 + 0x10 + 0x0F = 0x9F.
TEST(screen, set_color_follows_the_bit_rules) {
  struct Case {
    std::optional<std::int16_t> foreground;
    std::optional<std::int16_t> background;
    console::Attribute expected;
  };
  const Case cases[] = {
      {15, 1, 0x1F},
      {7, 0, 0x07},
      {0, 7, 0x70},
      {14, 4, 0x4E},
      {31, 1, 0x9F},             // 16 + n blinks
      {16, 9, 0x90},             // background 9 is background 1
      {-1, 0, 0x8F},             // low byte 0xFF: blinking white
      {32, 3, 0x30},             // low byte 0x20: black, not blinking
      {0x10F, 0x102, 0x2F},      // only the low 8 bits count
      {std::nullopt, 6, 0x67},   // background alone keeps the foreground
      {12, std::nullopt, 0x0C},  // foreground alone keeps the background
      {std::nullopt, std::nullopt, 0x07},
      {-32768, -32768, 0x00},
  };
  for (const Case& c : cases) {
    // The restart matters for the cases with a part left out, which build on the current colour
    // 0x07. Without it, background 6 alone would follow 0x2F from the case before and give 0x6F,
    // not 0x67.
    console::start_program();
    console::set_color(c.foreground, c.background);
    EXPECT_EQ(console::current_attribute(), c.expected)
        << "foreground " << (c.foreground ? std::to_string(*c.foreground) : "none")
        << ", background " << (c.background ? std::to_string(*c.background) : "none");
  }
}

TEST(screen, set_color_keeps_the_parts_it_is_not_given) {
  console::start_program();
  // This makes 0x9F, with all of foreground, background and blink set, so the next two calls show
  // which bits each argument replaces.
  console::set_color(31, 1);
  console::set_color(std::nullopt, 2);
  EXPECT_EQ(console::current_attribute(), 0xAF);  // foreground and blink stay
  console::set_color(4);
  EXPECT_EQ(console::current_attribute(), 0x24);  // blink goes with the foreground
}

TEST(screen, set_color_leaves_the_screen_alone) {
  console::start_program();
  // Held by value, so that the writes under test can't alter what the screen is compared with.
  const console::ScreenBuffer before = console::screen_buffer();
  console::set_color(15, 1);
  EXPECT_EQ(console::screen_buffer(), before);
}

TEST(screen, clear_screen_fills_with_the_current_attribute_and_homes_the_cursor) {
  console::start_program();
  console::set_color(15, 1);
  // The cursor is hidden and away from the corner, so the check after the loop can tell homing
  // from showing.
  console::locate(12, 40, 0);
  console::print_text("text");
  console::clear_screen();
  for (int row = 1; row <= console::screen_rows; ++row) {
    for (int column = 1; column <= console::screen_columns; ++column) {
      // ASSERT stops at the first wrong cell; EXPECT could report thousands of failures for one
      // fault.
      ASSERT_EQ(console::screen_buffer().character(row, column), ' ') << row << "," << column;
      ASSERT_EQ(console::screen_buffer().attribute(row, column), 0x1F) << row << "," << column;
    }
  }
  EXPECT_EQ(console::cursor(), (Cursor{1, 1, false}));  // visibility is not clear_screen's

  console::start_program();
  console::clear_screen();
  EXPECT_EQ(console::screen_buffer().attribute(25, 80), 0x07);
}

TEST(screen, reset_text_screen_blanks_in_light_grey_and_keeps_the_colour) {
  console::start_program();
  console::set_color(14, 4);
  // The whole screen is put in 0x4E first. Finding 0x07 afterwards then proves that the reset
  // neither uses the current colour nor leaves the old cells.
  console::clear_screen();
  console::locate(7, 7, 0);
  console::reset_text_screen();
  EXPECT_EQ(console::screen_buffer().attribute(13, 13), 0x07);
  EXPECT_EQ(console::screen_buffer().character(13, 13), ' ');
  EXPECT_EQ(console::cursor(), (Cursor{1, 1, true}));
  EXPECT_EQ(console::current_attribute(), 0x4E);
}

// Row and column are clipped independently: (-1, 200) becomes row 1, column 80. A part left out
// keeps its value from the starting point, row 5, column 6.
TEST(screen, locate_moves_and_clips_to_the_nearest_edge) {
  struct Case {
    std::optional<std::int16_t> row, column, visible;
    Cursor expected;  // from row 5, column 6, visible
  };
  const Case cases[] = {
      {10, 20, std::nullopt, {10, 20, true}},
      {std::nullopt, 30, std::nullopt, {5, 30, true}},  // row left out
      {12, std::nullopt, std::nullopt, {12, 6, true}},  // column left out
      {std::nullopt, std::nullopt, std::nullopt, {5, 6, true}},
      {1, 1, std::nullopt, {1, 1, true}},
      {25, 80, std::nullopt, {25, 80, true}},
      {0, 0, std::nullopt, {1, 1, true}},
      {26, 81, std::nullopt, {25, 80, true}},
      {-1, 200, std::nullopt, {1, 80, true}},
      {32767, -32768, std::nullopt, {25, 1, true}},
      {5, 5, 0, {5, 5, false}},
      {std::nullopt, std::nullopt, 2, {5, 6, false}},  // any value but 1 hides
      {std::nullopt, std::nullopt, -1, {5, 6, false}},
      {std::nullopt, std::nullopt, 1, {5, 6, true}},
  };
  for (const Case& c : cases) {
    console::start_program();
    // A starting position away from the edges and with unequal row and column, so a kept value
    // can't be mistaken for a clipped or swapped one.
    console::locate(5, 6);
    console::locate(c.row, c.column, c.visible);
    const Cursor got = console::cursor();
    EXPECT_EQ(got, c.expected) << "locate(" << (c.row ? std::to_string(*c.row) : "-") << ", "
                               << (c.column ? std::to_string(*c.column) : "-") << ", "
                               << (c.visible ? std::to_string(*c.visible) : "-") << ") gave "
                               << got.row << "," << got.column << " visible " << got.visible;
  }
}

TEST(screen, locate_with_visible_one_shows_a_hidden_cursor_again) {
  console::start_program();
  console::locate(5, 5, 0);
  EXPECT_FALSE(console::cursor().visible);
  console::locate(std::nullopt, std::nullopt, 1);
  EXPECT_EQ(console::cursor(), (Cursor{5, 5, true}));
}

TEST(screen, hide_and_show_cursor_keep_the_position) {
  console::start_program();
  console::locate(9, 33);
  console::hide_cursor();
  EXPECT_EQ(console::cursor(), (Cursor{9, 33, false}));
  console::show_cursor();
  EXPECT_EQ(console::cursor(), (Cursor{9, 33, true}));
}

// Filling column 80 moves the cursor to the next row at once, not when the next character comes,
// so 80 characters from column 1 end at row 6, column 1. A line feed changes only the row: "A\nB"
// from column 4 puts A in column 4 and B in column 5 of the next row, and the cursor ends in
// column 6.
TEST(screen, cursor_output_moves_the_cursor_by_the_control_rules) {
  struct Case {
    const char* name;
    std::string text;
    Cursor start;
    Cursor expected;
    std::string row_text;  // the start row afterwards, columns 1-10
  };
  const Case cases[] = {
      {"two letters", "AB", {5, 3}, {5, 5}, "  AB\n"},
      {"backspace", "AB\bC", {5, 1}, {5, 3}, "AC\n"},
      {"backspace at column 1", "\b\bX", {5, 1}, {5, 2}, "X\n"},
      {"backspace erases nothing", "AB\b", {5, 1}, {5, 2}, "AB\n"},
      {"carriage return", "ABC\rX", {5, 4}, {5, 2}, "X  ABC\n"},
      {"line feed keeps the column", "A\nB", {5, 4}, {6, 6}, "   A\n"},
      {"bell is not shown", "A\aB", {5, 1}, {5, 3}, "AB\n"},
      {"tab is one glyph", "\tA", {5, 1}, {5, 3}, "○A\n"},
      {"other controls are glyphs", std::string("\x01\x00\x1b", 3), {5, 1}, {5, 4}, "☺␀←\n"},
      {"empty text", "", {5, 7}, {5, 7}, "\n"},
      {"80 characters fill the row", std::string(80, 'x'), {5, 1}, {6, 1}, "xxxxxxxxxx\n"},
      {"the 81st wraps", std::string(81, 'x'), {5, 1}, {6, 2}, "xxxxxxxxxx\n"},
      {"wrap from column 80", "AB", {5, 80}, {6, 2}, "B\n"},
  };
  for (const Case& c : cases) {
    console::start_program();
    console::locate(static_cast<std::int16_t>(c.start.row),
                    static_cast<std::int16_t>(c.start.column));
    console::print_text(c.text);
    // When output starts in column 80, its first character lies outside the ten dumped columns and
    // the second wraps, so the dump is taken from the row below, where "B" is.
    const int row = c.start.column == 80 ? c.start.row + 1 : c.start.row;
    EXPECT_EQ(console::cursor(), c.expected) << c.name;
    EXPECT_EQ(screen_dump::text({row, 1, row, 10}), c.row_text) << c.name;
  }
}

TEST(screen, print_text_colours_printable_codes_only) {
  console::start_program();
  // Three cells get a colour that is neither the fresh 0x07 nor the current 0x1F, so a kept colour
  // can be told from a written one. The fourth cell stays 0x07 and shows where the output ended.
  set_cell_attribute(1, 1, 0x4E);
  set_cell_attribute(1, 2, 0x4E);
  set_cell_attribute(1, 3, 0x4E);
  console::set_color(15, 1);
  console::print_text("A\x05 ");
  // 'A' and the space take 0x1F; code 5 shows in the colour its cell had.
  EXPECT_EQ(screen_dump::attributes({1, 1, 1, 4}), "1F4E1F07\n");
  // The printed space is cut from the dump as a trailing space; only its attribute above shows
  // that it was written.
  EXPECT_EQ(screen_dump::text({1, 1, 1, 4}), "A♣\n");
}

// Unlike print_text, this output stores characters only. The third cell was never recoloured and
// so stays 0x07, although the current colour is 0x1F.
TEST(screen, echo_text_keeps_every_cell_colour) {
  console::start_program();
  set_cell_attribute(3, 1, 0x4E);
  set_cell_attribute(3, 2, 0x30);
  console::set_color(15, 1);
  console::locate(3, 1);
  console::echo_text("Hi!");
  EXPECT_EQ(screen_dump::text({3, 1, 3, 4}), "Hi!\n");
  EXPECT_EQ(screen_dump::attributes({3, 1, 3, 4}), "4E300707\n");
  EXPECT_EQ(console::cursor(), (Cursor{3, 4, true}));
}

TEST(screen, bell_code_counts_a_bell_and_changes_nothing) {
  console::start_program();
  console::locate(4, 4);
  const console::ScreenBuffer before = console::screen_buffer();
  // Two bells from print_text and one from echo_text add up in the same count, hence the 3 below.
  console::print_text("\a\a");
  console::echo_text("\a");
  EXPECT_EQ(console::screen_buffer(), before);
  EXPECT_EQ(console::cursor(), (Cursor{4, 4, true}));
  EXPECT_EQ(console::take_pending_bells(), 3);
  EXPECT_EQ(console::take_pending_bells(), 0);  // taking resets the count
  console::ring_bell();
  EXPECT_EQ(console::take_pending_bells(), 1);
}

// X and Y fill columns 79 and 80, and the scroll happens before Z is written, so Z lands at the
// start of the new row 25. The new row is filled with the colour that column 1 of row 25 had, not
// with the current colour.
TEST(screen, wrap_below_row_25_scrolls_with_the_first_cell_colour) {
  console::start_program();
  label_rows();
  set_cell_attribute(25, 1, 0x4E);
  set_cell_attribute(25, 50, 0x5A);  // not the cell the fill comes from
  console::set_color(15, 1);
  console::locate(25, 79);
  console::print_text("XYZ");
  // The top row shows B and not C, so exactly one scroll took place.
  EXPECT_EQ(screen_dump::text({1, 1, 2, 80}), "B\nC\n");
  EXPECT_EQ(screen_dump::text({23, 78, 24, 80}), "\n XY\n");
  EXPECT_EQ(screen_dump::text({25, 1, 25, 80}), "Z\n");
  // The old row 25 is now row 24; the new row 25 is spaces in 0x4E except Z, in 0x1F.
  EXPECT_EQ(console::screen_buffer().character(24, 1), 'Y');
  EXPECT_EQ(console::screen_buffer().attribute(24, 1), 0x4E);
  EXPECT_EQ(screen_dump::attributes({25, 1, 25, 4}), "1F4E4E4E\n");
  EXPECT_EQ(console::screen_buffer().attribute(25, 80), 0x4E);
  EXPECT_EQ(console::cursor(), (Cursor{25, 2, true}));
}

// The scroll follows at once when the last cell is filled, without waiting for another character.
// The character just written is therefore found on row 24, and row 25 is already empty.
TEST(screen, character_into_the_last_cell_scrolls_and_leaves_the_cursor_at_column_1) {
  console::start_program();
  label_rows();
  set_cell_attribute(25, 1, 0x30);
  console::locate(25, 80);
  console::print_text("!");
  EXPECT_EQ(console::screen_buffer().character(24, 80), '!');
  EXPECT_EQ(screen_dump::text({25, 1, 25, 80}), "\n");
  // The dump gives two digits per cell, so 80 times "30" checks that the fill reaches the full
  // width of the new row.
  std::string row_colours;
  for (int i = 0; i < 80; ++i) row_colours += "30";
  EXPECT_EQ(screen_dump::attributes({25, 1, 25, 80}), row_colours + "\n");
  EXPECT_EQ(console::cursor(), (Cursor{25, 1, true}));
}

// A line feed keeps the column, so the fill colour comes from the cell under the cursor, here 0x5A
// in column 30. After a wrap or a line end the cursor is in column 1, and the colour comes from
// there instead.
TEST(screen, line_feed_on_row_25_scrolls_with_the_cursor_cell_colour) {
  console::start_program();
  label_rows();
  set_cell_attribute(25, 1, 0x4E);
  set_cell_attribute(25, 30, 0x5A);
  console::locate(25, 30);
  console::print_text("\n");
  EXPECT_EQ(screen_dump::text({1, 1, 25, 1}), golden(R"(
B
C
D
E
F
G
H
I
J
K
L
M
N
O
P
Q
R
S
T
U
V
W
X
Y

)"));
  EXPECT_EQ(console::screen_buffer().attribute(25, 1), 0x5A);
  EXPECT_EQ(console::screen_buffer().attribute(25, 80), 0x5A);
  EXPECT_EQ(console::screen_buffer().attribute(24, 30), 0x5A);  // the old row moved up whole
  EXPECT_EQ(console::cursor(), (Cursor{25, 30, true}));
}

// The line end takes its fill colour from column 1, as a wrap does. The cell after the text still
// has 0x07 and the current colour is 0x1F, so the 0x4E can come only from column 1.
TEST(screen, end_line_on_row_25_scrolls_with_the_first_cell_colour) {
  console::start_program();
  label_rows();
  set_cell_attribute(25, 1, 0x4E);
  console::set_color(15, 1);
  console::locate(25, 40);
  console::print_text("end", true);
  EXPECT_EQ(screen_dump::text({24, 40, 25, 42}), "end\n\n");
  EXPECT_EQ(screen_dump::attributes({25, 39, 25, 42}), "4E4E4E4E\n");
  EXPECT_EQ(console::cursor(), (Cursor{25, 1, true}));
}

TEST(screen, end_line_above_row_25_goes_to_the_next_row_without_scrolling) {
  console::start_program();
  label_rows();
  console::locate(10, 40);
  console::print_text("", true);  // an empty text with end_line writes only the line end
  EXPECT_EQ(console::cursor(), (Cursor{11, 1, true}));
  // Row 1 would show B if anything had scrolled.
  EXPECT_EQ(console::screen_buffer().character(1, 1), 'A');
  EXPECT_EQ(console::screen_buffer().character(10, 40), ' ');
}

// The 24 texts start at row 1, column 1, and each one ends with the cursor at the start of the
// next row. The last leaves it on row 25, which exists, so no scroll is due; the label there is
// still untouched.
TEST(screen, eighty_characters_on_row_24_scroll_nothing) {
  console::start_program();
  label_rows();
  for (int row = 1; row <= 24; ++row) console::print_text(std::string(80, '.'));
  EXPECT_EQ(console::cursor(), (Cursor{25, 1, true}));
  EXPECT_EQ(console::screen_buffer().character(25, 1), 'Y');  // nothing scrolled
}

// The first character fills the last cell and causes the scroll; the second goes into the new row.
// It keeps the fill colour 0x30, where print_text would have written the current 0x07.
TEST(screen, echo_text_scrolls_like_print_text) {
  console::start_program();
  label_rows();
  set_cell_attribute(25, 1, 0x30);
  console::locate(25, 80);
  console::echo_text("ab");
  EXPECT_EQ(console::screen_buffer().character(24, 80), 'a');
  EXPECT_EQ(screen_dump::text({25, 1, 25, 80}), "b\n");
  EXPECT_EQ(screen_dump::attributes({25, 1, 25, 2}), "3030\n");
}

TEST(screen, long_cursor_output_stays_inside_the_buffer) {
  // Texts far longer than the screen, from the clipped bottom-right corner: every byte lands
  // inside the 4000 bytes (the sanitizer build checks) and the result is exact.
  console::start_program();
  console::locate(1000, 1000);
  std::string text;
  for (int i = 0; i < 32766; ++i) text += static_cast<char>('a' + i % 26);
  // The first character takes the corner and 32765 remain. That is 409 full rows of 80 and 45
  // more, so the last character is in column 45 and the cursor in column 46.
  console::print_text(text);
  // 32766 characters from (25,80): the first fills the last cell, the rest wrap row by row.
  EXPECT_EQ(console::cursor(), (Cursor{25, 1 + (32766 - 1) % 80, true}));
  const int last = 32765;
  // The remainder serves directly as a 1-based column because it is 45; a length that left 0 would
  // need column 80 of the row above instead.
  EXPECT_EQ(console::screen_buffer().character(25, (32766 - 1) % 80),
            static_cast<std::uint8_t>('a' + last % 26));

  console::locate(-1000, -1000);
  // From row 1, the first 24 line feeds only move the cursor down to row 25. Each one after that
  // scrolls, which is far more than the 25 needed to empty the screen.
  console::print_text(std::string(32766, '\n'));
  EXPECT_EQ(console::cursor(), (Cursor{25, 1, true}));
  EXPECT_EQ(screen_dump::text(), std::string(25, '\n'));  // everything scrolled away
}

// Positions count straight through the buffer, so after column 80 of row 3 comes column 1 of row
// 4. The cursor is set to row 7, column 7 beforehand to show that it is not used or moved.
TEST(screen, put_text_at_runs_on_into_the_next_row) {
  console::start_program();
  console::locate(7, 7);
  console::put_text_at("12345", 3, 78, 0x4E);
  EXPECT_EQ(screen_dump::text({3, 76, 3, 80}) + screen_dump::text({4, 1, 4, 5}), golden(R"(
  123
45
)"));
  EXPECT_EQ(screen_dump::attributes({3, 76, 3, 80}), "07074E4E4E\n");
  EXPECT_EQ(screen_dump::attributes({4, 1, 4, 5}), "4E4E070707\n");
  EXPECT_EQ(console::cursor(), (Cursor{7, 7, true}));
}

TEST(screen, put_text_at_stores_every_code_unchanged) {
  console::start_program();
  console::set_color(15, 1);
  // The length is given because the text holds a zero byte, which would otherwise end it early.
  // Only the low 8 bits of the colour count, so 0x170 is stored as 0x70.
  console::put_text_at(std::string("\a\b\n\r\x00\xff", 6), 2, 1, 0x170);
  const std::uint8_t expected[] = {7, 8, 10, 13, 0, 0xFF};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(console::screen_buffer().character(2, i + 1), expected[i]) << "cell " << i;
    EXPECT_EQ(console::screen_buffer().attribute(2, i + 1), 0x70) << "cell " << i;
  }
  // Code 7 was stored as a cell, so it counts no bell, unlike in cursor output.
  EXPECT_EQ(console::take_pending_bells(), 0);
  EXPECT_EQ(console::cursor(), (Cursor{1, 1, true}));
  EXPECT_EQ(console::current_attribute(), 0x1F);
}

// Clipping is done per character on the linear position, not on row and column. Row 0, column 79
// is cell (0 - 1) * 80 + 78 = -2, so A and B fall before the buffer and C lands in cell 0. Column
// 82 of row 1 is cell 81, which is row 2, column 2. The far rows give positions in the millions,
// which 16-bit arithmetic could wrap back onto the screen.
TEST(screen, put_text_at_clips_outside_the_buffer) {
  struct Case {
    const char* name;
    std::int16_t row, column;
    std::string text;
    std::string written;  // offset:char pairs expected to change, as "row,column=c;"
  };
  const Case cases[] = {
      {"last cell", 25, 80, "XYZ", "25,80=X;"},
      {"before the first cell", 1, -1, "ABCD", "1,1=C;1,2=D;"},
      {"row 0 runs into row 1", 0, 79, "ABCD", "1,1=C;1,2=D;"},
      {"column past 80 is linear", 1, 82, "A", "2,2=A;"},
      {"past the last cell", 26, 1, "A", ""},
      {"far below", 32767, 32767, "A", ""},
      {"far above", -32768, -32768, "A", ""},
      {"empty text", 5, 5, "", ""},
  };
  for (const Case& c : cases) {
    console::start_program();
    console::put_text_at(c.text, c.row, c.column, 0x4E);
    std::string written;
    for (int row = 1; row <= 25; ++row) {
      for (int column = 1; column <= 80; ++column) {
        // Changed cells are found by colour: the texts are written in 0x4E on a screen that is
        // 0x07 throughout. The scan runs row by row, so the expected pairs must be listed in
        // screen order.
        if (console::screen_buffer().attribute(row, column) == 0x07) continue;
        written += std::to_string(row) + "," + std::to_string(column) + "=" +
                   static_cast<char>(console::screen_buffer().character(row, column)) + ";";
      }
    }
    EXPECT_EQ(written, c.written) << c.name;
  }
}

// The screen has 2000 cells, so the last 3000 characters are dropped; running past the end neither
// scrolls nor wraps to the top.
TEST(screen, put_text_at_of_a_long_text_fills_the_screen_and_stops) {
  console::start_program();
  console::put_text_at(std::string(5000, '#'), 1, 1, 0x30);
  for (int row = 1; row <= 25; ++row) {
    ASSERT_EQ(screen_dump::text({row, 1, row, 80}), std::string(80, '#') + "\n") << row;
  }
  EXPECT_EQ(console::screen_buffer().attribute(25, 80), 0x30);
}

TEST(screen, poke_changes_one_byte_and_peek_reads_it) {
  console::start_program();
  console::put_text_at("Q", 1, 1, 0x07);
  const console::ScreenBuffer before = console::screen_buffer();
  console::screen_poke(1, 0x4E);
  EXPECT_EQ(console::screen_peek(0), 'Q');
  EXPECT_EQ(console::screen_peek(1), 0x4E);
  // The whole buffer is compared with a copy changed in one byte, so a poke that also touched a
  // neighbouring byte would fail.
  console::ScreenBuffer expected = before;
  expected.bytes[1] = 0x4E;
  EXPECT_EQ(console::screen_buffer(), expected);

  // Offset 3998 is the character byte of the last cell; 3999 holds its attribute.
  console::screen_poke(3998, 0x1234);  // low 8 bits of the value
  EXPECT_EQ(console::screen_buffer().character(25, 80), 0x34);
  EXPECT_EQ(console::screen_peek(3998), 0x34);
  console::screen_poke(offset_of(10, 10, true), -1);
  EXPECT_EQ(console::screen_peek(offset_of(10, 10, true)), 0xFF);  // 0-255, never negative
  EXPECT_EQ(console::cursor(), (Cursor{1, 1, true}));
}

TEST(screen, peek_and_poke_outside_the_buffer_touch_nothing) {
  console::start_program();
  const console::ScreenBuffer before = console::screen_buffer();
  // 3999 is the last valid offset, so -1 and 4000 are the nearest ones outside on either side. The
  // others reach the ends of the 16-bit range.
  for (int value : {-1, 4000, 4001, 32767, -32768}) {
    const auto offset = static_cast<std::int16_t>(value);
    console::screen_poke(offset, 0x41);
    EXPECT_EQ(console::screen_peek(offset), 0) << offset;
  }
  EXPECT_EQ(console::screen_buffer(), before);
  EXPECT_EQ(console::screen_peek(3999), 0x07);
}

// Here a column past 80 does not run on into the next row as it does for put_text_at. A blank cell
// holds a space, so 0 can't be confused with a cell of this fresh screen.
TEST(screen, cell_access_outside_the_grid_gives_zero) {
  console::start_program();
  const console::ScreenBuffer& screen = console::screen_buffer();
  EXPECT_EQ(screen.character(0, 1), 0);
  EXPECT_EQ(screen.character(1, 81), 0);
  EXPECT_EQ(screen.attribute(26, 1), 0);
  EXPECT_EQ(screen.attribute(1, 0), 0);
  EXPECT_EQ(screen.character(25, 80), ' ');
}

// The kind is stored state: start_program puts it at colour, and it then reads back as last set.
TEST(screen, adapter_kind_is_what_the_terminal_layer_set) {
  console::start_program();
  EXPECT_EQ(console::model_adapter_kind(), console::AdapterKind::colour);
  console::set_model_adapter_kind(console::AdapterKind::monochrome);
  EXPECT_EQ(console::model_adapter_kind(), console::AdapterKind::monochrome);
}

}  // namespace

// Every write marks the rows in which it changed a byte, and only those.
TEST(screen, writes_mark_the_rows_they_change) {
  // A row counts as changed when a byte in it gets a different value: spaces over spaces in 0x07
  // mark nothing, while the same spaces in 0x17 do. The lambdas capture nothing, so they convert
  // to plain function pointers and fit in the table.
  const struct {
    const char* what;
    void (*write)();
    const char* rows;
  } cases[] = {
      {"a text on row 3", [] { console::put_text_at("hello", 3, 1, 0x07); }, "3"},
      {"spaces already there", [] { console::put_text_at("     ", 3, 10, 0x07); }, ""},
      {"the same cells in another colour", [] { console::put_text_at("  ", 3, 10, 0x17); }, "3"},
      {"a text across two rows", [] { console::put_text_at("abcde", 3, 78, 0x07); }, "3,4"},
      {"a text partly off the screen", [] { console::put_text_at("abc", 0, 80, 0x07); }, "1"},
      {"cursor output on one row",
       [] {
         console::locate(5, 1);
         console::print_text("xy");
       },
       "5"},
      {"cursor output that wraps",
       [] {
         // Two columns are left on row 5, so x and y go there and z goes to row 6.
         console::locate(5, 79);
         console::print_text("xyz");
       },
       "5,6"},
      {"cursor output that scrolls",
       [] {
         // A scroll marks all 25 rows, even here, where the rows above 24 are blank both before
         // and after it.
         console::locate(25, 1);
         console::print_text("x", true);
       },
       "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25"},
      {"a control only", [] { console::print_text("\r\x07"); }, ""},
      {"echo over a blank", [] { console::echo_text("e"); }, "1"},
      {"a poke of a new byte", [] { console::screen_poke(161, 0x4E); }, "2"},
      {"a poke of the byte there", [] { console::screen_poke(0, ' '); }, ""},
      {"clearing a clear screen", [] { console::clear_screen(); }, ""},
      {"clearing in a colour",
       [] {
         // The characters stay spaces, but the attribute of each cell goes from 0x07 to 0x1F, so
         // no row is left unmarked.
         console::set_color(15, 1);
         console::clear_screen();
       },
       "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25"},
      {"the cursor alone",
       [] {
         // The position and visibility of the cursor are not part of the buffer, so code that
         // redraws only damaged rows learns nothing here about a cursor change.
         console::locate(9, 9, 0);
         console::hide_cursor();
       },
       ""},
  };
  for (const auto& row : cases) {
    // The order matters: start_program marks every row, and the set must be taken once before the
    // write, or the rows of the write would be lost among all 25.
    console::start_program();
    EXPECT_EQ(screen_dump::rows_text(console::take_damaged_rows()),
              screen_dump::rows_text(console::RowSet::all()))
        << "a fresh model is all damaged";
    EXPECT_EQ(screen_dump::rows_text(console::take_damaged_rows()), "") << "taking empties the set";
    row.write();
    EXPECT_EQ(screen_dump::rows_text(console::take_damaged_rows()), row.rows) << row.what;
  }
}
