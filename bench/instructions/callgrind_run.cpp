#include "bench/instructions/callgrind_run.h"

#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

#include "bench/driver/cursor_keys.h"
#include "bench/driver/screen_text.h"
#include "support/clock.h"
#include "support/emulator_screen.h"
#include "support/pty_child.h"

namespace bench {
namespace {

constexpr int rows = 25, columns = 80;
using namespace std::chrono_literals;
// Under callgrind a program runs some fifty times slower: a start-up or the pager's End, which
// reads the whole file, can take seconds on a busy machine.
constexpr auto answer_deadline = 60s;
// The quiet after the expected screen, so the answer's last bytes (a prompt, the cursor) are in
// before the next key. Well below the viewer's first idle pause (100 ms), so no run wakes
// idly between keys.
constexpr auto settle = 20ms;

// True when the window shows the file's lines from top on (blank rows past the end) and the
// status shows top.
bool shows_top(const support::EmulatorScreen& screen, const PagedProgram& program,
               const MeasuredFile& file, int top) {
  return window_shows(screen, program.first_window_row, file.lines, top) &&
         program.status_shows(screen, top);
}

// The program on its pty, the emulator's screen of its output and the cursor-key mode it set.
class WatchedRun {
 public:
  WatchedRun(const CallgrindSetup& setup, const PagedProgram& program, const MeasuredFile& file,
             const std::string& out_file)
      : child_(spawn(setup, program, file, out_file)), screen_(rows, columns) {}

  // Reads the output until shown() holds, then for the settling quiet; throws naming what
  // after the deadline or when the program has ended.
  void await(const std::function<bool(const support::EmulatorScreen&)>& shown,
             const std::string& what) {
    const auto deadline = support::Clock::now() + answer_deadline;
    while (!shown(screen_)) {
      const bool ended = !child_.running();
      if (ended || support::Clock::now() > deadline)
        throw std::runtime_error(what + ": not shown" + (ended ? " (the program ended)" : "") +
                                 "; the screen:\n" + describe_screen(screen_));
      child_.wait_for_output(200ms);
      read();
    }
    // The quiet: no output for settle.
    for (;;) {
      child_.wait_for_output(settle);
      if (!read()) break;
    }
  }

  void press(const std::string& key) { child_.type(key_bytes(key, mode_.application), 10s); }

  // Types the quit key and waits for a normal end, which writes callgrind's profile.
  void quit(const std::string& quit_key, const std::string& name) {
    child_.type(quit_key, 10s);
    const auto deadline = support::Clock::now() + answer_deadline;
    while (child_.running()) {
      if (support::Clock::now() > deadline)
        throw std::runtime_error(name + " did not end on its quit key");
      child_.wait_for_output(5ms);
      read();
    }
    if (!child_.exit_status()->exited_with(0))
      throw std::runtime_error(name + " under callgrind did not end with status 0 but " +
                               support::to_string(*child_.exit_status()));
  }

 private:
  static support::PtySpawn spawn(const CallgrindSetup& setup, const PagedProgram& program,
                                 const MeasuredFile& file, const std::string& out_file) {
    support::PtySpawn launch;
    // Valgrind's own messages go to a log beside the profile, not onto the screen.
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

  // Feeds what the program wrote since the last read to the screen; false when nothing came.
  bool read() {
    const std::size_t first = child_.chunks().size();
    if (!child_.read_available()) return false;
    for (std::size_t i = first; i < child_.chunks().size(); ++i) {
      screen_.feed(child_.chunks()[i].bytes);
      mode_.follow(child_.chunks()[i].bytes);
    }
    return true;
  }

  support::PtyChild child_;
  support::EmulatorScreen screen_;
  CursorKeyMode mode_;
};

}  // namespace

std::int64_t count_instructions(const CallgrindSetup& setup, const PagedProgram& program,
                                const MeasuredFile& file, const std::vector<std::string>& keys,
                                const std::string& out_file) {
  const int line_count = static_cast<int>(file.lines.size());
  {
    WatchedRun run(setup, program, file, out_file);
    int top = 1;
    auto expect_top = [&](const std::string& after) {
      run.await(
          [&](const support::EmulatorScreen& screen) {
            return shows_top(screen, program, file, top);
          },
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
    run.quit(program.quit_key, program.name);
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
