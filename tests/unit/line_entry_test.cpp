#include "console/entry/line_entry.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <string>
#include <string_view>
#include <vector>

#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"
#include "screen_dump.h"

namespace {

// The screen model without a terminal; standard output stays standard output.
console::ModelDisplay screen_only(false);

using console::Cursor;
using console::KeyPress;

void fresh_start() {
  console::start_program();
  console::use_display(screen_only);
}

void type(std::string_view keys) {
  for (char c : keys) console::queue_key(KeyPress::character(static_cast<std::uint8_t>(c)));
}

using Six = std::array<std::int16_t, 6>;

// Types the line and Enter into an entry of six numbers as the demo calls it.
Six enter_six(std::string_view line) {
  fresh_start();
  type(line);
  type("\r");
  Six v{-9, -9, -9, -9, -9, -9};
  console::input_numbers("", true, false, {&v[0], &v[1], &v[2], &v[3], &v[4], &v[5]});
  return v;
}

TEST(line_entry, typed_lines_give_their_six_numbers) {
  struct Case {
    std::string_view line;
    Six values;
  };
  const Case cases[] = {
      {"10,20,30,40,50,60", {10, 20, 30, 40, 50, 60}},
      {"  5 ,  6", {5, 6, 0, 0, 0, 0}},  // spaces around the numbers
      {"1 2 3", {1, 0, 0, 0, 0, 0}},     // a space ends the field; the rest up to a comma goes
      {"1,,3", {1, 0, 3, 0, 0, 0}},
      {"1,2,3,4,5,6,7", {1, 2, 3, 4, 5, 6}},  // the 7 is dropped
      {"", {0, 0, 0, 0, 0, 0}},               // Enter alone
      {"3.7,-3.7", {3, -3, 0, 0, 0, 0}},      // fractions dropped, not rounded
      {"12abc,abc", {12, 0, 0, 0, 0, 0}},
      {"40000,65536,-1,-32768,32768,99999", {-25536, 0, -1, -32768, -32768, -31073}},
      {"&HFF,&hff,&H,&H10000,-&H10", {255, 255, 0, 0, 0, 0}},
      {"+5,-,--5,007", {5, 0, 0, 7, 0, 0}},
      {"1,000,2", {1, 0, 2, 0, 0, 0}},
      {"5,15,40,1,14,4", {5, 15, 40, 1, 14, 4}},
      {"5,15,&H29,1,14,4", {5, 15, 41, 1, 14, 4}},  // a hex 9 is the digit 9, not a letter
      {"1 x,2 y z,3", {1, 2, 3, 0, 0, 0}},          // everything after a space up to a comma goes
      {"\"1,2\",3", {1, 3, 0, 0, 0, 0}},            // a quoted field keeps its comma
      {"\"1,2\" junk, 3 ,4", {1, 3, 4, 0, 0, 0}},   // after the closing quote, up to the comma
      {"\" 7 \",8", {7, 8, 0, 0, 0, 0}},            // spaces inside quotes belong to the field
      {"\"12", {12, 0, 0, 0, 0, 0}},                // no closing quote: to the end of the line
      {"1,\"", {1, 0, 0, 0, 0, 0}},                 // a lone quote at the end: empty field
      {"\t5,6", {0, 6, 0, 0, 0, 0}},                // a tab is a field character
      {"   ", {0, 0, 0, 0, 0, 0}},                  // spaces only
      {",,,,,9", {0, 0, 0, 0, 0, 9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    EXPECT_EQ(enter_six(c.line), c.values);
    EXPECT_EQ(console::last_error(), 0);
  }
}

TEST(line_entry, next_input_field_cuts_fields_and_counts_what_is_left) {
  struct Case {
    std::string_view line;
    std::vector<std::pair<std::string, std::uint16_t>> fields;  // field, unconsumed after it
  };
  const Case cases[] = {
      {"10,20", {{"10", 2}, {"20", 0}, {"", 0}}},
      {"  5 ,  6", {{"5", 3}, {"6", 0}}},
      {"1 2 3", {{"1", 0}, {"", 0}}},
      {"1,,3", {{"1", 2}, {"", 1}, {"3", 0}}},
      {"\"1,2\",3", {{"1,2", 1}, {"3", 0}}},
      {"\"a b\" x y,5", {{"a b", 1}, {"5", 0}}},
      {"\"a b\"", {{"a b", 0}}},
      {"\"open, field", {{"open, field", 0}}},
      {"\"", {{"", 0}}},
      {"   \"", {{"", 0}}},
      {"\t5,6", {{"\t5", 1}, {"6", 0}}},
      {"    ", {{"", 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.line)));
    fresh_start();
    console::StringDescriptor line;
    console::assign_string(console::make_string(c.line), line);
    std::uint16_t unconsumed = line.length;
    for (const auto& [text, left] : c.fields) {
      console::StringDescriptor& field = console::next_input_field(line, unconsumed);
      EXPECT_EQ(std::string(console::text_of(field)), text);
      EXPECT_EQ(unconsumed, left);
      console::release_string(field);
    }
    console::release_string(line);
  }
}

TEST(line_entry, field_to_integer_follows_the_number_rules) {
  struct Case {
    std::string_view field;
    std::int16_t value;
  };
  const Case cases[] = {
      {"", 0},
      {"   ", 0},
      {"  42", 42},  // leading spaces skipped
      {"42 7", 42},
      {"+", 0},
      {"-", 0},
      {"-0", 0},
      {"-32769", 32767},       // wraps modulo 65536
      {"4294967297", 1},       // 2^32 + 1: worked out modulo 2^32
      {"99999999999", -6145},  // modulo 2^32 1215752191 (0x4876E7FF), low 16 bits 0xE7FF
      {"&", 0},
      {"&H", 0},
      {"&HFFFF", -1},
      {"&h7fff", 32767},
      {"&H9", 9},  // every decimal digit counts as itself, 0 and 9 included
      {"&H90", 144},
      {"&H0A9", 169},
      {"&X10", 16},         // the character after & is skipped whatever it is
      {"&HG", 16},          // unchecked digits: G is 16
      {"&H@", 9},           // (64 - 48) AND 31 - 7
      {"&HP", -7},          // (80 - 48) AND 31 - 7 is negative
      {"&H 1", 145},        // a space (quoted): (32 - 48) mod 256 AND 31 - 7 = 9
      {"&HFFFFFFFFF", -1},  // nine digits: modulo 2^32
      {"-&H10", 0},         // a sign and then no decimal digit
      {"\t5", 0},
      {"1e3", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.field)));
    EXPECT_EQ(console::field_to_integer(c.field), c.value);
  }
}

// A row of cells in four different colours, so an echo that changed a colour would show.
void colour_cells(int row) {
  for (int column = 1; column <= 80; ++column) {
    const std::string dot(1, '.');
    console::put_text_at(dot, static_cast<std::int16_t>(row), static_cast<std::int16_t>(column),
                         static_cast<std::int16_t>(0x10 + column % 4));
  }
}

TEST(line_entry, echo_keeps_the_cell_colours_and_enter_goes_to_the_next_row) {
  fresh_start();
  colour_cells(3);
  console::set_color(14, 4);
  console::locate(3, 10);
  type("7,8\r");
  std::int16_t a = 0, b = 0;
  console::input_numbers("", true, false, {&a, &b});
  EXPECT_EQ(a, 7);
  EXPECT_EQ(b, 8);
  EXPECT_EQ(screen_dump::text({3, 8, 3, 14}), "..7,8..\n");
  EXPECT_EQ(screen_dump::attributes({3, 8, 3, 14}), "10111213101112\n");
  EXPECT_EQ(console::cursor(), (Cursor{4, 1, true}));
}

TEST(line_entry, stay_on_line_leaves_the_cursor_at_column_1_of_the_same_row) {
  fresh_start();
  console::locate(7, 30);
  type("12\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 12);
  EXPECT_EQ(console::cursor(), (Cursor{7, 1, true}));
}

TEST(line_entry, line_end_on_row_25_scrolls_the_screen) {
  fresh_start();
  console::put_text_at("top row", 1, 1, 0x07);
  console::put_text_at("second row", 2, 1, 0x07);
  console::locate(25, 1);
  type("3\r");
  std::int16_t a = 0;
  console::input_numbers("", true, false, {&a});
  EXPECT_EQ(a, 3);
  EXPECT_EQ(screen_dump::text({1, 1, 1, 80}), "second row\n");
  EXPECT_EQ(screen_dump::text({24, 1, 25, 80}), "3\n\n");
  EXPECT_EQ(console::cursor(), (Cursor{25, 1, true}));
}

TEST(line_entry, prompt_and_question_mark_are_printed_in_the_current_colours) {
  fresh_start();
  console::set_color(15, 1);
  console::locate(2, 5);
  type("4\r");
  std::int16_t a = 0;
  console::input_numbers("Size", false, true, {&a});
  EXPECT_EQ(screen_dump::text({2, 5, 2, 10}), "Size?4\n");
  EXPECT_EQ(screen_dump::attributes({2, 5, 2, 10}), "1F1F1F1F1F07\n");  // the echo keeps 07

  console::locate(4, 5);
  type("4\r");
  console::input_numbers("Size", true, true, {&a});
  EXPECT_EQ(screen_dump::text({4, 5, 4, 10}), "Size4\n");

  console::locate(6, 5);
  type("4\r");
  console::input_numbers("", false, true, {&a});
  EXPECT_EQ(screen_dump::text({6, 5, 6, 10}), "?4\n");
}

TEST(line_entry, backspace_erases_the_last_character_on_screen_and_in_the_line) {
  fresh_start();
  colour_cells(5);
  console::locate(5, 10);
  type("123\b\b4\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 14);
  EXPECT_EQ(screen_dump::text({5, 9, 5, 13}), ".14 .\n");
  EXPECT_EQ(screen_dump::attributes({5, 9, 5, 13}), "1112131011\n");
}

TEST(line_entry, backspace_on_an_empty_line_changes_nothing) {
  fresh_start();
  colour_cells(5);
  console::locate(5, 10);
  type("\b\b5\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 5);
  EXPECT_EQ(screen_dump::text({5, 9, 5, 11}), ".5.\n");
}

TEST(line_entry, backspace_goes_back_across_the_row_boundary) {
  fresh_start();
  colour_cells(5);
  colour_cells(6);
  console::locate(5, 79);
  type("123");  // 1 and 2 end row 5, 3 starts row 6
  type("\b\b9\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 19);
  EXPECT_EQ(screen_dump::text({5, 78, 5, 80}), ".19\n");
  EXPECT_EQ(screen_dump::text({6, 1, 6, 2}), " .\n");
  EXPECT_EQ(screen_dump::attributes({6, 1, 6, 2}), "1112\n");
}

TEST(line_entry, the_255th_character_is_refused_with_a_beep) {
  fresh_start();
  console::locate(1, 1);
  (void)console::take_pending_bells();
  type(std::string(253, ' ') + "5");  // 254 characters
  type("6");                          // refused
  type("\b7\r");                      // room again after a Backspace
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 7);
  EXPECT_EQ(console::take_pending_bells(), 1);
  // 254 characters from row 1, column 1 end in row 4, column 14; the refused 6 was never shown.
  EXPECT_EQ(screen_dump::text({4, 1, 4, 80}), std::string(13, ' ') + "7\n");
}

TEST(line_entry, a_burst_of_refused_keys_rings_the_bell_once) {
  fresh_start();
  console::locate(1, 1);
  (void)console::take_pending_bells();
  type(std::string(2000, '1'));  // a paste: 1746 keys refused
  type("\b2");                   // a key taken ends the burst
  type("345");                   // a new burst of refused keys
  type(std::string(1, 9));       // Tab, a character like any other: refused in the same burst
  type("\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(console::take_pending_bells(), 2);
  EXPECT_EQ(screen_dump::text({4, 1, 4, 14}), std::string(13, '1') + "2\n");
}

TEST(line_entry, other_control_and_extended_keys_are_ignored) {
  fresh_start();
  console::locate(2, 1);
  type("1");
  console::queue_key(KeyPress::extended(console::scan_up));
  console::queue_key(KeyPress::extended(console::scan_f1));
  type("\x01\n\x1b");
  type("2\t3\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 12);  // the tab stays in the field and ends the digits
  EXPECT_EQ(screen_dump::text({2, 1, 2, 80}), "12\u25cb3\n");  // tab shown as its glyph
}

TEST(line_entry, enter_ends_the_line_and_later_keys_stay_queued) {
  fresh_start();
  type("5\rX");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 5);
  EXPECT_EQ(console::poll_key(), KeyPress::character('X'));
}

TEST(line_entry, many_targets_each_get_their_field) {
  fresh_start();
  std::string line;
  for (int i = 1; i <= 25; ++i) line += std::to_string(i) + ",";
  type(line + "\r");
  std::array<std::int16_t, 25> v{};
  console::input_numbers("", true, true,
                         {&v[0],  &v[1],  &v[2],  &v[3],  &v[4],  &v[5],  &v[6],  &v[7],  &v[8],
                          &v[9],  &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16], &v[17],
                          &v[18], &v[19], &v[20], &v[21], &v[22], &v[23], &v[24]});
  for (int i = 0; i < 25; ++i) EXPECT_EQ(v[static_cast<std::size_t>(i)], i + 1) << i;
}

TEST(line_entry, the_line_is_released_when_the_entry_returns) {
  fresh_start();
  type("1,2,3\r");
  std::int16_t a = 0, b = 0, c = 0;
  console::input_numbers("", true, true, {&a, &b, &c});
  console::compact_store();
  EXPECT_EQ(console::store_figures().free, console::string_store_size);
}

TEST(line_entry, a_full_store_shortens_the_line_it_can_hold) {
  fresh_start();
  // Leave 30 bytes of room: the line can hold 28 characters.
  console::StringDescriptor filler;
  console::assign_string(console::repeat_byte(32766 - 30, 'x'), filler);
  (void)console::take_pending_bells();
  console::locate(1, 1);
  type(std::string(28, '1') + "23\r");
  std::int16_t a = 0;
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(console::take_pending_bells(), 1);  // two refused keys in one burst
  EXPECT_EQ(screen_dump::text({1, 1, 1, 80}), std::string(28, '1') + "\n");

  // A shorter line leaves room for its fields.
  type("12345\r");
  console::input_numbers("", true, true, {&a});
  EXPECT_EQ(a, 12345);
  EXPECT_EQ(console::take_pending_bells(), 0);
  console::release_string(filler);
}

TEST(line_entry, ctrl_c_ends_the_program_as_a_break) {
  EXPECT_EXIT(
      {
        fresh_start();
        type("12\x03");
        std::int16_t a = 0;
        console::input_numbers("", true, true, {&a});
      },
      testing::KilledBySignal(SIGINT), "");
}

}  // namespace
