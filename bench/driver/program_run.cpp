/*
 * Starts a program on a pseudo-terminal and decides when its output is over. collect is the core:
 * it reads, checks for quiet, the deadline and the child's end, then sleeps in poll until one of
 * them may have changed. wait_for_exit has a loop of its own and uses collect only for what is
 * left after the end. The child keeps every chunk it has read, so collect returns just the part
 * added since its call.
 */
#include "bench/driver/program_run.h"

#include <poll.h>

#include <algorithm>

namespace bench {
namespace {

using namespace std::chrono_literals;

void wait_readable(const support::PtyChild& child, Clock::duration wait) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait);
  pollfd fd{child.master(), POLLIN, 0};
  // Rounded up and at least 1 ms: a remaining 0.3 ms would otherwise become a timeout of 0 and the
  // caller would spin, and a negative one would make poll wait without limit.
  poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(1, milliseconds.count())));
}

std::vector<std::string> with_file(std::vector<std::string> argv, const std::string& file) {
  argv.push_back(file);
  return argv;
}

}  // namespace

Collected collect(support::PtyChild& child, Clock::duration quiet, Clock::duration deadline,
                  bool wait_first) {
  const std::size_t first = child.chunks().size();
  const auto start = Clock::now();
  const auto end = start + deadline;
  bool seen = !wait_first;
  auto quiet_since = start;
  Collected result;
  for (;;) {
    if (child.read_available()) {
      seen = true;
      // The window runs from the stamp of the last read, not from now: with 20 ms of quiet and a
      // read at 12 ms, the wait ends at 32 ms.
      quiet_since = child.chunks().back().time;
    }
    const auto now = Clock::now();
    if (seen && now - quiet_since >= quiet) {
      result.quiet = true;
      break;
    }
    if (now >= end) break;
    if (!child.running()) {
      // Picks up what the child wrote between the read above and its end. Its silence is then
      // final, so there is no need to sit out the rest of the window.
      child.read_available();
      result.quiet = seen;
      break;
    }
    // Sleep in poll until output comes or the quiet window could have ended; the kernel wakes
    // poll as soon as the master becomes readable, so the stamp of the next read stays close.
    // Before the first output, look at the child every 10 ms: it may have ended.
    wait_readable(child,
                  (seen ? std::min(quiet_since + quiet, end) : std::min(end, now + 10ms)) - now);
  }
  result.chunks.assign(child.chunks().begin() + static_cast<std::ptrdiff_t>(first),
                       child.chunks().end());
  return result;
}

bool wait_for_exit(support::PtyChild& child, Clock::duration deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Output is read on while waiting, since a child blocked on a full terminal buffer could not
    // end.
    child.read_available();
    if (!child.running()) break;
    if (Clock::now() >= end) return false;
    wait_readable(child, 5ms);
  }
  // The child is gone, so this takes the remaining output into its chunks and returns without
  // waiting out the 20 ms.
  collect(child, 20ms, 1s, false);
  return true;
}

support::PtySpawn spawn_for(const Options& options, std::vector<std::string> argv) {
  support::PtySpawn spawn;
  spawn.argv = std::move(argv);
  spawn.environment = measured_environment(options.work + "/home");
  spawn.working_directory = options.work;
  spawn.rows = rows;
  spawn.columns = columns;
  spawn.cpu = options.program_cpu;
  return spawn;
}

double bytes_of(const Chunks& chunks) {
  double bytes = 0;
  for (const support::OutputChunk& chunk : chunks) bytes += static_cast<double>(chunk.bytes.size());
  return bytes;
}

ProgramRun::ProgramRun(const Options& options, const PagedProgram& program, const std::string& file)
    : PagedRun(program, spawn_for(options, with_file(program.argv_before_file, file))) {}

bool ProgramRun::quit() {
  child().type(program().quit_key, std::chrono::milliseconds{10000});
  return wait_for_exit(child(), 5s);
}

}  // namespace bench
