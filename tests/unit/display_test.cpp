// The operations on the display, without a terminal: what selecting the text screen does to
// the screen model.
#include "console/tty/display.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/runtime/runtime.h"
#include "console/screen/screen.h"

namespace {

// The screen model without a terminal; standard output stays standard output.
console::ModelDisplay screen_only(false);

// set_width takes only the 80 columns it can show: any other width records -1 and leaves the
// screen, the cursor and the colour as they were; 80 selects the text screen afresh.
TEST(display, set_width_refuses_every_width_but_80_and_changes_nothing) {
  console::start_program();
  console::use_display(screen_only);
  console::set_text_mode();
  console::set_color(14, 4);
  console::print_text("kept as it is", true);
  console::put_text_at("and this", 25, 73, 0x1F);
  console::locate(12, 40, 0);
  const console::ScreenBuffer before = console::screen_buffer();
  const console::Cursor cursor_before = console::cursor();
  for (const int width : {0, 1, 40, 79, 81, 132, -80, 32767, -32768}) {
    SCOPED_TRACE(width);
    console::raise_error(5);  // set_width begins with no error recorded
    console::set_width(static_cast<std::int16_t>(width));
    EXPECT_EQ(console::last_error(), console::error_display);
    EXPECT_TRUE(console::screen_buffer() == before);
    EXPECT_EQ(console::cursor(), cursor_before);
    EXPECT_EQ(console::current_attribute(), 0x4E);
  }
  console::raise_error(5);
  console::set_width(80);
  EXPECT_EQ(console::last_error(), 0);
  for (int row = 1; row <= console::screen_rows; ++row) {
    for (int column = 1; column <= console::screen_columns; ++column) {
      ASSERT_EQ(console::screen_buffer().character(row, column), ' ') << row << "," << column;
      ASSERT_EQ(console::screen_buffer().attribute(row, column), 0x07) << row << "," << column;
    }
  }
  EXPECT_EQ(console::cursor(), (console::Cursor{1, 1, true}));
  EXPECT_EQ(console::current_attribute(), 0x4E);
}

}  // namespace
