/*
 * Turns key names into the bytes a terminal sends for them, and tracks in a program's output which
 * form it has selected for the cursor keys.
 */
#include "bench/driver/cursor_keys.h"

namespace bench {

std::string key_bytes(const std::string& name, bool application) {
  const char* prefix = application ? "\x1bO" : "\x1b[";
  if (name == "Down") return std::string(prefix) + "B";
  if (name == "Up") return std::string(prefix) + "A";
  if (name == "Home") return std::string(prefix) + "H";
  if (name == "End") return std::string(prefix) + "F";
  if (name == "PgDn") return "\x1b[6~";
  if (name == "PgUp") return "\x1b[5~";
  return name;
}

void CursorKeyMode::follow(const std::string& bytes) {
  // A switch is 5 bytes and may arrive split between two calls, so the kept tail goes in front;
  // the last switch in the text wins.
  const std::string text = tail + bytes;
  const std::size_t set = text.rfind("\x1b[?1h"), reset = text.rfind("\x1b[?1l");
  if (set != std::string::npos && (reset == std::string::npos || set > reset)) application = true;
  if (reset != std::string::npos && (set == std::string::npos || reset > set)) application = false;
  tail = text.size() > 5 ? text.substr(text.size() - 5) : text;
}

}  // namespace bench
