// Decides what the terminal can show from its database entry and the process environment.
// Pure: tty.cpp gathers the inputs once, tests give them as tables.
#pragma once

#include <string>

#include "console/output/capabilities.h"
#include "console/tty/terminfo.h"

namespace console {

// The environment variables that say which terminal this is and what it is set up for.
// An unset variable is the empty string, as an empty one is.
struct TerminalEnvironment {
  std::string term{};       // TERM
  std::string colorterm{};  // COLORTERM: "truecolor" or "24bit" promise the exact palette
  std::string tmux{};       // TMUX: set by tmux inside its panes
  std::string lc_all{};     // LC_ALL, LC_CTYPE and LANG, in the order they take effect
  std::string lc_ctype{};
  std::string lang{};
};

// Reads the variables of TerminalEnvironment with getenv.
TerminalEnvironment read_terminal_environment();

// The character set a locale setting names (LC_ALL, else LC_CTYPE, else LANG).
struct LocaleCharacterSet {
  bool utf8 = false;        // the codeset after the dot is UTF-8 (any case, "utf8" too)
  bool east_asian = false;  // Chinese, Japanese or Korean: ambiguous glyphs may be wide
};
LocaleCharacterSet locale_character_set(const TerminalEnvironment& environment);

// The character set typed characters come in: empty for a UTF-8 locale (as the screen decides
// it); otherwise the codeset of the locale the variables name, as the C library reports it
// for an installed locale, else as the name says after its dot, else the C locale's (ASCII).
// A name iconv knows.
std::string typed_character_set(const TerminalEnvironment& environment);

// The capabilities for a terminal with this database entry (nothing: no entry for TERM) in
// this environment, at the default size of 25 x 80. A generic or printing type counts as
// unknown; an unknown terminal gets plain ANSI colours and cursor moves only.
TerminalCapabilities detect_capabilities(const TerminfoEntry* entry,
                                         const TerminalEnvironment& environment);

}  // namespace console
