/*
 * Chooses the bytes for a named key, and tracks in a program's output the mode that decides
 * between the two forms.
 */
#include "bench/paging/cursor_keys.h"

#include "support/keys.h"

namespace bench {

std::string key_bytes(const std::string& name, bool application) {
  if (name == "Down") return std::string(application ? support::key::down_ss3 : support::key::down);
  if (name == "Up") return std::string(application ? support::key::up_ss3 : support::key::up);
  if (name == "Home") return std::string(application ? support::key::home_ss3 : support::key::home);
  if (name == "End") return std::string(application ? support::key::end_ss3 : support::key::end);
  if (name == "PgDn") return std::string(support::key::page_down);
  if (name == "PgUp") return std::string(support::key::page_up);
  return name;
}

void CursorKeyMode::follow(const std::string& bytes) {
  const std::string text = tail + bytes;
  const std::size_t set = text.rfind("\x1b[?1h"), reset = text.rfind("\x1b[?1l");
  // When one read both sets and resets the mode, the later sequence wins; with neither, the mode
  // stays.
  if (set != std::string::npos && (reset == std::string::npos || set > reset)) application = true;
  if (reset != std::string::npos && (set == std::string::npos || reset > set)) application = false;
  // Each sequence is 5 bytes, so one cut as ESC [ ? and 1 h is whole again in the next call.
  tail = text.size() > 5 ? text.substr(text.size() - 5) : text;
}

}  // namespace bench
