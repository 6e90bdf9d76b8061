#include "bench/instructions/callgrind_run.h"

#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

#include "bench/paging/paged_run.h"
#include "bench/paging/screen_text.h"
#include "support/clock.h"
#include "support/pty_child.h"

namespace bench {
namespace {

using namespace std::chrono_literals;
// Under callgrind a program runs some fifty times slower: a start-up or the pager's End, which
// reads the whole file, can take seconds on a busy machine.
constexpr auto answer_deadline = 60s;
// The quiet after the expected screen, so the answer's last bytes (a prompt, the cursor) are in
// before the next key. Well below the viewer's first idle pause (100 ms), so no run wakes
// idly between keys.
constexpr auto settle = 20ms;

// The program under callgrind on its pty (80 x 25). Valgrind's own messages go to a log beside
// the profile, not onto the screen.
support::PtySpawn spawn_under_callgrind(const CallgrindSetup& setup, const PagedProgram& program,
                                        const MeasuredFile& file, const std::string& out_file) {
  support::PtySpawn launch;
  launch.argv = {setup.valgrind, "--tool=callgrind", "--callgrind-out-file=" + out_file,
                 "--log-file=" + out_file + ".log"};
  launch.argv.insert(launch.argv.end(), program.argv_before_file.begin(),
                     program.argv_before_file.end());
  launch.argv.push_back(file.path);
  launch.environment = setup.environment;
  launch.working_directory = setup.work;
  launch.rows = rows;
  launch.columns = columns;
  return launch;
}

// Reads the output until the window shows top, then for the settling quiet; throws naming what
// after the deadline or when the program has ended.
void await_top(PagedRun& run, const MeasuredFile& file, int top, const std::string& what) {
  const auto deadline = support::Clock::now() + answer_deadline;
  while (!shows_top(run.screen(), run.program(), file.lines, top)) {
    const bool ended = !run.child().running();
    if (ended || support::Clock::now() > deadline)
      throw std::runtime_error(what + ": not shown" + (ended ? " (the program ended)" : "") +
                               "; the screen:\n" + describe_screen(run.screen()));
    run.child().wait_for_output(200ms);
    run.show_new_output();
  }
  // The quiet: no output for settle.
  for (;;) {
    run.child().wait_for_output(settle);
    if (!run.show_new_output()) break;
  }
}

// Types the quit key and waits for a normal end, which writes callgrind's profile.
void quit(PagedRun& run) {
  const std::string& name = run.program().name;
  run.child().type(run.program().quit_key, 10s);
  const auto deadline = support::Clock::now() + answer_deadline;
  while (run.child().running()) {
    if (support::Clock::now() > deadline)
      throw std::runtime_error(name + " did not end on its quit key");
    run.child().wait_for_output(5ms);
    run.show_new_output();
  }
  if (!run.child().exit_status()->exited_with(0))
    throw std::runtime_error(name + " under callgrind did not end with status 0 but " +
                             support::to_string(*run.child().exit_status()));
}

}  // namespace

std::int64_t count_instructions(const CallgrindSetup& setup, const PagedProgram& program,
                                const MeasuredFile& file, const std::vector<std::string>& keys,
                                const std::string& out_file) {
  const int line_count = static_cast<int>(file.lines.size());
  {
    PagedRun run(program, spawn_under_callgrind(setup, program, file, out_file));
    int top = 1;
    auto expect_top = [&](const std::string& after) {
      await_top(run, file, top,
                program.name + " on " + file.path + ", " + after + ": line " + std::to_string(top) +
                    " at the top");
    };
    expect_top("the first frame");
    for (std::size_t i = 0; i < keys.size(); ++i) {
      const int next = program.next_top(keys[i], top, line_count);
      // A key that leaves the window where it is could not show that the program took it.
      if (next == top)
        throw std::logic_error("key " + std::to_string(i + 1) + " (" + keys[i] + ") of " +
                               program.name + "'s plan does not move the window");
      top = next;
      run.press(keys[i]);
      expect_top("key " + std::to_string(i + 1) + " (" + keys[i] + ")");
    }
    quit(run);
  }
  return callgrind_total(out_file);
}

std::int64_t callgrind_total(const std::string& out_file) {
  std::ifstream profile(out_file);
  std::string line;
  while (std::getline(profile, line)) {
    for (const char* label : {"totals:", "summary:"}) {
      if (line.rfind(label, 0) == 0) return std::stoll(line.substr(std::string(label).size()));
    }
  }
  throw std::runtime_error("no total in the callgrind profile " + out_file);
}

}  // namespace bench
