// The paging keys as an xterm sends them, in normal or application cursor-key mode, and the
// mode a program has set, followed in its output.
#pragma once

#include <string>

namespace bench {

// The bytes of the key named Down, Up, PgDn, PgUp, End or Home; any other name is sent as it
// stands. In application mode the cursor keys are SS3 sequences (ESC O B), else CSI (ESC [ B).
std::string key_bytes(const std::string& name, bool application);

// Follows DECCKM (ESC [ ? 1 h / l) in a program's output, across reads.
struct CursorKeyMode {
  bool application = false;
  std::string tail;  // the last bytes seen, so a sequence cut between two reads is found
  void follow(const std::string& bytes);
};

}  // namespace bench
