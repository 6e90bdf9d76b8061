/*
 * Parses the text files under /proc for one process and polls them until a condition holds.
 * Nothing is kept between calls: each reading opens its files anew, so two readings may see
 * different moments. A file that cannot be read arrives as empty text, which the parsers turn into
 * their "none" value. The waits share one polling loop over these readings.
 */
#include "support/proc.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "support/clock.h"
#include "support/file_text.h"

namespace support {
namespace {

std::string proc_path(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

// The newline in the key ties the match to the start of a line, so "voluntary_ctxt_switches" does
// not match inside "nonvoluntary_ctxt_switches". The + 2 skips that newline and the colon, and
// strtoll skips the blanks and stops at the unit.
std::int64_t field_of(const std::string& status, std::string_view name) {
  std::string key = "\n";
  key += name;
  key += ':';
  const std::size_t at = status.find(key);
  if (at == std::string::npos) return -1;
  return std::strtoll(status.c_str() + at + name.size() + 2, nullptr, 10);
}

}  // namespace

std::optional<ProcessStat> read_process_stat(pid_t pid) {
  const std::string stat = file_text(proc_path(pid, "stat"));
  // The command in parentheses may hold blanks; the fields count on after its last ')'.
  const std::size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size()) return std::nullopt;
  ProcessStat result;
  // The state follows the parenthesis and one blank: "42 (a) b) S 1" gives 'S'.
  result.state = stat[paren + 2];
  // State is field 3, utime 14 and stime 15.
  std::istringstream fields(stat.substr(paren + 2));
  std::string field;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14 || number == 15) result.cpu_ticks += std::strtoll(field.c_str(), nullptr, 10);
  }
  return result;
}

std::int64_t process_status_field(pid_t pid, std::string_view name) {
  return field_of(file_text(proc_path(pid, "status")), name);
}

ProcessUsage usage_of(pid_t pid) {
  ProcessUsage usage;
  const std::optional<ProcessStat> stat = read_process_stat(pid);
  const std::string status = file_text(proc_path(pid, "status"));
  const std::string schedstat = file_text(proc_path(pid, "schedstat"));
  // The process may end between the readings; a missing stat or status leaves valid false.
  if (!stat || status.empty()) return usage;
  usage.cpu_ticks = stat->cpu_ticks;
  usage.cpu_ns = std::strtoll(schedstat.c_str(), nullptr, 10);
  usage.context_switches =
      field_of(status, "voluntary_ctxt_switches") + field_of(status, "nonvoluntary_ctxt_switches");
  usage.peak_resident_kb = field_of(status, "VmHWM");
  usage.valid = true;
  return usage;
}

pid_t first_child(pid_t pid) {
  std::ifstream children("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) +
                         "/children");
  pid_t child = 0;
  if (children >> child && child > 0) return child;
  return -1;
}

char process_state(pid_t pid) {
  const std::optional<ProcessStat> stat = read_process_stat(pid);
  return stat ? stat->state : '\0';
}

bool signal_pending(pid_t pid, int signal) {
  const std::string status = file_text(proc_path(pid, "status"));
  const std::size_t at = status.find("\nShdPnd:");
  if (at == std::string::npos) return false;
  // The mask is hexadecimal with signal n at bit n - 1: for signal 2, a mask of 2 shifted right by
  // 1 gives 1. The 8 is the length of the key searched for.
  const unsigned long long pending = std::strtoull(status.c_str() + at + 8, nullptr, 16);
  return ((pending >> (signal - 1)) & 1) != 0;
}

namespace {

// Looks every period until the condition holds (true) or the deadline has passed (false).
template <typename Condition>
bool wait_until(Condition condition, std::chrono::milliseconds deadline,
                std::chrono::milliseconds period) {
  const auto end = Clock::now() + deadline;
  // The condition is not looked at again once the deadline has passed, and a deadline of zero
  // never looks.
  while (Clock::now() < end) {
    if (condition()) return true;
    std::this_thread::sleep_for(period);
  }
  return false;
}

}  // namespace

bool wait_for_state(pid_t pid, char state, std::chrono::milliseconds deadline) {
  return wait_until([&] { return process_state(pid) == state; }, deadline,
                    std::chrono::milliseconds{2});
}

bool wait_until_taken(pid_t pid, int signal, std::chrono::milliseconds deadline) {
  return wait_until(
      [&] {
        const char state = process_state(pid);
        // No longer pending is not enough, as the handler may still be running, hence the wait for
        // sleep. 'Z' and '\0' count because the signal may have ended the process.
        return !signal_pending(pid, signal) && (state == 'S' || state == 'Z' || state == '\0');
      },
      deadline, std::chrono::milliseconds{1});
}

pid_t wait_for_first_child(pid_t pid, std::chrono::milliseconds deadline) {
  pid_t child = -1;
  // Each miss stores -1 in child, so that is what remains after the deadline.
  wait_until([&] { return (child = first_child(pid)) > 0; }, deadline,
             std::chrono::milliseconds{5});
  return child;
}

}  // namespace support
