/*
 * Answers a command tail that is exactly --help or --version by writing the text straight to the
 * standard output descriptor, and tells the caller whether the request was handled. A failed write
 * still counts as handled, but leaves a message on standard error and sets the exit status to 1.
 */
#include "console/standard_options.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "console/runtime.h"
#include "console/string_store.h"
#include "console/text_file.h"

namespace console {

const char* const program_version = PROGRAM_VERSION;

namespace {

// Writes all of text to standard output; gives 0 or the system's reason.
int write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    // A write of 0 sets no errno, so EIO is given for it.
    if (written <= 0) return written < 0 ? errno : EIO;
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

}  // namespace

bool answer_help_or_version(std::string_view program_name, std::string_view usage) {
  StringDescriptor& tail = command_tail();
  // Copied first, because the tail is released before the comparison.
  const std::string word(text_of(tail));
  release_string(tail);
  std::string answer;
  if (word == "--help") {
    answer = usage;
  } else if (word == "--version") {
    answer.append(program_name).append(" ").append(program_version).append("\n");
  } else {
    return false;
  }
  if (const int reason = write_standard_output(answer); reason != 0) {
    std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                 static_cast<int>(program_name.size()), program_name.data(), std::strerror(reason));
    set_exit_status(1);
  }
  return true;
}

}  // namespace console
