// A program on a pseudo-terminal, read in a tight loop for measuring. Unlike the end-to-end
// harness's Session, reading here never feeds an emulator: each read is stamped with
// CLOCK_MONOTONIC at once and kept, and the caller feeds the emulator after the program has
// gone quiet, so the cost of emulation never delays the stamp of a later byte.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tests/e2e/pty_launcher.h"

namespace bench {

// Nanoseconds of CLOCK_MONOTONIC.
std::int64_t now_ns();

// One read from the master side.
struct Chunk {
  std::int64_t time_ns = 0;  // when the read returned
  std::string bytes;
};

// What a process has used so far, from /proc.
struct ProcessUsage {
  std::int64_t cpu_ticks = 0;         // utime + stime (clock ticks)
  std::int64_t cpu_ns = 0;            // the main thread's run time (schedstat), nanoseconds
  std::int64_t context_switches = 0;  // voluntary + nonvoluntary
  std::int64_t peak_resident_kb = 0;  // VmHWM
  bool valid = false;
};

// What a process has used so far, from /proc/<pid>.
ProcessUsage usage_of(pid_t pid);

// A child that only sleeps in poll for pause_ms at a time, for ever: what a given number of
// wake-ups a second costs on this machine. Killed and reaped on destruction.
class WakeReference {
 public:
  explicit WakeReference(int pause_ms);
  ~WakeReference();
  WakeReference(const WakeReference&) = delete;
  WakeReference& operator=(const WakeReference&) = delete;
  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
};

class PtyProcess {
 public:
  // Starts the program with the pty slave as its controlling terminal (and as its standard
  // streams, unless the spawn names others). Throws std::runtime_error when it cannot start.
  // start_ns is stamped just before fork.
  explicit PtyProcess(const e2e::PtySpawn& spawn);
  ~PtyProcess();  // kills the child's process group if it still runs, and reaps it
  PtyProcess(const PtyProcess&) = delete;
  PtyProcess& operator=(const PtyProcess&) = delete;

  pid_t pid() const { return pid_; }
  std::int64_t start_ns() const { return start_ns_; }

  // Writes the bytes as typed keys; gives the time stamped just before the write.
  std::int64_t type(std::string_view bytes);

  // Reads until nothing came for quiet_ns (after at least one chunk when wait_first, else from
  // now), or until deadline_ns has passed since the call. The chunks read are appended to out.
  // Gives false on the deadline.
  bool collect(std::vector<Chunk>& out, std::int64_t quiet_ns, std::int64_t deadline_ns,
               bool wait_first);

  // Reads whatever is there without waiting.
  void drain(std::vector<Chunk>& out);

  ProcessUsage usage() const;

  // Waits for the child to end, reading its output meanwhile; false on the deadline.
  bool wait_for_exit(std::vector<Chunk>& out, std::int64_t deadline_ns);
  std::optional<int> exit_status() const { return status_; }

 private:
  bool read_some(std::vector<Chunk>& out);
  void reap(bool block);

  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open so no output is lost when the child closes its side
  std::int64_t start_ns_ = 0;
  std::optional<int> status_;  // raw wait status once reaped
};

}  // namespace bench
