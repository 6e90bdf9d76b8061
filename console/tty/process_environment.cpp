/*
 * Copies the process's environment variables into an Environment, an unset one as an empty string,
 * and keeps one such copy for its callers to share.
 */
#include "console/tty/process_environment.h"

#include <cstdlib>
#include <string>

namespace console {
namespace {

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  // The text is copied out because a later setenv may change what getenv's pointer refers to.
  return value != nullptr ? value : "";
}

}  // namespace

Environment read_environment() {
  Environment environment;
  environment.term = environment_value("TERM");
  environment.colorterm = environment_value("COLORTERM");
  environment.tmux = environment_value("TMUX");
  environment.lc_all = environment_value("LC_ALL");
  environment.lc_ctype = environment_value("LC_CTYPE");
  environment.lang = environment_value("LANG");
  environment.terminfo = environment_value("TERMINFO");
  environment.home = environment_value("HOME");
  environment.terminfo_dirs = environment_value("TERMINFO_DIRS");
  environment.ssh_connection = environment_value("SSH_CONNECTION");
  environment.ssh_client = environment_value("SSH_CLIENT");
  environment.ssh_tty = environment_value("SSH_TTY");
  return environment;
}

const Environment& process_environment() {
  // Initialised once, even when several threads make the first call together; a later setenv does
  // not show here.
  static const Environment environment = read_environment();
  return environment;
}

}  // namespace console
