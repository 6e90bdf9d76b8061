/*
 * Runs both programs over the three files, round by round, and sorts the finished runs into
 * Results. run_once takes one program through its measures in a fixed order on a single process,
 * and run_on turns an exception from it into a failure text so that the remaining runs go on.
 * check_file_with_viewer stands apart: it measures nothing and compares the viewer's screen at the
 * end of a file with the file's last lines.
 */
#include "bench/driver/rounds.h"

#include <cstdio>
#include <exception>

#include "bench/driver/idle.h"
#include "bench/driver/key_answers.h"
#include "bench/driver/memory.h"
#include "bench/driver/program_run.h"
#include "bench/driver/startup.h"
#include "bench/paging/paged_program.h"
#include "bench/paging/screen_text.h"

namespace bench {
namespace {

// What a run does after the start-up.
struct RunPlan {
  bool keys = false;
  bool idle = false;
};

// One run of a program on a file: start-up, the key plan, idle, peak memory, quit.
RunResult run_once(const Options& options, const PagedProgram& program, const TextFile& file,
                   RunPlan plan, std::ofstream& log) {
  RunResult result;
  ProgramRun run(options, program, file.name);
  // ok is still false here, so run_on drops the run with whatever it had measured.
  if (!measure_startup(run, options, file.name, file.lines, result)) return result;
  if (plan.keys) measure_keys(run, options, log, result);
  if (plan.idle) measure_idle(run, options, log, result);
  // Must come before quit: a process that has ended no longer shows its peak in /proc.
  measure_memory(run, result);
  if (!run.quit()) result.failure = program.name + " did not end on its quit key";
  result.ok = true;
  return result;
}

// Runs the program on one file into runs, keeping the first few failures.
void run_on(const Options& options, const PagedProgram& program, const TextFile& file, RunPlan plan,
            std::ofstream& log, Runs& runs, std::vector<std::string>& failures) {
  // Assigned only when run_once returns. If it throws, this default stays, with ok false, and the
  // partial figures are lost.
  RunResult result;
  try {
    result = run_once(options, program, file, plan, log);
  } catch (const std::exception& error) {
    result.failure = program.name + ": " + error.what();
  }
  // The list is shared by all rounds, so the limit of 4 holds for the whole benchmark.
  if (!result.failure.empty() && failures.size() < 4) failures.push_back(result.failure);
  if (result.ok) runs.push_back(result);
}

}  // namespace

std::string check_file_with_viewer(const Options& options, const TextFile& file) {
  ProgramRun run(options, viewer_program(options.read_program), file.name);
  auto show = [&](int quiet_ms) {
    run.show(
        collect(run.child(), std::chrono::milliseconds{quiet_ms}, std::chrono::seconds{5}, false)
            .chunks);
  };
  // show does not ask for a first read, so its window counts from the call; the start gets twice
  // the usual time, 200 ms by default.
  show(2 * options.startup_quiet_ms);
  run.press("End");
  show(options.startup_quiet_ms);
  run.press("Down");
  show(options.startup_quiet_ms);
  const std::vector<std::string>& lines = file.lines;
  const int count = static_cast<int>(lines.size());
  const support::EmulatorScreen& screen = run.screen();
  std::string problem;
  const std::string last = rtrim(lines.back());
  // Both sides are trimmed, so blanks at the end of a line or row make no difference. The file
  // must have at least one line, as lines.back() needs it.
  if (rtrim(screen.row_text(25)) != last) {
    problem = "after End and Down, row 25 does not show line " + std::to_string(count) + " (\"" +
              last + "\"): the file may not fit the string store; the screen:\n" +
              describe_screen(screen);
  }
  for (int row = 2; problem.empty() && row <= 24; ++row) {
    // With 2000 lines, row 2 is compared with lines[1976] and row 24 with lines[1998], just above
    // the last line. The file needs at least 24 lines, or the index would fall below zero. The
    // loop stops at the first row that differs.
    const std::string expected = rtrim(lines[static_cast<std::size_t>(count - 25 + row - 1)]);
    if (rtrim(screen.row_text(row)) != expected) {
      problem = "after End and Down, row " + std::to_string(row) + " is not line " +
                std::to_string(count - 25 + row - 1) + "; the screen:\n" + describe_screen(screen);
    }
  }
  run.quit();
  return problem;
}

Results run_rounds(const Options& options, const BenchFiles& files, std::ofstream& log,
                   std::vector<std::string>& failures) {
  const PagedProgram viewer = viewer_program(options.read_program),
                     pager = pager_program(options.pager);
  Results results;
  for (int round = 1; round <= options.rounds; ++round) {
    std::printf("round %d of %d\n", round, options.rounds);
    std::fflush(stdout);
    for (const PagedProgram* program : {&viewer, &pager}) {
      const bool ours = program == &viewer;
      // Only the long file gets the idle measure, and with idle_seconds at 0 it is left out there
      // too.
      run_on(options, *program, files.long_lines, {true, options.idle_seconds > 0}, log,
             ours ? results.ours : results.theirs, failures);
      run_on(options, *program, files.narrow_lines, {true, false}, log,
             ours ? results.ours_narrow : results.theirs_narrow, failures);
      run_on(options, *program, files.short_lines, {false, false}, log,
             ours ? results.ours_short : results.theirs_short, failures);
    }
  }
  return results;
}

}  // namespace bench
