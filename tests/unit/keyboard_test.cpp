#include "console/input/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "console/input/key_decoder.h"
#include "console/input/key_source.h"
#include "console/runtime/runtime.h"
#include "console/tty/display.h"
#include "console/tty/process_environment.h"

namespace {

// The screen model without a terminal; standard output stays standard output.
console::ModelDisplay screen_only(false);

using console::KeyPress;

// Terminal input on a clock of the test's own. Each read waits for the next scripted input or
// for its whole timeout, whichever comes first, and the clock moves on to that moment, as a
// wait in poll() would end. Every timeout asked for is kept.
class ScriptedTerminal final : public console::KeySource {
 public:
  struct Input {
    std::int64_t at_ms;
    std::string bytes;  // as the terminal sends them; empty for a signal (resize, continue)
  };
  explicit ScriptedTerminal(std::vector<Input> inputs) : inputs_(inputs.begin(), inputs.end()) {}

  bool active() override { return true; }
  console::TerminalInput read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
    waits.push_back(timeout_ms);
    console::TerminalInput input;
    if (inputs_.empty() || inputs_.front().at_ms > now_ + timeout_ms) {
      now_ += timeout_ms;
      return input;
    }
    const Input next = inputs_.front();
    inputs_.pop_front();
    now_ = std::max(now_, next.at_ms);
    input.signalled = next.bytes.empty();
    input.count = std::min(size, next.bytes.size());
    std::memcpy(buffer, next.bytes.data(), input.count);
    return input;
  }
  std::int64_t now_ms() override { return now_; }
  // The program is busy for ms without reading.
  void pass(std::int64_t ms) { now_ += ms; }

  // The timeouts asked for since the last call.
  std::vector<int> take_waits() {
    std::vector<int> taken;
    taken.swap(waits);
    return taken;
  }

 private:
  std::vector<int> waits;
  std::deque<Input> inputs_;
  std::int64_t now_ = 0;
};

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
  for (int i = 0; i < 10000; ++i)
    ASSERT_EQ(console::poll_key(), typed[static_cast<std::size_t>(i)]) << "key " << i;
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

TEST(keyboard, next_key_takes_waiting_keys_first_and_asks_the_script_only_when_none_wait) {
  console::start_program();
  console::use_display(screen_only);
  int asked = 0;
  console::use_key_script([&] {
    ++asked;
    return std::vector<KeyPress>{KeyPress::character('b'), KeyPress{},
                                 KeyPress::extended(console::scan_end)};
  });
  console::queue_key(KeyPress::character('a'));
  EXPECT_EQ(console::next_key(), KeyPress::character('a'));
  EXPECT_EQ(asked, 0);
  // The first key of the script answers the wait; the rest wait for the next one (the empty
  // press is no key).
  EXPECT_EQ(console::next_key(), KeyPress::character('b'));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(console::next_key(), KeyPress::extended(console::scan_end));
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(console::next_key(), KeyPress::character('b'));
  EXPECT_EQ(asked, 2);
  console::use_key_script(nullptr);
}

TEST(keyboard, start_program_removes_the_key_script) {
  console::start_program();
  console::use_key_script([] { return std::vector<KeyPress>{KeyPress::character('s')}; });
  console::start_program();
  console::queue_key(KeyPress::character('q'));
  EXPECT_EQ(console::next_key(), KeyPress::character('q'));
  EXPECT_EXIT(console::next_key(), testing::KilledBySignal(SIGHUP), "");
}

// Where no key can come any more the wait ends the process as a hang-up of the terminal does.
TEST(keyboard, a_wait_no_key_can_answer_ends_as_a_hang_up) {
  EXPECT_EXIT(
      {
        console::start_program();
        console::use_display(screen_only);
        console::next_key();
      },
      testing::KilledBySignal(SIGHUP), "no terminal");
  EXPECT_EXIT(
      {
        console::start_program();
        console::use_display(screen_only);
        console::use_key_script([] { return std::vector<KeyPress>{}; });
        console::next_key();
      },
      testing::KilledBySignal(SIGHUP), "no terminal");
}

// The idle pause: 100 ms after the start, doubling with each pause that passes in quiet up to
// 1 s and staying there; a key or a signal ends the pause it comes in, and the next pause is
// 100 ms again. Each poll waits once: the key that ends a pause is given by that same poll.
TEST(keyboard, the_idle_pause_doubles_to_1_s_and_a_key_or_a_signal_brings_back_100_ms) {
  console::start_program();
  // Quiet until 4500 ms (100 + 200 + 400 + 800 + 1000 + 1000 + 1000), then x, then a signal.
  ScriptedTerminal terminal({{4600, "x"}, {4600 + 100 + 200 + 50, ""}});
  console::use_key_source(terminal);
  const struct {
    std::vector<int> waits;  // the timeouts of this poll's reads
    KeyPress key;
  } polls[] = {
      {{100}, {}},  {{200}, {}},
      {{400}, {}},  {{800}, {}},
      {{1000}, {}}, {{1000}, {}},
      {{1000}, {}}, {{1000}, KeyPress::character('x')},  // comes 100 ms into the pause
      {{100}, {}},  {{200}, {}},
      {{400}, {}},  // the signal comes 50 ms into it
      {{100}, {}},  {{200}, {}},
  };
  int number = 0;
  for (const auto& poll : polls) {
    SCOPED_TRACE("poll " + std::to_string(++number));
    EXPECT_EQ(console::poll_key(), poll.key);
    EXPECT_EQ(terminal.take_waits(), poll.waits);
  }
  EXPECT_EQ(terminal.now_ms(), 4600 + 100 + 200 + 50 + 100 + 200);
}

// An Esc's own wait is the Esc timeout, not an idle pause: it neither waits longer nor makes
// the next pause longer; the rest of a sequence ends that wait as a key ends a pause.
TEST(keyboard, the_esc_timeout_is_waited_for_on_the_same_clock) {
  console::start_program();
  const int timeout = console::escape_timeout_for(console::process_environment());
  // Esc alone 50 ms into the first pause; Esc 75 ms into the next pause, [B 10 ms after it.
  const std::int64_t second = 50 + timeout + 75;
  ScriptedTerminal terminal({{50, "\x1b"}, {second, "\x1b"}, {second + 10, "[B"}});
  console::use_key_source(terminal);
  EXPECT_EQ(console::poll_key(), KeyPress::character(27));
  EXPECT_EQ(terminal.take_waits(), (std::vector<int>{100, timeout}));
  EXPECT_EQ(terminal.now_ms(), 50 + timeout);
  EXPECT_EQ(console::poll_key(), KeyPress::extended(console::scan_down));
  EXPECT_EQ(terminal.take_waits(), (std::vector<int>{100, timeout}));
  EXPECT_EQ(terminal.now_ms(), second + 10);
  EXPECT_TRUE(console::poll_key().empty());
  EXPECT_TRUE(console::poll_key().empty());
  EXPECT_EQ(terminal.take_waits(), (std::vector<int>{100, 200}));
}

// An Esc read together with keys before it ends once its timeout has passed, even while those
// keys still wait: a key typed after the timeout is a key of its own, however late the program
// polls again.
TEST(keyboard, an_esc_read_behind_other_keys_ends_while_they_wait) {
  console::start_program();
  ScriptedTerminal terminal({{0, "ab\x1b"}, {2000, "x"}});
  console::use_key_source(terminal);
  EXPECT_EQ(console::poll_key(), KeyPress::character('a'));
  terminal.pass(1000);  // busy, past the Esc timeout
  EXPECT_EQ(console::poll_key(), KeyPress::character('b'));
  terminal.pass(2000);  // busy again; x comes meanwhile
  EXPECT_EQ(console::poll_key(), KeyPress::character(27));
  EXPECT_EQ(console::poll_key(), KeyPress::character('x'));
}

// Dropping the keys typed ahead never pauses: it reads until a read that does not wait finds
// nothing, and a key pressed after that is kept for the next poll.
TEST(keyboard, discarding_keys_typed_ahead_reads_without_pausing) {
  console::start_program();
  ScriptedTerminal terminal({{0, "ab"}, {0, "\x1b[A"}, {30, "y"}});
  console::use_key_source(terminal);
  console::queue_key(KeyPress::character('q'));
  console::discard_waiting_keys();
  EXPECT_EQ(terminal.take_waits(), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(console::poll_key(), KeyPress::character('y'));
  EXPECT_EQ(terminal.take_waits(), std::vector<int>{100});
}

}  // namespace
