// The one policy for the environment of a program the tests, the benchmarks and the tools
// start: it sees the terminal the caller names and nothing of the terminal this process runs
// on. Either the caller's environment less every variable that changes how a program sees its
// terminal (TERM, LANG, LC_*, COLORTERM, LINES, COLUMNS, TMUX, SSH_*, NO_COLOR, ...), or, for
// a measurement that no setting of the user may move, a clean one: a fixed PATH and a home
// of its own. Then TERM, LANG and LC_ALL, then the variables set (a later one for the same
// name wins), less those unset.
#pragma once

#include <string>
#include <vector>

namespace support {

struct ChildEnvironment {
  std::string clean_home;  // empty: inherit; else HOME of the clean environment
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";  // LANG and LC_ALL; empty leaves them out
  std::vector<std::string> set;    // "NAME=value"
  std::vector<std::string> unset;  // names
};

// The whole environment, "NAME=value" each, in that order.
std::vector<std::string> child_environment(const ChildEnvironment& policy);

}  // namespace support
