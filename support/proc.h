// What the system tells of a running process, from /proc: its state, its processor time, its
// memory and its children. Every reading of a process that has gone gives the "none" value.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace support {

// From /proc/PID/stat.
struct ProcessStat {
  char state = 0;              // R, S, T, Z ...
  std::int64_t cpu_ticks = 0;  // utime + stime, in clock ticks
};
std::optional<ProcessStat> read_process_stat(pid_t pid);

// A field of /proc/PID/status as its number (memory in kB), or -1: "VmRSS", "VmHWM", ...
std::int64_t process_status_field(pid_t pid, std::string_view name);

// What a process has used so far.
struct ProcessUsage {
  std::int64_t cpu_ticks = 0;         // utime + stime (clock ticks)
  std::int64_t cpu_ns = 0;            // the main thread's run time (schedstat), nanoseconds
  std::int64_t context_switches = 0;  // voluntary + nonvoluntary
  std::int64_t peak_resident_kb = 0;  // VmHWM
  bool valid = false;                 // false when the process has gone
};
ProcessUsage usage_of(pid_t pid);

// The first child of a process (from /proc/PID/task/PID/children), or -1 while it has none.
pid_t first_child(pid_t pid);

}  // namespace support
