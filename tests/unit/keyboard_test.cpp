#include "console/input/keyboard.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/tty/tty.h"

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

TEST(keyboard, wait_key_takes_waiting_keys_first_and_asks_the_script_only_when_none_wait) {
  console::start_program();
  console::use_headless_display(false);
  int asked = 0;
  console::use_key_script([&] {
    ++asked;
    return std::vector<KeyPress>{KeyPress::character('b'), KeyPress{},
                                 KeyPress::extended(console::scan_end)};
  });
  console::queue_key(KeyPress::character('a'));
  EXPECT_EQ(console::wait_key(), KeyPress::character('a'));
  EXPECT_EQ(asked, 0);
  // The first key of the script answers the wait; the rest wait for the next one (the empty
  // press is no key).
  EXPECT_EQ(console::wait_key(), KeyPress::character('b'));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(console::wait_key(), KeyPress::extended(console::scan_end));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(console::wait_key(), KeyPress::character('b'));
  EXPECT_EQ(asked, 2);
  console::use_key_script(nullptr);
}

TEST(keyboard, start_program_removes_the_key_script) {
  console::start_program();
  console::use_key_script([] { return std::vector<KeyPress>{KeyPress::character('s')}; });
  console::start_program();
  console::queue_key(KeyPress::character('q'));
  EXPECT_EQ(console::wait_key(), KeyPress::character('q'));
  EXPECT_EXIT(console::wait_key(), testing::KilledBySignal(SIGHUP), "");
}

// Where no key can come any more the wait ends the process as a hang-up of the terminal does.
TEST(keyboard, a_wait_no_key_can_answer_ends_as_a_hang_up) {
  EXPECT_EXIT(
      {
        console::start_program();
        console::use_headless_display(false);
        console::wait_key();
      },
      testing::KilledBySignal(SIGHUP), "no terminal");
  EXPECT_EXIT(
      {
        console::start_program();
        console::use_headless_display(false);
        console::use_key_script([] { return std::vector<KeyPress>{}; });
        console::wait_key();
      },
      testing::KilledBySignal(SIGHUP), "no terminal");
}

}  // namespace
