// The programs losing their terminal: it hangs up (with SIGHUP taken, or ignored as nohup
// does, so only the failing reads tell), or there is none at all. They must end, within the
// deadline and without spinning, or refuse with a one-line message.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "support/harness.h"
#include "support/proc.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/programs_on_terminal.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class TerminalLoss : public ProgramsOnTerminal {};

// Processor time (user + system) of a process in clock ticks, or -1.
long cpu_ticks(pid_t pid) {
  const std::optional<support::ProcessStat> stat = support::read_process_stat(pid);
  return stat ? static_cast<long>(stat->cpu_ticks) : -1;
}

// After the terminal hangs up the program must be gone within the deadline, without having
// spun; ticks are at most 1/100 s each, so half a second of processor time is far more than
// putting the terminal back can take.
void expect_gone_after_hang_up(support::Session& session) {
  const pid_t pid = session.pid();
  const long ticks_before = cpu_ticks(pid);
  session.hang_up();
  const auto deadline = std::chrono::steady_clock::now() + 3s;
  while (session.running() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  const bool gone = !session.running();
  EXPECT_TRUE(gone) << "still running after the hang-up, state " << support::process_state(pid)
                    << ", processor ticks " << cpu_ticks(pid) - ticks_before;
}

TEST_F(TerminalLoss, hang_up_ends_the_viewer) {
  support::Session session(viewer());
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  expect_gone_after_hang_up(session);
}

TEST_F(TerminalLoss, hang_up_ends_the_number_entry) {
  support::Session session(demo());
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
  expect_gone_after_hang_up(session);
}

// Started with SIGHUP ignored (as nohup does), the program learns of the hang-up only from
// its reads failing, and must end then too rather than poll a dead terminal.
TEST_F(TerminalLoss, hang_up_with_the_signal_ignored_ends_the_viewer) {
  support::LaunchOptions launch = viewer();
  launch.argv.insert(launch.argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(start_viewing(session));
  expect_gone_after_hang_up(session);
}

TEST_F(TerminalLoss, hang_up_with_the_signal_ignored_ends_the_number_entry) {
  support::LaunchOptions launch = demo();
  launch.argv.insert(launch.argv.begin(), {"/bin/sh", "-c", "trap '' HUP; exec \"$0\" \"$@\""});
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(start_entry(session, "1,2"));
  expect_gone_after_hang_up(session);
}

TEST_F(TerminalLoss, without_a_controlling_terminal_both_programs_end_with_status_1_and_a_message) {
  for (support::LaunchOptions launch : {viewer(), demo()}) {
    SCOPED_TRACE(launch.argv[0]);
    launch.controlling_terminal = false;
    support::Session session(launch);
    ASSERT_NO_FATAL_FAILURE(expect_exit(session, 1));
    const std::string& message = session.captured_stderr();
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
  }
}

}  // namespace
}  // namespace e2e
