#include "bench/driver/program_run.h"

#include <poll.h>

#include <algorithm>

#include "support/keys.h"

namespace bench {
namespace {

using namespace std::chrono_literals;

// The bytes of a paging key as an xterm sends it, in normal or application cursor-key mode.
std::string key_bytes(const std::string& name, bool application) {
  if (name == "Down") return std::string(application ? e2e::key::down_ss3 : e2e::key::down);
  if (name == "Up") return std::string(application ? e2e::key::up_ss3 : e2e::key::up);
  if (name == "Home") return std::string(application ? e2e::key::home_ss3 : e2e::key::home);
  if (name == "End") return std::string(application ? e2e::key::end_ss3 : e2e::key::end);
  if (name == "PgDn") return std::string(e2e::key::page_down);
  if (name == "PgUp") return std::string(e2e::key::page_up);
  return name;
}

void wait_readable(const e2e::PtyChild& child, Clock::duration wait) {
  const auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(wait);
  pollfd fd{child.master(), POLLIN, 0};
  poll(&fd, 1, static_cast<int>(std::max<std::int64_t>(1, milliseconds.count())));
}

std::vector<std::string> with_file(std::vector<std::string> argv, const std::string& file) {
  argv.push_back(file);
  return argv;
}

}  // namespace

Collected collect(e2e::PtyChild& child, Clock::duration quiet, Clock::duration deadline,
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
      quiet_since = child.chunks().back().time;
    }
    const auto now = Clock::now();
    if (seen && now - quiet_since >= quiet) {
      result.quiet = true;
      break;
    }
    if (now >= end) break;
    if (!child.running()) {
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

bool wait_for_exit(e2e::PtyChild& child, Clock::duration deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    child.read_available();
    if (!child.running()) break;
    if (Clock::now() >= end) return false;
    wait_readable(child, 5ms);
  }
  collect(child, 20ms, 1s, false);
  return true;
}

e2e::PtySpawn spawn_for(const Options& options, std::vector<std::string> argv) {
  e2e::PtySpawn spawn;
  spawn.argv = std::move(argv);
  spawn.environment = child_environment(options);
  spawn.working_directory = options.work;
  spawn.rows = rows;
  spawn.columns = columns;
  spawn.cpu = options.program_cpu;
  return spawn;
}

double bytes_of(const Chunks& chunks) {
  double bytes = 0;
  for (const e2e::OutputChunk& chunk : chunks) bytes += static_cast<double>(chunk.bytes.size());
  return bytes;
}

ProgramRun::ProgramRun(const Options& options, const Program& program, const std::string& file)
    : program_(program), child_(spawn_for(options, with_file(program.argv_before_file, file))) {}

void ProgramRun::show(const e2e::OutputChunk& chunk) {
  screen_.feed(chunk.bytes);
  const std::string text = tail_ + chunk.bytes;
  const std::size_t set = text.rfind("\x1b[?1h"), reset = text.rfind("\x1b[?1l");
  if (set != std::string::npos && (reset == std::string::npos || set > reset)) {
    application_keys_ = true;
  }
  if (reset != std::string::npos && (set == std::string::npos || reset > set)) {
    application_keys_ = false;
  }
  tail_ = text.size() > 5 ? text.substr(text.size() - 5) : text;
}

void ProgramRun::show(const Chunks& chunks) {
  for (const e2e::OutputChunk& chunk : chunks) show(chunk);
}

Clock::time_point ProgramRun::press(const std::string& key_name) {
  const auto sent = Clock::now();
  child_.type(key_bytes(key_name, application_keys_), std::chrono::milliseconds{10000});
  return sent;
}

bool ProgramRun::quit() {
  child_.type(program_.quit_key, std::chrono::milliseconds{10000});
  return wait_for_exit(child_, 5s);
}

}  // namespace bench
