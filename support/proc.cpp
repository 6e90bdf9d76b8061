#include "support/proc.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include "support/file_text.h"

namespace support {
namespace {

std::string proc_path(pid_t pid, const char* file) {
  return "/proc/" + std::to_string(pid) + "/" + file;
}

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

}  // namespace support
