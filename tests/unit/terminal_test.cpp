#include "console/tty/tty.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>

#include "console/runtime/runtime.h"
#include "console/screen/screen.h"

namespace {

// Writes one line to standard output while it is open on target (a path, or the write end of
// a pipe whose read end is closed when target is null), and gives the code recorded.
std::int16_t code_of_a_line_written_to(const char* target) {
  console::start_program();
  console::use_headless_display(false);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  int replacement = -1;
  if (target != nullptr) {
    replacement = ::open(target, O_WRONLY | O_CLOEXEC);
  } else {
    int ends[2];
    if (::pipe(ends) == 0) {
      ::close(ends[0]);
      replacement = ends[1];
    }
  }
  EXPECT_GE(replacement, 0);
  ::dup2(replacement, STDOUT_FILENO);
  ::close(replacement);
  console::clear_error();
  console::print_line_stdout("a line for standard output");
  const std::int16_t code = console::last_error();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return code;
}

TEST(terminal, standard_output_failures_record_their_codes) {
  // A full disk is code 61, whether the system refuses the write or takes only part of it.
  EXPECT_EQ(code_of_a_line_written_to("/dev/full"), console::error_disk_full);
  // Other refusals record the system's own reason.
  EXPECT_EQ(code_of_a_line_written_to(nullptr), EPIPE);
  EXPECT_EQ(code_of_a_line_written_to("/dev/null"), 0);
}

// set_width takes only the 80 columns it can show: any other width records -1 and leaves the
// screen, the cursor and the colour as they were; 80 selects the text screen afresh.
TEST(terminal, set_width_refuses_every_width_but_80_and_changes_nothing) {
  console::start_program();
  console::use_headless_display(false);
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
