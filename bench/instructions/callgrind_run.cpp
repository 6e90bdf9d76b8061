#include "bench/instructions/callgrind_run.h"

#include <sys/wait.h>

#include <fstream>
#include <stdexcept>

#include "bench/driver/cursor_keys.h"
#include "bench/driver/pty_process.h"
#include "tests/e2e/harness.h"

namespace bench {
namespace {

constexpr int rows = 25, columns = 80, window_rows = 24;
constexpr std::int64_t ms = 1'000'000;
// Under callgrind a program runs some fifty times slower: a start-up or the pager's End, which
// reads the whole file, can take seconds on a busy machine.
constexpr std::int64_t answer_deadline_ns = 60'000 * ms;
// The quiet after the expected screen, so the answer's last bytes (a prompt, the cursor) are in
// before the next key. Well below the viewer's first idle pause (100 ms), so no run wakes
// idly between keys.
constexpr std::int64_t settle_ns = 20 * ms;

std::string rtrim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string describe_screen(const e2e::Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) text += "  |" + screen.row_text(row) + "|\n";
  return text;
}

// True when the window shows the file's lines from top on (blank rows past the end) and the
// status shows top.
bool shows_top(const e2e::Screen& screen, const PagedProgram& program, const MeasuredFile& file,
               int top) {
  for (int i = 0; i < window_rows; ++i) {
    const auto index = static_cast<std::size_t>(top - 1 + i);
    const std::string expected = index < file.lines.size() ? rtrim(file.lines[index]) : "";
    if (rtrim(screen.row_text(program.first_window_row + i)) != expected) return false;
  }
  return program.status_shows(screen, top);
}

// The program on its pty, the emulator's screen of its output and the cursor-key mode it set.
class WatchedRun {
 public:
  WatchedRun(const CallgrindSetup& setup, const PagedProgram& program, const MeasuredFile& file,
             const std::string& out_file)
      : process_(spawn(setup, program, file, out_file)), screen_(rows, columns) {}

  // Reads the output until shown() holds, then for the settling quiet; throws naming what
  // after the deadline or when the program has ended.
  void await(const std::function<bool(const e2e::Screen&)>& shown, const std::string& what) {
    const std::int64_t deadline = now_ns() + answer_deadline_ns;
    for (;;) {
      std::vector<Chunk> chunks;
      process_.collect(chunks, 2 * ms, 200 * ms, true);
      feed(chunks);
      if (shown(screen_)) break;
      if (process_.exit_status() || now_ns() > deadline)
        throw std::runtime_error(what + ": not shown" +
                                 (process_.exit_status() ? " (the program ended)" : "") +
                                 "; the screen:\n" + describe_screen(screen_));
    }
    std::vector<Chunk> rest;
    process_.collect(rest, settle_ns, 1'000 * ms, false);
    feed(rest);
  }

  void press(const std::string& key) { process_.type(key_bytes(key, mode_.application)); }

  // Types the quit key and waits for a normal end, which writes callgrind's profile.
  void quit(const std::string& quit_key, const std::string& name) {
    process_.type(quit_key);
    std::vector<Chunk> rest;
    if (!process_.wait_for_exit(rest, answer_deadline_ns))
      throw std::runtime_error(name + " did not end on its quit key");
    const int status = process_.exit_status().value_or(-1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      throw std::runtime_error(name + " under callgrind did not end with status 0");
  }

 private:
  static e2e::PtySpawn spawn(const CallgrindSetup& setup, const PagedProgram& program,
                             const MeasuredFile& file, const std::string& out_file) {
    e2e::PtySpawn launch;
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

  void feed(const std::vector<Chunk>& chunks) {
    for (const Chunk& chunk : chunks) {
      screen_.feed(chunk.bytes);
      mode_.follow(chunk.bytes);
    }
  }

  PtyProcess process_;
  e2e::Screen screen_;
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
      run.await([&](const e2e::Screen& screen) { return shows_top(screen, program, file, top); },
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
