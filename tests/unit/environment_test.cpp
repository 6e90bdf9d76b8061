// The rules that read the environment value: the character set typed characters come in, by
// the locale variables given as a table.
#include "console/runtime/environment.h"

#include <gtest/gtest.h>
#include <locale.h>

namespace {

using console::Environment;

// Typed characters are read in the character set of the locale that decides: none for UTF-8
// (the decoder's own), else the locale's codeset as the C library or the name gives it.
TEST(environment, typed_characters_come_in_the_locales_character_set) {
  using E = Environment;
  const struct {
    const char* what;
    Environment environment;
    const char* charset;
  } cases[] = {
      {"a UTF-8 locale", E{.lc_all = "C.UTF-8"}, ""},
      {"UTF-8 spelled otherwise", E{.lang = "en_GB.utf8"}, ""},
      {"ISO-8859-1 named", E{.lc_all = "en_US.ISO-8859-1"}, "ISO-8859-1"},
      {"LC_ALL before LANG", E{.lc_all = "C", .lang = "en_US.ISO-8859-1"}, "ANSI_X3.4-1968"},
      {"LC_CTYPE before LANG", E{.lc_ctype = "en_US.ISO-8859-1", .lang = "C.UTF-8"}, "ISO-8859-1"},
      {"a locale no system has: the codeset of its name", E{.lc_ctype = "xx_YY.KOI8-R"}, "KOI8-R"},
      {"no locale variable: the C locale's", E{}, "ANSI_X3.4-1968"},
      {"POSIX", E{.lang = "POSIX"}, "ANSI_X3.4-1968"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::typed_character_set(c.environment), c.charset) << c.what;
  }
}

// A locale name without a codeset has the one it was made with. en_US is made in ISO-8859-1
// by scripts/install-deps.sh test, as Debian's own list of locales has it.
TEST(environment, a_locale_without_a_codeset_in_its_name_has_the_one_it_was_made_with) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "en_US", static_cast<locale_t>(nullptr));
  ASSERT_NE(locale, static_cast<locale_t>(nullptr))
      << "the locale en_US is not on this machine: run scripts/install-deps.sh test as root, "
         "or make it with: localedef -i en_US -f ISO-8859-1 en_US";
  freelocale(locale);
  EXPECT_EQ(console::typed_character_set(Environment{.lang = "en_US"}), "ISO-8859-1");
}

}  // namespace
