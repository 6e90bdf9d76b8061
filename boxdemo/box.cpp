#include "boxdemo/box.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>

#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"

namespace boxdemo {
namespace {

using console::screen_columns;
using console::screen_rows;

constexpr std::uint8_t full_block = 0xDB;
constexpr std::uint8_t upper_half_block = 0xDF;
constexpr std::uint8_t lower_half_block = 0xDC;
constexpr std::int16_t shadow_attribute = 0x07;

// The screen row or column that locate puts a position on: beyond the edge, the edge itself.
std::int16_t clip(int position, int last) {
  return static_cast<std::int16_t>(std::clamp(position, 1, last));
}

// Moves the cursor as locate does, optionally hiding it. The clipping is done here, by the same
// rule as locate's, so that rows beyond the screen are visibly the same position (see rows()).
void move_to(int row, int column, bool hide = false) {
  const std::optional<std::int16_t> visible = hide ? std::optional<std::int16_t>(0) : std::nullopt;
  console::locate(clip(row, screen_rows), clip(column, screen_columns), visible);
}

// Prints a run of one repeated character (code 32 or above) at the cursor, with the result of
// print_text. A run that scrolls the screen so far that every cell shown was written by the run
// leaves a known screen: the run's character in the current attribute up to the cursor on row
// 25, and the rest of that row spaces in the same attribute (the scroll fill takes the attribute
// of the row's first cell, which the run wrote). That screen is stored directly instead of
// printing thousands of characters and scrolling hundreds of times.
void print_run(std::string_view run) {
  if (run.empty()) return;
  const console::Cursor at = console::cursor();
  const long start = (at.row - 1L) * screen_columns + (at.column - 1L);
  const long end = start + static_cast<long>(run.size());  // linear position after the run
  const long scrolls = end / screen_columns - (screen_rows - 1);
  if (scrolls < 1 || scrolls * screen_columns < start) {
    console::print_text(run);
    return;
  }
  const auto attribute = static_cast<std::int16_t>(console::current_attribute());
  const auto column = static_cast<std::int16_t>(end % screen_columns + 1);
  console::put_text_at(std::string(screen_rows * screen_columns, run.front()), 1, 1, attribute);
  console::put_text_at(std::string(static_cast<std::size_t>(screen_columns - column + 1), ' '),
                       screen_rows, column, attribute);
  console::locate(static_cast<std::int16_t>(screen_rows), column);
}

// Runs step(row) for every row from first to last. Rows above the screen all draw on row 1 and
// rows below it on row 25, so each of those groups repeats one and the same step; as soon as a
// repeat leaves the screen and the cursor as they were, the rest of its group would change
// nothing either and is skipped. A repeated step that scrolls settles within about 25 repeats.
template <typename Step>
void rows(int first, int last, Step step) {
  int row = first;
  while (row <= last) {
    const int group_last = row <= 1 ? std::min(last, 1) : row >= screen_rows ? last : row;
    if (group_last == row) {
      step(row);
      ++row;
      continue;
    }
    for (; row <= group_last; ++row) {
      const console::ScreenBuffer before = console::screen_buffer();
      const console::Cursor cursor_before = console::cursor();
      step(row);
      if (console::screen_buffer() == before && console::cursor() == cursor_before) {
        row = group_last + 1;
        break;
      }
    }
  }
}

// Writes the shadow attribute into the cell at (row, column) when it is on the screen.
void shade(int row, int column) {
  const auto offset = static_cast<std::int16_t>((row - 1) * screen_columns * 2 + (column - 1) * 2);
  console::screen_poke(static_cast<std::int16_t>(offset + 1), shadow_attribute);
}

}  // namespace

void draw_shadow_box(std::int16_t top, std::int16_t bottom, std::int16_t wide, std::int16_t boxcolr,
                     std::int16_t fgd, std::int16_t bkgd) {
  // The procedure's own array of four strings: the corner block, the two half-block runs and
  // the interior spaces. Its table and texts come from the string store while the box is drawn.
  console::LocalStringArray<4> piece;
  console::StringDescriptor& block = piece(1);
  console::StringDescriptor& upper_run = piece(2);
  console::StringDescriptor& lower_run = piece(3);
  console::StringDescriptor& interior = piece(4);

  console::set_color(fgd, bkgd);
  // 16-bit arithmetic, wrapping as the numbers do: a width of 81 gives left 0, not -1.
  const auto left = static_cast<std::int16_t>(static_cast<std::int16_t>(80 - wide) / 2);
  const auto right = static_cast<std::int16_t>(left + wide);
  const int half_blocks = wide - 1;  // -2 half blocks for a width of -1: none
  const auto run_length = static_cast<std::int16_t>(std::max(half_blocks, 0));

  console::assign_string(console::char_string(full_block), block);
  console::assign_string(console::repeat_byte(run_length, upper_half_block), upper_run);
  console::assign_string(console::repeat_byte(run_length, lower_half_block), lower_run);

  if (boxcolr != 0) {
    console::assign_string(console::spaces(wide), interior);
    console::set_color(std::nullopt, boxcolr);
    rows(top, bottom, [&](int row) {
      move_to(row, left, true);
      print_run(console::text_of(interior));
    });
  }

  move_to(top, left);
  console::set_color(fgd, bkgd);
  print_run(console::text_of(block));
  print_run(console::text_of(upper_run));
  print_run(console::text_of(block));

  rows(top + 1, bottom - 1, [&](int row) {
    move_to(row, left);
    print_run(console::text_of(block));
    move_to(row, right);
    print_run(console::text_of(block));
  });

  move_to(bottom, left);
  print_run(console::text_of(block));
  print_run(console::text_of(lower_run));
  print_run(console::text_of(block));

  // Shadow below: row bottom + 1, columns left + 1 to left + 1 + wide; only cells on the screen.
  const int below = bottom + 1;
  if (below >= 1 && below <= screen_rows) {
    const int first = std::max(left + 1, 1);
    const int last = std::min(left + 1 + static_cast<int>(wide), screen_columns);
    for (int column = first; column <= last; ++column) shade(below, column);
  }
  // Shadow on the right: columns right + 1 and right + 2 of rows top + 1 to bottom + 1.
  const int first_row = std::max(top + 1, 1);
  const int last_row = std::min(bottom + 1, screen_rows);
  for (int row = first_row; row <= last_row; ++row) {
    for (int column = right + 1; column <= right + 2; ++column) {
      if (column >= 1 && column <= screen_columns) shade(row, column);
    }
  }
}

}  // namespace boxdemo
