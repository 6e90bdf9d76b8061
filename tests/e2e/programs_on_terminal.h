// The viewer on a numbered text and the demo at its number entry, started on the harness's
// terminal (straight, or as a shell's job) and brought to a known state: the fixture of the
// tests of what comes from outside while the programs run.
#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

#include "support/harness.h"
#include "support/reference/viewer_rules.h"
#include "support/temp_directory.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/jobs.h"
#include "tests/e2e/viewer_view.h"
#include "tests/viewer_texts.h"

namespace e2e {

class ProgramsOnTerminal : public testing::Test, protected support::TempDirectory {
 protected:
  void SetUp() override {
    // Programs ended by SIGQUIT or SIGSEGV write no core files.
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    write_file("TEXT.TXT", text_);
  }

  // The viewer on TEXT.TXT, and the demo, in the test's directory.
  support::LaunchOptions viewer() const {
    support::LaunchOptions launch;
    launch.argv = {READ_PROGRAM, "TEXT.TXT"};
    launch.working_directory = directory().string();
    return launch;
  }
  support::LaunchOptions demo() const {
    support::LaunchOptions launch;
    launch.argv = {BOXDEMO_PROGRAM};
    launch.working_directory = directory().string();
    return launch;
  }

  // Waits until the viewer shows TEXT.TXT from line top.
  support::WaitResult wait_for_text_view(
      support::Session& session, int top,
      std::chrono::milliseconds deadline = support::default_deadline) const {
    return wait_for_view(session, lines_, top, "\\TEXT.TXT", deadline);
  }

  // Starts the viewer and waits for its first picture, then moves one line down so the key
  // loop is known to be running.
  void start_viewing(support::Session& session) const {
    auto shown = wait_for_text_view(session, 1);
    ASSERT_TRUE(shown) << shown.message;
    session.type(support::key::down);
    shown = wait_for_text_view(session, 2);
    ASSERT_TRUE(shown) << shown.message;
  }

  // Waits for the demo's number entry and types the start of a line into it.
  static void start_entry(support::Session& session, std::string_view typed) {
    auto shown = session.wait_for_text(1, 12, " Enter box Size and color");
    ASSERT_TRUE(shown) << shown.message;
    shown = session.wait_until(
        [](const support::EmulatorScreen& s) {
          return s.cursor().row == 3 && s.cursor().column == 32;
        },
        "the cursor in the entry field");
    ASSERT_TRUE(shown) << shown.message;
    session.type(typed);
    shown = session.wait_for_text(3, 32, typed);
    ASSERT_TRUE(shown) << shown.message;
  }

  // The same for a program started as a job (as_job): gives the program under the job parent.
  void start_viewing_job(support::Session& session, pid_t& program) const {
    ASSERT_NO_FATAL_FAILURE(start_viewing(session));
    program = job_of(session.pid());
    ASSERT_GT(program, 0);
  }
  static void start_entry_job(support::Session& session, std::string_view typed, pid_t& program) {
    ASSERT_NO_FATAL_FAILURE(start_entry(session, typed));
    program = job_of(session.pid());
    ASSERT_GT(program, 0);
  }

  // Esc ends the viewer with status 0 and the terminal as it was.
  static void expect_esc_ends_the_viewer(support::Session& session) {
    expect_exit_on_escape(session, 0, Termios::as_before);
  }

  const std::string text_ = viewer_texts::numbered_lines(100);
  const std::vector<std::string> lines_ = reference::viewer_lines(text_);
};

}  // namespace e2e
