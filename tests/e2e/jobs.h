// Programs run as a shell's jobs (through job_parent, JOB_PARENT), and what a shell does with
// a job: stop it, clear the terminal for its prompt, continue it.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <string>

#include "support/harness.h"
#include "support/proc.h"

namespace e2e {

inline constexpr std::chrono::milliseconds job_deadline{10000};

// The program as a job of the kind: foreground, background, blocked or orphaned (see
// job_parent.cpp).
inline support::LaunchOptions as_job(support::LaunchOptions launch,
                                     const char* kind = "foreground") {
  launch.argv.insert(launch.argv.begin(), {JOB_PARENT, kind});
  return launch;
}

// The program under a job parent: the parent's only child, or -1 when none came.
inline pid_t job_of(pid_t parent) {
  return support::wait_for_first_child(parent, job_deadline);
}

// For a stopped program, as a shell does: the terminal cleared and a prompt written, then the
// program continued.
inline void shell_then_continue(support::Session& session, pid_t program) {
  session.write_as_program("\x1b[H\x1b[2J$ ");
  session.settle();
  kill(program, SIGCONT);
}

// Stops the job's program as a shell's kill -TSTP does, and waits until it has stopped.
inline void stop_job(support::Session& session, pid_t program, const std::string& name) {
  kill(program, SIGTSTP);
  ASSERT_TRUE(support::wait_for_state(program, 'T', job_deadline))
      << "the " << name << " did not stop\n"
      << session.report();
}

// After the suspend character: waits until the program has stopped, then checks that it gave
// the terminal its own settings back.
inline void expect_stopped_with_terminal_back(support::Session& session, pid_t program,
                                              const std::string& name) {
  ASSERT_TRUE(support::wait_for_state(program, 'T', job_deadline))
      << "Ctrl-Z did not stop the " << name << "\n"
      << session.report();
  session.settle();
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

}  // namespace e2e
