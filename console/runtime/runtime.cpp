#include "console/runtime/runtime.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace console {
namespace {

struct RuntimeState {
  std::int16_t last_error = 0;   // first code recorded since the last clear; 0 = none
  std::uint8_t exit_status = 0;  // what end_program ends the process with
};
RuntimeState state;

// The modules' reset functions, in the order they registered. A function-local static, so
// registration from other files' static initializers finds it constructed.
struct ResetHooks {
  std::array<void (*)(), 16> hooks{};
  std::size_t count = 0;
};
ResetHooks& reset_hooks() {
  static ResetHooks hooks;
  return hooks;
}

// Puts /dev/null on each closed standard descriptor, lowest first, so that nothing opened
// later takes the place of standard input, output or error: the viewed file would otherwise
// become standard output and receive the banner, or the terminal standard error. It is opened
// for reading only, so a write to standard output or error still fails as on the closed
// descriptor (EBADF): text that had nowhere to go is refused, not taken and thrown away.
void fill_closed_standard_descriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int opened = ::open("/dev/null", O_RDONLY);
    if (opened < 0 || opened == fd) continue;  // the lowest free descriptor is fd itself
    ::dup2(opened, fd);
    ::close(opened);
  }
}

}  // namespace

const char* error_name(std::int16_t code) {
  switch (code) {
    case error_none:
      return "no error";
    case error_display:
      return "display cannot take the mode";
    case error_file_not_found:
      return "file not found";
    case error_path_not_found:
      return "path not found";
    case error_too_many_open_files:
      return "too many open files";
    case error_access_denied:
      return "access denied";
    case error_bad_file_number:
      return "bad file number";
    case error_out_of_string_space:
      return "out of string space";
    case error_file_already_open:
      return "file already open";
    case error_disk_full:
      return "disk full";
    case error_input_past_end:
      return "input past end of file";
    default:
      break;
  }
  static thread_local char text[24];
  std::snprintf(text, sizeof text, "error %d", code);
  return text;
}

std::string system_reason(int code) {
  std::string reason = std::strerror(code);
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return reason;
}

bool on_start_program(void (*reset)()) {
  ResetHooks& registry = reset_hooks();
  if (registry.count == registry.hooks.size()) std::abort();  // a fixed, known set of modules
  registry.hooks[registry.count++] = reset;
  return true;
}

void start_program() {
  fill_closed_standard_descriptors();
  state = RuntimeState{};
  const ResetHooks& registry = reset_hooks();
  for (std::size_t i = 0; i < registry.count; ++i) registry.hooks[i]();
}

void end_program() {
  std::fflush(stdout);
  std::exit(state.exit_status);
}

void set_exit_status(std::uint8_t status) {
  state.exit_status = status;
}
std::uint8_t exit_status() {
  return state.exit_status;
}

void raise_error(std::int16_t code) {
  if (state.last_error == 0) state.last_error = code;
}

std::int16_t last_error() {
  return state.last_error;
}

void clear_error() {
  state.last_error = 0;
}

}  // namespace console
