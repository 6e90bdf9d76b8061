/*
 * Runs a child on a pseudo-terminal with plain system calls, and reads what a process has used
 * from /proc. collect() and wait_for_exit() go round the same loop: empty the master, look whether
 * the child has ended, sleep in poll. This relies on a master that does not block, as read_some()
 * reads until nothing is left. status_ is the shared state: reap() sets it once, and from then on
 * the process id is neither waited for nor killed.
 */
#include "bench/driver/pty_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// Must follow the failed call directly, since errno is read here.
[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error(what + ": " + std::strerror(errno));
}

// The text of a /proc file; empty when it cannot be read (the process has gone).
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::int64_t status_field(const std::string& status, const std::string& name) {
  // The newline ties the name to the start of a line; without it "voluntary_ctxt_switches" could
  // also match inside "nonvoluntary_ctxt_switches".
  const std::size_t at = status.find("\n" + name + ":");
  if (at == std::string::npos) return -1;
  // The 2 stands for the newline and the colon. For "VmHWM:    5120 kB" the number is read from
  // just after the colon; strtoll skips the blanks and stops at the unit, giving 5120.
  return std::strtoll(status.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace

std::int64_t now_ns() {
  // The monotonic clock does not jump when the time of day is set, so differences between stamps
  // hold.
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

PtyProcess::PtyProcess(const e2e::PtySpawn& spawn) {
  // From here on this object owns the process and both descriptors, and the destructor gives them
  // back.
  const e2e::PtyChild child = e2e::spawn_on_pty(spawn);
  pid_ = child.pid;
  master_ = child.master;
  slave_ = child.slave;
  start_ns_ = child.fork_ns;
}

PtyProcess::~PtyProcess() {
  // A child already reaped must not be killed: its process id may by now belong to another
  // process.
  if (pid_ > 0 && !status_) e2e::kill_and_reap(pid_);
  if (master_ >= 0) ::close(master_);
  if (slave_ >= 0) ::close(slave_);
}

std::int64_t PtyProcess::type(std::string_view bytes) {
  // Stamped before the first write, so any wait for room in the terminal counts as part of the
  // answer's time.
  const std::int64_t stamp = now_ns();
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      // A write may take only part of the bytes; the loop goes on with the rest.
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n == -1 && errno != EINTR && errno != EAGAIN) {
      fail("typing");
    } else if (n == -1 && errno == EAGAIN) {
      // The terminal's buffer is full: sleeps until there is room, at most 10 ms, then tries
      // again.
      pollfd wait{master_, POLLOUT, 0};
      poll(&wait, 1, 10);
    }
  }
  return stamp;
}

bool PtyProcess::read_some(std::vector<Chunk>& out) {
  char buffer[65536];
  bool any = false;
  for (;;) {
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      // One stamp covers the whole read, up to 65536 bytes, and is taken once the read has
      // returned.
      out.push_back(Chunk{now_ns(), std::string(buffer, static_cast<std::size_t>(n))});
      any = true;
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    return any;  // EAGAIN, or EIO once every slave descriptor but ours has gone
  }
}

void PtyProcess::drain(std::vector<Chunk>& out) {
  read_some(out);
}

// Both times are lengths, not points on the clock. True means quiet, or a child that ended after
// output was seen; false means the deadline, or a child that ended before any was seen.
bool PtyProcess::collect(std::vector<Chunk>& out, std::int64_t quiet_ns, std::int64_t deadline_ns,
                         bool wait_first) {
  const std::int64_t start = now_ns();
  const std::int64_t end = start + deadline_ns;
  bool seen = !wait_first;
  std::int64_t quiet_since = start;
  for (;;) {
    if (read_some(out)) {
      seen = true;
      quiet_since = out.back().time_ns;
    }
    const std::int64_t now = now_ns();
    if (seen && now - quiet_since >= quiet_ns) return true;
    if (now >= end) return false;
    reap(false);
    if (status_) {
      // The child may have written between the read above and its end.
      read_some(out);
      return seen;
    }
    // Sleep in poll until output comes or the quiet window could have ended; the kernel wakes
    // poll as soon as the master becomes readable, so the stamp of the next read stays close.
    // Before the first output, look at the child every 10 ms: it may have ended.
    const std::int64_t until =
        seen ? std::min(quiet_since + quiet_ns, end) : std::min(end, now + 10'000'000);
    // Rounded up to whole milliseconds: 10,400,000 ns left give 11. Rounding down would wake just
    // before the window ends and go round again for nothing.
    const std::int64_t left_ms = std::max<std::int64_t>(1, (until - now + 999'999) / 1'000'000);
    pollfd wait{master_, POLLIN, 0};
    poll(&wait, 1, static_cast<int>(left_ms));
  }
}

void PtyProcess::reap(bool block) {
  // Makes repeated calls harmless: once reaped, the process id is no longer ours to wait for.
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got == -1 && errno == EINTR);
  // Without blocking, waitpid gives 0 while the child still runs, and status_ then stays empty.
  if (got == pid_) status_ = status;
}

bool PtyProcess::wait_for_exit(std::vector<Chunk>& out, std::int64_t deadline_ns) {
  const std::int64_t end = now_ns() + deadline_ns;
  while (!status_) {
    read_some(out);
    reap(false);
    if (status_) break;
    if (now_ns() >= end) return false;
    pollfd wait{master_, POLLIN, 0};
    // Output ends the sleep at once; an exit without output is noticed after about 5 ms.
    poll(&wait, 1, 5);
  }
  // The exit can come before its last output has been read: reads on until 20 ms of quiet, for at
  // most 1 s.
  collect(out, 20'000'000, 1'000'000'000, false);
  return true;
}

WakeReference::WakeReference(int pause_ms) {
  pid_ = fork();
  if (pid_ == -1) fail("fork");
  if (pid_ == 0) {
    // poll without descriptors is a plain sleep, so a pause of 50 ms gives about 20 wake-ups a
    // second. The child never leaves this loop and so never runs the driver's code; the destructor
    // ends it.
    for (;;) poll(nullptr, 0, pause_ms);
  }
}

WakeReference::~WakeReference() {
  if (pid_ <= 0) return;
  kill(pid_, SIGKILL);
  int status = 0;
  // Waits for the killed child so that no zombie is left, and starts again when a signal
  // interrupts the wait.
  while (waitpid(pid_, &status, 0) == -1 && errno == EINTR) {
  }
}

ProcessUsage PtyProcess::usage() const {
  return usage_of(pid_);
}

ProcessUsage usage_of(pid_t pid) {
  ProcessUsage usage;
  const std::string base = "/proc/" + std::to_string(pid);
  const std::string stat = read_file(base + "/stat");
  const std::string status = read_file(base + "/status");
  const std::string schedstat = read_file(base + "/schedstat");
  // The command name stands in parentheses and may itself hold blanks and parentheses, as in "12
  // (a) b) S", so only the last one surely ends it.
  const std::size_t paren = stat.rfind(')');
  // The process has gone: the result goes back with valid unset, and callers must look at that
  // before using the figures.
  if (paren == std::string::npos || status.empty()) return usage;
  // After the command's closing parenthesis: state is field 3, utime 14 and stime 15.
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  std::int64_t utime = 0, stime = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) utime = std::strtoll(field.c_str(), nullptr, 10);
    if (number == 15) stime = std::strtoll(field.c_str(), nullptr, 10);
  }
  // Counted in clock ticks, far coarser than the nanoseconds of cpu_ns.
  usage.cpu_ticks = utime + stime;
  // The first number of schedstat is the time spent on a processor; strtoll stops at the blank
  // after it. An unreadable file gives 0.
  usage.cpu_ns = std::strtoll(schedstat.c_str(), nullptr, 10);
  usage.context_switches = status_field(status, "voluntary_ctxt_switches") +
                           status_field(status, "nonvoluntary_ctxt_switches");
  usage.peak_resident_kb = status_field(status, "VmHWM");
  usage.valid = true;
  return usage;
}

}  // namespace bench
