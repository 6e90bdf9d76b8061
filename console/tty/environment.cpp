/*
 * Copies the environment variables that describe the terminal, its locale and the session into an
 * Environment, and derives from such a copy the locale's character set and whether the session is
 * remote. Both derivations look only at the Environment passed in, so the same values give the
 * same answer whatever the process's own variables hold.
 */
#include "console/tty/environment.h"

#include <cstdlib>
#include <string_view>

namespace console {
namespace {

std::string environment_value(const char* name) {
  const char* value = std::getenv(name);
  // An unset variable and one set to nothing both come out empty; a std::string must not be built
  // from null.
  return value != nullptr ? value : "";
}

bool starts_with(std::string_view text, std::string_view prefix) {
  // substr stops at the end of text, so a text shorter than prefix compares unequal.
  return text.substr(0, prefix.size()) == prefix;
}

// True for a codeset name that means UTF-8: "UTF-8", "utf8", "Utf-8", ...
bool is_utf8_codeset(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return folded == "utf8";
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
  return environment;
}

const Environment& process_environment() {
  static const Environment environment = read_environment();
  return environment;
}

LocaleCharacterSet locale_character_set(const Environment& environment) {
  // The first variable that is set and not empty decides, as for the C library.
  std::string_view name = environment.lc_all;
  if (name.empty()) name = environment.lc_ctype;
  if (name.empty()) name = environment.lang;
  // language[_territory][.codeset][@modifier]
  std::string_view codeset;
  // A name without a dot, such as C, leaves codeset empty, which does not count as UTF-8.
  if (const std::size_t dot = name.find('.'); dot != std::string_view::npos) {
    codeset = name.substr(dot + 1);
    // Without a modifier find gives npos and the rest is kept; de_DE.UTF-8@euro leaves UTF-8.
    codeset = codeset.substr(0, codeset.find('@'));
  }
  LocaleCharacterSet set;
  set.utf8 = is_utf8_codeset(codeset);
  set.east_asian = starts_with(name, "ja") || starts_with(name, "ko") || starts_with(name, "zh");
  return set;
}

bool remote_session(const Environment& environment) {
  return !environment.ssh_connection.empty();
}

}  // namespace console
