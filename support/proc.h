// What the system tells of a running process, from /proc: its state, its processor time, its
// memory, its pending signals and its children, and waits for them to change. Every reading
// of a process that has gone gives the "none" value.
#pragma once

#include <sys/types.h>

#include <chrono>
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

// The state letter of a process (R, S, T, Z ...), or 0 when it has gone.
char process_state(pid_t pid);

// True while a signal sent to the process waits to be taken (ShdPnd of /proc/PID/status).
bool signal_pending(pid_t pid, int signal);

// Each waits, looking every few milliseconds, and gives false after the deadline: for the
// process to be in the state; for it to have taken the signal and then sleep or have ended;
// for its first child, which it gives (or -1).
bool wait_for_state(pid_t pid, char state, std::chrono::milliseconds deadline);
bool wait_until_taken(pid_t pid, int signal, std::chrono::milliseconds deadline);
pid_t wait_for_first_child(pid_t pid, std::chrono::milliseconds deadline);

}  // namespace support
