/*
 * Keeps the arguments as one joined text, which each command_tail call copies, trimmed at the
 * front, into a new temporary.
 */
#include "console/runtime/command_line.h"

#include <string>
#include <string_view>

#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"

namespace console {
namespace {

struct CommandLineState {
  std::string arguments;  // argv[1..] joined by single blanks
};
CommandLineState state;

[[maybe_unused]] const bool registered = on_start_program([] { state = CommandLineState{}; });

}  // namespace

void set_command_line(int argc, const char* const* argv) {
  state.arguments.clear();
  for (int i = 1; i < argc && argv != nullptr; ++i) {
    // The blank depends on position alone, so an empty argument still leaves its own: "a", "", "b"
    // becomes "a", two blanks, "b".
    if (i > 1) state.arguments += ' ';
    if (argv[i] != nullptr) state.arguments += argv[i];
  }
}

StringDescriptor& command_tail() {
  std::string_view tail = state.arguments;
  const std::size_t first = tail.find_first_not_of(" \t");
  tail.remove_prefix(first == std::string_view::npos ? tail.size() : first);
  return make_string(tail);
}

}  // namespace console
