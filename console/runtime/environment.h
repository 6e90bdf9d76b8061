// What the process is told from outside, as a plain value: the environment variables the
// library reads, and the rules that read them. Everything that depends on them (the
// terminal's capabilities, where the terminal database lies, the Esc timeout, the locale's
// character sets for the screen and for typed characters) takes the value as an argument, so
// tests give it as a table and never change the process's environment. The value is read from
// the process once, in tty/ (tty/process_environment.h).
#pragma once

#include <string>

namespace console {

// The environment variables the library reads. An unset variable is the empty string, as an
// empty one is.
struct Environment {
  std::string term{};       // TERM
  std::string colorterm{};  // COLORTERM: "truecolor" or "24bit" promise the exact palette
  std::string tmux{};       // TMUX: set by tmux inside its panes
  std::string lc_all{};     // LC_ALL, LC_CTYPE and LANG, in the order they take effect
  std::string lc_ctype{};
  std::string lang{};
  std::string terminfo{};        // TERMINFO: the user's own terminal database, looked in first
  std::string home{};            // HOME: its .terminfo is looked in next
  std::string terminfo_dirs{};   // TERMINFO_DIRS: more databases, separated by colons
  std::string ssh_connection{};  // SSH_CONNECTION, SSH_CLIENT, SSH_TTY: set in a session over
  std::string ssh_client{};      // ssh (some setups pass on only one of them)
  std::string ssh_tty{};
};

// The character set a locale setting names (LC_ALL, else LC_CTYPE, else LANG).
struct LocaleCharacterSet {
  bool utf8 = false;        // the codeset after the dot is UTF-8 (any case, "utf8" too)
  bool east_asian = false;  // Chinese, Japanese or Korean: ambiguous glyphs may be wide
};
LocaleCharacterSet locale_character_set(const Environment& environment);

// The character set typed characters come in: empty for a UTF-8 locale (as the screen decides
// it); otherwise the codeset of the locale the variables name, as the C library reports it
// for an installed locale, else as the name says after its dot, else the C locale's (ASCII).
// A name iconv knows.
std::string typed_character_set(const Environment& environment);

// True in a session over ssh, where a key's bytes can come in later than locally: any of
// SSH_CONNECTION, SSH_CLIENT and SSH_TTY set.
bool remote_session(const Environment& environment);

}  // namespace console
