#include "console/runtime/environment.h"

#include <langinfo.h>
#include <locale.h>

#include <string_view>

#include "console/runtime/ascii.h"

namespace console {
namespace {

// True for a codeset name that means UTF-8: "UTF-8", "utf8", "Utf-8", ...
bool is_utf8_codeset(std::string_view codeset) {
  std::string folded;
  for (const char c : codeset) {
    if (c == '-' || c == '_') continue;
    folded += ascii_lower(c);
  }
  return folded == "utf8";
}

// The locale name that decides the character set: the first of LC_ALL, LC_CTYPE and LANG that
// is set and not empty, as for the C library.
std::string_view locale_name(const Environment& environment) {
  std::string_view name = environment.lc_all;
  if (name.empty()) name = environment.lc_ctype;
  if (name.empty()) name = environment.lang;
  return name;
}

// The codeset a locale name gives after its dot: language[_territory][.codeset][@modifier].
std::string_view codeset_of(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return {};
  const std::string_view codeset = name.substr(dot + 1);
  return codeset.substr(0, codeset.find('@'));
}

}  // namespace

LocaleCharacterSet locale_character_set(const Environment& environment) {
  const std::string_view name = locale_name(environment);
  LocaleCharacterSet set;
  set.utf8 = is_utf8_codeset(codeset_of(name));
  set.east_asian = name.starts_with("ja") || name.starts_with("ko") || name.starts_with("zh");
  return set;
}

std::string typed_character_set(const Environment& environment) {
  if (locale_character_set(environment).utf8) return {};
  const std::string name(locale_name(environment));
  std::string codeset;
  if (const locale_t locale = ::newlocale(LC_CTYPE_MASK, name.empty() ? "C" : name.c_str(),
                                          static_cast<locale_t>(nullptr));
      locale != static_cast<locale_t>(nullptr)) {
    codeset = ::nl_langinfo_l(CODESET, locale);
    ::freelocale(locale);
  }
  if (codeset.empty()) codeset = codeset_of(name);
  if (codeset.empty()) codeset = "ANSI_X3.4-1968";  // the C locale's: ASCII
  return is_utf8_codeset(codeset) ? std::string() : codeset;
}

bool remote_session(const Environment& environment) {
  // ssh sets all three in a session; some setups pass on only one of them.
  return !environment.ssh_connection.empty() || !environment.ssh_client.empty() ||
         !environment.ssh_tty.empty();
}

}  // namespace console
