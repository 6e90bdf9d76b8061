/*
 * Turns the arguments into Options, or into a message on standard error and an empty result.
 * Arguments are taken from left to right, so the last of a repeated option wins. The required
 * programs and the rounds are checked before resolve_paths, so a call refused by those checks
 * leaves no directory behind. Pinning is the exception to this order: it changes the driver's own
 * processor while the arguments are still being read.
 */
#include "bench/driver/options.h"

#include <limits.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <cstdio>
#include <sstream>

namespace bench {
namespace {

// Gives nullopt so that a caller can report the mistake and give up in one return statement.
std::nullopt_t usage_error(const std::string& message) {
  std::fprintf(stderr, "bench_driver: %s\n", message.c_str());
  std::fprintf(stderr,
               "usage: bench_driver --read PROGRAM --boxdemo PROGRAM [--rounds N] "
               "[--idle-seconds N] [--work DIR] [--pager PROGRAM] [--key-quiet-ms N] "
               "[--startup-quiet-ms N] [--keys Down:20,Up:5,...] [--pin]\n");
  return std::nullopt;
}

// Reads a plan such as "PgDn:10,Home:1"; false when a step is not NAME:COUNT of a known key.
bool parse_plan(const std::string& text, std::vector<KeyStep>& plan) {
  // The plan arrives filled with the default keys; a plan from the command line replaces them and
  // does not add to them.
  plan.clear();
  std::stringstream steps(text);
  std::string step;
  // A comma at the very end starts no further step, so "Down:2," is accepted, while the empty step
  // in "Down:2,,Up:1" has no colon and is refused.
  while (std::getline(steps, step, ',')) {
    const std::size_t colon = step.find(':');
    if (colon == std::string::npos) return false;
    const std::string name = step.substr(0, colon);
    const int count = std::atoi(step.c_str() + colon + 1);
    // atoi gives 0 when no digits follow the colon, so "Down:" and "Down:x" end here too.
    if (count < 1) return false;
    if (name != "Down" && name != "Up" && name != "PgDn" && name != "PgUp" && name != "End" &&
        name != "Home")
      return false;
    plan.push_back(KeyStep{name, count});
  }
  return !plan.empty();
}

// The driver on one processor, the programs on the next: no migrations in a timing. Gives
// the programs' processor, or -1 when there are not two to use.
int pin_driver() {
  cpu_set_t allowed;
  // Only processors this process may already use are considered, which can be fewer than the
  // machine has.
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0 || CPU_COUNT(&allowed) < 2) return -1;
  int first = -1, second = -1;
  // Takes the two lowest allowed processors: with 2, 5 and 7 allowed, the driver gets 2 and the
  // programs get 5.
  for (int cpu = 0; cpu < CPU_SETSIZE && second < 0; ++cpu) {
    if (!CPU_ISSET(cpu, &allowed)) continue;
    (first < 0 ? first : second) = cpu;
  }
  cpu_set_t only;
  CPU_ZERO(&only);
  CPU_SET(first, &only);
  // Child processes inherit this mask, so the programs have to be moved to the second processor
  // when they are spawned; spawn_for passes it on.
  return sched_setaffinity(0, sizeof only, &only) == 0 ? second : -1;
}

// Gives the paths absolute; false when the work directory can be neither made nor found.
bool resolve_paths(Options& options) {
  char resolved[PATH_MAX];
  // The programs are started in the work directory, where a relative path would point elsewhere. A
  // path that cannot be resolved stays as it was given.
  for (std::string* path : {&options.read_program, &options.boxdemo_program}) {
    if (realpath(path->c_str(), resolved) != nullptr) *path = resolved;
  }
  // The result is not looked at, because a directory that already exists is fine; realpath below
  // tells whether there is one. Only the last part of the path is made, so its parent must exist.
  mkdir(options.work.c_str(), 0755);
  if (realpath(options.work.c_str(), resolved) == nullptr) return false;
  options.work = resolved;
  mkdir((options.work + "/home").c_str(), 0755);
  return true;
}

}  // namespace

std::optional<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i past the value, so it may be called only once per option. A missing last value reads
    // as empty: "--rounds" at the end becomes 0 and is refused below.
    auto value = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
    if (arg == "--read") {
      options.read_program = value();
    } else if (arg == "--boxdemo") {
      options.boxdemo_program = value();
    } else if (arg == "--pager") {
      options.pager = value();
    } else if (arg == "--work") {
      options.work = value();
    } else if (arg == "--rounds") {
      options.rounds = std::atoi(value().c_str());
    } else if (arg == "--key-quiet-ms") {
      options.key_quiet_ms = std::atoi(value().c_str());
    } else if (arg == "--startup-quiet-ms") {
      options.startup_quiet_ms = std::atoi(value().c_str());
    } else if (arg == "--pin") {
      options.program_cpu = pin_driver();
    } else if (arg == "--keys") {
      if (!parse_plan(value(), options.key_plan)) return usage_error("--keys takes NAME:COUNT,...");
    } else if (arg == "--idle-seconds") {
      options.idle_seconds = std::atoi(value().c_str());
    } else {
      return usage_error("unknown argument " + arg);
    }
  }
  if (options.read_program.empty() || options.boxdemo_program.empty())
    return usage_error("the viewer and the demo must be given");
  if (options.rounds < 1) return usage_error("at least one round");
  if (!resolve_paths(options)) return usage_error("cannot make the work directory");
  return options;
}

}  // namespace bench
