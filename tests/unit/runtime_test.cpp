#include "console/runtime.h"

#include <gtest/gtest.h>

namespace {

TEST(runtime, start_program_clears_the_error_and_exit_status) {
  console::raise_error(5);
  console::set_exit_status(1);
  console::start_program();
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_EQ(console::exit_status(), 0);
}

TEST(runtime, first_error_code_sticks_until_cleared) {
  console::start_program();
  console::raise_error(console::error_file_not_found);
  console::raise_error(console::error_input_past_end);
  EXPECT_EQ(console::last_error(), console::error_file_not_found);
  console::clear_error();
  EXPECT_EQ(console::last_error(), 0);
  console::raise_error(console::error_input_past_end);
  EXPECT_EQ(console::last_error(), console::error_input_past_end);
}

TEST(runtime, end_program_exits_with_status_zero_after_failures) {
  EXPECT_EXIT(
      {
        console::start_program();
        console::raise_error(console::error_out_of_string_space);
        console::end_program();
      },
      testing::ExitedWithCode(0), "");
}

TEST(runtime, error_names_cover_known_and_unknown_codes) {
  EXPECT_STREQ(console::error_name(console::error_file_not_found), "file not found");
  EXPECT_STREQ(console::error_name(1234), "error 1234");
}

int resets_seen = 0;
void count_reset() {
  ++resets_seen;
}

TEST(runtime, start_program_runs_each_registered_reset) {
  // Registered once per process, so the test also holds when it is run again (--gtest_repeat).
  static const bool registered = console::on_start_program(&count_reset);
  ASSERT_TRUE(registered);
  resets_seen = 0;
  console::start_program();
  EXPECT_EQ(resets_seen, 1);
}

}  // namespace
