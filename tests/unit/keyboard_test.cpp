#include "console/input/keyboard.h"

#include <gtest/gtest.h>

#include <vector>

#include "console/runtime/runtime.h"

namespace {

using console::KeyPress;

TEST(keyboard, poll_with_nothing_waiting_gives_the_empty_press) {
  console::start_program();
  const KeyPress key = console::poll_key();
  EXPECT_TRUE(key.empty());
  EXPECT_EQ(key.length, 0);
}

TEST(keyboard, keys_come_back_in_the_order_they_were_queued) {
  console::start_program();
  console::queue_key(KeyPress::extended(console::scan_up));
  console::queue_key(KeyPress::character(27));
  const KeyPress up = console::poll_key();
  ASSERT_EQ(up.length, 2);
  EXPECT_EQ(up.bytes[0], 0);
  EXPECT_EQ(up.bytes[1], 72);
  const KeyPress escape = console::poll_key();
  ASSERT_EQ(escape.length, 1);
  EXPECT_EQ(escape.bytes[0], 27);
  EXPECT_TRUE(console::poll_key().empty());
}

TEST(keyboard, a_long_paste_is_taken_whole_and_in_order) {
  console::start_program();
  std::vector<KeyPress> typed;
  for (int i = 0; i < 10000; ++i) {
    typed.push_back(i % 7 == 0 ? KeyPress::extended(console::scan_page_down)
                               : KeyPress::character(static_cast<std::uint8_t>(1 + i % 255)));
    console::queue_key(typed.back());
  }
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(console::poll_key(), typed[i]) << "key " << i;
  EXPECT_TRUE(console::poll_key().empty());
}

TEST(keyboard, start_program_empties_the_queue) {
  console::start_program();
  console::queue_key(KeyPress::character('y'));
  console::start_program();
  EXPECT_TRUE(console::poll_key().empty());
}

TEST(keyboard, an_empty_press_is_not_queued) {
  console::start_program();
  console::queue_key(KeyPress{});
  console::queue_key(KeyPress::character('a'));
  EXPECT_EQ(console::poll_key(), KeyPress::character('a'));
  EXPECT_TRUE(console::poll_key().empty());
}

}  // namespace
