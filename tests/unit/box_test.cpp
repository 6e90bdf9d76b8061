#include "boxdemo/box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "screen_dump.h"

namespace {

using console::Cursor;

// Every row r shows its own letter ('a' for row 1 ... 'y' for row 25) in white on blue, so a
// shadow cell shows that it kept its character and a misplaced cell shows its row.
void letter_background() {
  console::start_program();
  for (int row = 1; row <= console::screen_rows; ++row) {
    const std::string line(80, static_cast<char>('a' + row - 1));
    console::put_text_at(line, static_cast<std::int16_t>(row), 1, 0x1F);
  }
}

using screen_dump::attribute_rows;
using screen_dump::repeated;

std::string letters(int row, int count) {
  return std::string(static_cast<std::size_t>(count), static_cast<char>('a' + row - 1));
}

const std::string full = "\u2588";   // full block, 0xDB
const std::string upper = "\u2580";  // upper half block, 0xDF
const std::string lower = "\u2584";  // lower half block, 0xDC

std::string text_rows(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) out += row + "\n";
  return out;
}

struct Golden {
  const char* name;
  std::array<std::int16_t, 6> box;  // top, bottom, wide, boxcolr, fgd, bkgd
  screen_dump::Area area;
  std::vector<std::string> text;
  std::vector<std::string> attributes;
  Cursor cursor;  // where the procedure leaves it (the background leaves it visible at 1,1)
};

void draw(const std::array<std::int16_t, 6>& b) {
  boxdemo::draw_shadow_box(b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::vector<Golden> golden_boxes() {
  std::vector<Golden> cases;
  {
    // The example box: left 20, right 60, blue inside, yellow on red frame.
    Golden g{"example 5,15,40,1,14,4", {5, 15, 40, 1, 14, 4}, {4, 19, 17, 63}, {}, {},
             {15, 61, false}};
    g.text.push_back(letters(4, 45));
    g.text.push_back("e" + full + repeated(upper, 39) + full + "eee");
    g.attributes = {"1F*45", "1F 4E*41 1F*3"};
    for (int row = 6; row <= 14; ++row) {
      g.text.push_back(letters(row, 1) + full + std::string(39, ' ') + full + letters(row, 3));
      g.attributes.push_back("1F 4E 1E*39 4E 07*2 1F");
    }
    g.text.push_back("o" + full + repeated(lower, 39) + full + "ooo");
    g.text.push_back(letters(16, 45));
    g.text.push_back(letters(17, 45));
    g.attributes.insert(g.attributes.end(), {"1F 4E*41 07*2 1F", "1F*2 07*42 1F", "1F*45"});
    cases.push_back(g);
  }
  // Odd width: left 17 (35 / 2 truncated), right 62; cyan inside, yellow on blue.
  cases.push_back(
      {"wide 45",
       {10, 12, 45, 3, 14, 1},
       {9, 16, 14, 65},
       {letters(9, 50), "j" + full + repeated(upper, 44) + full + "jjj",
        "k" + full + std::string(44, ' ') + full + "kkk",
        "l" + full + repeated(lower, 44) + full + "lll", letters(13, 50), letters(14, 50)},
       {"1F*50", "1F 1E*46 1F*3", "1F 1E 3E*44 1E 07*2 1F", "1F 1E*46 07*2 1F", "1F*2 07*47 1F",
        "1F*50"},
       {12, 63, false}});
  // Width 0: two blocks side by side on the edges, single blocks as sides, no interior.
  cases.push_back(
      {"wide 0",
       {5, 8, 0, 1, 14, 4},
       {4, 38, 10, 44},
       {letters(4, 7), "ee" + full + full + "eee", "ff" + full + "ffff", "gg" + full + "gggg",
        "hh" + full + full + "hhh", letters(9, 7), letters(10, 7)},
       {"1F*7", "1F*2 4E*2 1F*3", "1F*2 4E 07*2 1F*2", "1F*2 4E 07*2 1F*2", "1F*2 4E 07*2 1F*2",
        "1F*3 07*2 1F*2", "1F*7"},
       {8, 42, false}});
  // Width 1: "██" on every row; the one interior cell per row is covered by the frame.
  cases.push_back(
      {"wide 1",
       {5, 7, 1, 2, 15, 0},
       {4, 37, 9, 43},
       {letters(4, 7), "ee" + full + full + "eee", "ff" + full + full + "fff",
        "gg" + full + full + "ggg", letters(8, 7), letters(9, 7)},
       {"1F*7", "1F*2 0F*2 1F*3", "1F*2 0F*2 07*2 1F", "1F*2 0F*2 07*2 1F", "1F*3 07*3 1F", "1F*7"},
       {7, 41, false}});
  {
    // Width 78 down to row 25: columns 1 to 79; the shadow's column 81 and row 26 are skipped.
    Golden g{"wide 78 on row 25", {20, 25, 78, 1, 14, 4}, {19, 1, 25, 80}, {}, {}, {25, 80, false}};
    g.text = {letters(19, 80), full + repeated(upper, 77) + full + "t"};
    g.attributes = {"1F*80", "4E*79 1F"};
    for (int row = 21; row <= 24; ++row) {
      g.text.push_back(full + std::string(77, ' ') + full + letters(row, 1));
      g.attributes.push_back("4E 1E*77 4E 07");
    }
    g.text.push_back(full + repeated(lower, 77) + full + "y");
    g.attributes.push_back("4E*79 07");
    cases.push_back(g);
  }
  // Width 81: left 0 lands on column 1 and right 81 on column 80; each edge is 82 characters
  // and wraps two of them onto the next row, as print_text does. The lower shadow covers all of
  // row 9; the right band (columns 82-83) is off the screen.
  cases.push_back({"wide 81",
                   {5, 8, 81, 1, 14, 4},
                   {4, 1, 10, 80},
                   {letters(4, 80), full + repeated(upper, 79),
                    full + full + std::string(77, ' ') + full, full + std::string(78, ' ') + full,
                    full + repeated(lower, 79), lower + full + letters(9, 78), letters(10, 80)},
                   {"1F*80", "4E*80", "4E*2 1E*77 4E", "4E 1E*78 4E", "4E*80", "07*80", "1F*80"},
                   {9, 3, false}});
  // Bottom = top: the bottom edge lies over the top edge; no sides; shadow on the row below.
  cases.push_back({"bottom equal to top",
                   {5, 5, 40, 1, 14, 4},
                   {4, 19, 7, 63},
                   {letters(4, 45), "e" + full + repeated(lower, 39) + full + "eee", letters(6, 45),
                    letters(7, 45)},
                   {"1F*45", "1F 4E*41 1F*3", "1F*2 07*42 1F", "1F*45"},
                   {5, 61, false}});
  cases.push_back(
      {"bottom = top + 1",
       {5, 6, 40, 1, 14, 4},
       {4, 19, 8, 63},
       {letters(4, 45), "e" + full + repeated(upper, 39) + full + "eee",
        "f" + full + repeated(lower, 39) + full + "fff", letters(7, 45), letters(8, 45)},
       {"1F*45", "1F 4E*41 1F*3", "1F 4E*41 07*2 1F", "1F*2 07*42 1F", "1F*45"},
       {6, 61, false}});
  // Bottom above top: both edges, no interior, no sides, only the lower shadow band. No interior
  // row was drawn, so the cursor was never hidden.
  cases.push_back(
      {"bottom above top",
       {10, 6, 40, 1, 14, 4},
       {5, 19, 11, 63},
       {letters(5, 45), "f" + full + repeated(lower, 39) + full + "fff", letters(7, 45),
        letters(8, 45), letters(9, 45), "j" + full + repeated(upper, 39) + full + "jjj",
        letters(11, 45)},
       {"1F*45", "1F 4E*41 1F*3", "1F*2 07*41 1F*2", "1F*45", "1F*45", "1F 4E*41 1F*3", "1F*45"},
       {6, 61, true}});
  // boxcolr 0: the interior keeps its letters and colours; the cursor stays visible.
  cases.push_back(
      {"boxcolr 0",
       {5, 7, 40, 0, 14, 4},
       {5, 19, 8, 63},
       {"e" + full + repeated(upper, 39) + full + "eee", "f" + full + letters(6, 39) + full + "fff",
        "g" + full + repeated(lower, 39) + full + "ggg", letters(8, 45)},
       {"1F 4E*41 1F*3", "1F 4E 1F*39 4E 07*2 1F", "1F 4E*41 07*2 1F", "1F*2 07*42 1F"},
       {7, 61, true}});
  // boxcolr 8 paints the interior black (background 8 is 0); only 0 skips the painting.
  cases.push_back({"boxcolr 8",
                   {5, 7, 40, 8, 14, 4},
                   {6, 19, 6, 63},
                   {"f" + full + std::string(39, ' ') + full + "fff"},
                   {"1F 4E 0E*39 4E 07*2 1F"},
                   {7, 61, false}});
  // Colours beyond 0-15 go through set_color's bit rules: 31 is blinking white, background 9
  // is blue, 12 is red.
  cases.push_back({"colours out of range",
                   {5, 7, 40, 12, 31, 9},
                   {6, 19, 6, 63},
                   {"f" + full + std::string(39, ' ') + full + "fff"},
                   {"1F 9F CF*39 9F 07*2 1F"},
                   {7, 61, false}});
  return cases;
}

TEST(box, draws_frame_interior_and_shadow_cell_for_cell) {
  for (const Golden& g : golden_boxes()) {
    SCOPED_TRACE(g.name);
    letter_background();
    draw(g.box);
    EXPECT_EQ(screen_dump::text(g.area), text_rows(g.text));
    EXPECT_EQ(screen_dump::attributes(g.area), attribute_rows(g.attributes));
    EXPECT_EQ(console::cursor(), g.cursor);
  }
}

TEST(box, touches_nothing_outside_the_box_and_its_shadow) {
  letter_background();
  const console::ScreenBuffer before = console::screen_buffer();
  boxdemo::draw_shadow_box(5, 15, 40, 1, 14, 4);
  const console::ScreenBuffer& after = console::screen_buffer();
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool frame = row >= 5 && row <= 15 && column >= 20 && column <= 60;
      const bool shadow = (row == 16 && column >= 21 && column <= 61) ||
                          (row >= 6 && row <= 16 && column >= 61 && column <= 62);
      if (frame || shadow) continue;
      ASSERT_EQ(after.character(row, column), before.character(row, column))
          << row << "," << column;
      ASSERT_EQ(after.attribute(row, column), before.attribute(row, column))
          << row << "," << column;
    }
  }
}

TEST(box, leaves_the_frame_colours_current) {
  letter_background();
  boxdemo::draw_shadow_box(5, 15, 40, 1, 14, 4);
  EXPECT_EQ(console::current_attribute(), 0x4E);
  boxdemo::draw_shadow_box(2, 3, 10, 0, 31, 9);
  EXPECT_EQ(console::current_attribute(), 0x9F);
}

TEST(box, shadow_keeps_the_characters_it_falls_on) {
  letter_background();
  boxdemo::draw_shadow_box(5, 10, 20, 1, 14, 4);  // columns 30-50
  // A second box whose right band falls on the first box's right side and bottom edge.
  boxdemo::draw_shadow_box(3, 9, 18, 0, 15, 2);  // columns 31-49, shadow columns 50-51
  const console::ScreenBuffer& screen = console::screen_buffer();
  EXPECT_EQ(screen.character(7, 50), 0xDB);  // the first box's side, now in shadow colours
  EXPECT_EQ(screen.attribute(7, 50), 0x07);
  EXPECT_EQ(screen.character(10, 50), 0xDB);  // its bottom corner
  EXPECT_EQ(screen.attribute(10, 50), 0x07);
  EXPECT_EQ(screen.character(10, 45), 0xDC);  // the lower band over the first box's bottom edge
  EXPECT_EQ(screen.attribute(10, 45), 0x07);
  EXPECT_EQ(screen.character(5, 51), 'e');
  EXPECT_EQ(screen.attribute(5, 51), 0x07);
}

TEST(box, gives_back_all_its_string_room) {
  console::start_program();
  boxdemo::draw_shadow_box(5, 15, 40, 1, 14, 4);
  console::compact_store();
  EXPECT_EQ(console::store_figures().free, console::string_store_size);
  EXPECT_EQ(console::last_error(), 0);
}

// The drawing as plainly stated: every row and every character through locate and print_text
// with the numbers as they are, then every shadow cell that lies on the screen.
void plain_box(std::int16_t top, std::int16_t bottom, std::int16_t wide, std::int16_t boxcolr,
               std::int16_t fgd, std::int16_t bkgd) {
  console::set_color(fgd, bkgd);
  const auto left = static_cast<std::int16_t>(static_cast<std::int16_t>(80 - wide) / 2);
  const auto right = static_cast<std::int16_t>(left + wide);
  const std::string block = "\xDB";
  const std::string interior(static_cast<std::size_t>(std::max<int>(wide, 0)), ' ');
  const auto half = static_cast<std::size_t>(std::max(wide - 1, 0));
  if (boxcolr != 0) {
    console::set_color(std::nullopt, boxcolr);
    for (int row = top; row <= bottom; ++row) {
      console::locate(static_cast<std::int16_t>(row), left, 0);
      console::print_text(interior);
    }
  }
  console::locate(top, left);
  console::set_color(fgd, bkgd);
  console::print_text(block + std::string(half, '\xDF') + block);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    console::locate(static_cast<std::int16_t>(row), left);
    console::print_text(block);
    console::locate(static_cast<std::int16_t>(row), right);
    console::print_text(block);
  }
  console::locate(bottom, left);
  console::print_text(block + std::string(half, '\xDC') + block);
  auto shade = [](int row, int column) {
    if (row < 1 || row > 25 || column < 1 || column > 80) return;
    console::screen_poke(static_cast<std::int16_t>((row - 1) * 160 + (column - 1) * 2 + 1), 0x07);
  };
  for (int i = 0; i <= wide; ++i) shade(bottom + 1, left + 1 + i);
  for (int row = top; row <= bottom; ++row) {
    shade(row + 1, right + 1);
    shade(row + 1, right + 2);
  }
}

TEST(box, boxes_beyond_the_screen_look_as_if_drawn_character_by_character) {
  struct Case {
    std::array<std::int16_t, 6> box;
    const char* what;
  };
  const Case cases[] = {
      {{-5, 10, 40, 1, 14, 4}, "top above the screen: rows land on row 1"},
      {{0, 3, 40, 2, 15, 1}, "top row 0"},
      {{20, 30, 40, 1, 14, 4}, "bottom below the screen: rows land on row 25"},
      {{-100, -50, 40, 1, 14, 4}, "wholly above"},
      {{100, 200, 40, 3, 14, 4}, "wholly below"},
      {{22, 40, 79, 1, 14, 4}, "right side in column 80 below the screen: it scrolls"},
      {{24, 60, 100, 5, 14, 4}, "long rows on row 25, scrolling again and again"},
      {{-30, 60, 200, 1, 14, 4}, "wider than the screen, taller than the screen"},
      {{1, 25, 2000, 6, 15, 1}, "runs of many screenfuls"},
      {{-200, 300, 3000, 1, 14, 4}, "huge box"},
      {{3, 9, 160, 0, 14, 4}, "two rows per run, no interior"},
      {{5, 10, -1, 1, 14, 4}, "width -1: empty runs"},
      {{5, 10, -2, 1, 14, 4}, "width -2"},
      {{5, 10, -40, 1, 14, 4}, "width -40: right left of left"},
      {{-3, 30, -200, 1, 14, 4}, "negative width, rows beyond both edges"},
      {{5, 10, 200, 1, 14, 4}, "width 200 on the screen"},
      {{10, 5, 300, 1, 14, 4}, "bottom above top, very wide"},
      {{25, 25, 78, 1, 14, 4}, "single row 25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    letter_background();
    plain_box(c.box[0], c.box[1], c.box[2], c.box[3], c.box[4], c.box[5]);
    const console::ScreenBuffer expected = console::screen_buffer();
    const Cursor expected_cursor = console::cursor();

    letter_background();
    draw(c.box);
    EXPECT_TRUE(console::screen_buffer() == expected) << screen_dump::text();
    EXPECT_EQ(console::cursor(), expected_cursor);
  }
}

TEST(box, extreme_numbers_finish_at_once_and_stay_in_the_buffer) {
  struct Case {
    std::array<std::int16_t, 6> box;
    Cursor cursor;  // after the bottom edge
  };
  const Case cases[] = {
      // Row 32767 lands on row 25; the store cuts the half-block runs short, so the bottom
      // edge shrinks to its two corners.
      {{-32768, 32767, 32767, 8, 31, 15}, {25, 3, false}},
      {{32767, -32768, 32767, 8, 31, 15}, {1, 3, true}},
      {{-32768, 32767, -32768, 1, 14, 4}, {25, 3, false}},
      {{32767, 32767, 32767, 1, 14, 4}, {25, 3, false}},
      {{-32768, -32768, -32768, -32768, -32768, -32768}, {1, 3, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.box));
    letter_background();
    draw(c.box);
    EXPECT_EQ(console::cursor(), c.cursor);
    // All string room comes back once the procedure ends.
    console::compact_store();
    EXPECT_EQ(console::store_figures().free, console::string_store_size);
  }
}

}  // namespace
