/*
 * Matches the whole argument text against two words and writes the answer in one call; a refused
 * write becomes a message and exit status 1.
 */
#include "console/program/standard_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"
#include "console/tty/device.h"

namespace console {

const char* const program_version = PROGRAM_VERSION;

bool answer_help_or_version(std::string_view program_name, std::string_view usage,
                            std::string_view version) {
  StringDescriptor& tail = command_tail();
  // The text is copied out so the temporary can be released here, ahead of every return. Further
  // arguments stay in it, so "--help x" matches neither word.
  const std::string word(text_of(tail));
  release_string(tail);
  std::string answer;
  if (word == "--help") {
    answer = usage;
  } else if (word == "--version") {
    answer.append(program_name).append(" ").append(version).append("\n");
  } else {
    return false;
  }
  if (!write_all(STDOUT_FILENO, answer.data(), answer.size())) {
    std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                 static_cast<int>(program_name.size()), program_name.data(),
                 system_reason(errno).c_str());
    set_exit_status(1);
  }
  // True even after a failed write, since the request was recognised.
  return true;
}

}  // namespace console
