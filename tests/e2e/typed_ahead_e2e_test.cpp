// Keys typed ahead of the viewer: an Esc while the terminal is behind stays Esc, an Esc and a
// key that wait together stay one Alt key, and a flood of keys is taken in order, none lost,
// without growing memory.
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/harness.h"
#include "support/proc.h"
#include "support/reference/viewer_rules.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/programs_on_terminal.h"
#include "tests/e2e/viewer_view.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class TypedAhead : public ProgramsOnTerminal {};

using reference::Move;

// The terminal falls behind: nothing reads what the viewer writes while PgDn and PgUp come one
// by one, and each of their frames repaints every row, so the viewer soon waits for the
// terminal to take its output. An Esc typed then, and a key a moment after it, are read as
// they come: the Esc stays Esc (not Alt with the next key) and ends the viewer once the
// terminal has caught up.
TEST_F(TypedAhead, an_esc_typed_while_the_terminal_is_behind_stays_esc) {
  // Lines of 79 letters, each row of a page unlike the row of the other.
  std::string text;
  for (int k = 1; k <= 100; ++k) {
    std::string line = "line " + std::to_string(k) + " ";
    for (int i = static_cast<int>(line.size()); i < 79; ++i) {
      line += static_cast<char>('a' + (k * 7 + i) % 26);
    }
    text += line + "\r\n";
  }
  write_file("WIDE.TXT", text);
  const std::vector<std::string> wide = reference::viewer_lines(text);
  support::LaunchOptions launch = viewer();
  launch.argv = {READ_PROGRAM, "WIDE.TXT", "/N"};
  support::Session session(launch);
  auto shown = wait_for_view(session, wide, 1, "\\WIDE.TXT");
  ASSERT_TRUE(shown) << shown.message;
  // 40 frames of some 2 KB each: many times what a pseudo-terminal holds unread.
  for (int i = 0; i < 40; ++i) {
    session.type(i % 2 == 0 ? support::key::page_down : support::key::page_up);
    std::this_thread::sleep_for(15ms);
  }
  session.type(support::key::esc);
  std::this_thread::sleep_for(200ms);  // quiet, far longer than the Esc timeout
  session.type("x");
  auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended) << "the Esc typed ahead did not end the viewer\n" << ended.message;
  EXPECT_TRUE(session.exit_status()->exited_with(0)) << support::to_string(*session.exit_status());
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

// Keys that were both waiting before the viewer could read at all (it was stopped) come in
// one read and are taken as the terminal sent them: ESC x is Alt+X, which the viewer passes
// over, as it does a terminal's own Alt+X.
TEST_F(TypedAhead, esc_and_a_key_both_typed_while_the_viewer_is_stopped_stay_one_alt_key) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  ASSERT_TRUE(session.settle());
  kill(session.pid(), SIGSTOP);
  ASSERT_TRUE(support::wait_for_state(session.pid(), 'T', job_deadline))
      << "the viewer did not stop";
  session.type(support::key::esc);
  std::this_thread::sleep_for(100ms);
  session.type("x");
  kill(session.pid(), SIGCONT);
  ASSERT_TRUE(session.settle(300ms));
  EXPECT_TRUE(session.running()) << "ESC x typed while stopped ended the viewer";
  session.type(support::key::down);
  auto shown = wait_for_text_view(session, 3);
  ASSERT_TRUE(shown) << shown.message;
  session.type(support::key::esc);
  ASSERT_NO_FATAL_FAILURE(expect_exit(session, 0));
}

TEST_F(TypedAhead, key_flood_is_taken_in_order_without_growing_memory) {
  // 1500 short lines: all of them fit in the viewer's store.
  const std::string text = viewer_texts::short_lines(1500);
  write_file("FLOOD.TXT", text);
  const std::vector<std::string> lines = reference::viewer_lines(text);
  support::LaunchOptions launch = viewer();
  launch.argv = {READ_PROGRAM, "FLOOD.TXT"};
  // Freed memory goes straight back under the address sanitizer, so its figures mean the same.
  const char* asan = std::getenv("ASAN_OPTIONS");
  launch.environment.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? asan : "") +
                               (asan != nullptr && *asan != '\0' ? ":" : "") +
                               "quarantine_size_mb=0");
  support::Session session(launch);
  auto shown = wait_for_view(session, lines, 1, "\\FLOOD.TXT");
  ASSERT_TRUE(shown) << shown.message;

  // A walk through the middle of the file that never reaches either end, so that every key
  // moves the window (or, for the keys without a rule, is a key all the same): one key lost or
  // taken twice anywhere in the flood leaves the window somewhere else.
  struct WeightedKey {
    std::string bytes;
    Move move;  // the key as the rules know it
    int weight;
  };
  const std::vector<WeightedKey> keys = {{std::string(support::key::down), Move::down, 300},
                                         {std::string(support::key::down_ss3), Move::down, 50},
                                         {std::string(support::key::up), Move::up, 350},
                                         {std::string(support::key::page_down), Move::page_down, 6},
                                         {std::string(support::key::page_up), Move::page_up, 6},
                                         {"x", Move::none, 30},
                                         {std::string(support::key::f5), Move::none, 30}};
  int total_weight = 0;
  for (const WeightedKey& key : keys) total_weight += key.weight;
  std::mt19937 random(7);
  int lowest = 1500, highest = 1;
  auto typed_run = [&](int count, int& top) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
      int pick = static_cast<int>(random() % static_cast<unsigned>(total_weight));
      std::size_t which = 0;
      while (pick >= keys[which].weight) pick -= keys[which++].weight;
      top = reference::next_top(top, 1500, keys[which].move);
      lowest = std::min(lowest, top);
      highest = std::max(highest, top);
      bytes += keys[which].bytes;
    }
    return bytes;
  };

  // To the middle, then a warm-up in which every path of a frame runs once.
  std::string start;
  int top = 1;
  for (int i = 0; i < 31; ++i) {
    start += support::key::page_down;
    top = reference::next_top(top, 1500, Move::page_down);
  }
  session.type(start + typed_run(300, top));
  shown = wait_for_view(session, lines, top, "\\FLOOD.TXT", 60s);
  ASSERT_TRUE(shown) << shown.message;
  const long before = static_cast<long>(support::process_status_field(session.pid(), "VmRSS"));

  lowest = highest = top;
  const std::string flood = typed_run(10000, top);
  ASSERT_GT(lowest, 1) << "the walk must stay clear of the first line";
  ASSERT_LT(highest, 1500 - 24) << "the walk must stay clear of the last page";
  session.type(flood);
  shown = wait_for_view(session, lines, top, "\\FLOOD.TXT", 120s);
  ASSERT_TRUE(shown) << "the keys were not all taken in order\n" << shown.message;
  const long after = static_cast<long>(support::process_status_field(session.pid(), "VmRSS"));
  EXPECT_GT(before, 0);
  EXPECT_LT(after - before, 2048) << "resident memory grew from " << before << " kB to " << after
                                  << " kB";

  // Still answering at once.
  session.type(support::key::home);
  shown = wait_for_view(session, lines, 1, "\\FLOOD.TXT");
  ASSERT_TRUE(shown) << shown.message;
  expect_exit_on_escape(session);
}

}  // namespace
}  // namespace e2e
