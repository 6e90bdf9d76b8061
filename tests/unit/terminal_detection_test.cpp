// What the terminal can show, decided from real database entries of this machine and the
// environment given as a table.
#include "console/tty/detection.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <optional>
#include <string>

#include "console/tty/quoted_name.h"

namespace {

using console::Environment;
using console::TerminalCapabilities;

// The fields of the capabilities that detection decides.
struct Expected {
  int colours;
  bool direct_colour;
  bool utf8;
  bool narrow_glyphs;
  bool column_address;
  bool erase_characters;
  bool background_colour_erase;
  bool line_drawing;  // enter_acs and exit_acs both set
  std::string enable_acs;
};

struct Case {
  const char* what;
  Environment environment;
  Expected expected;
};

Environment utf8_env(const char* term) {
  return Environment{.term = term, .lang = "C.UTF-8"};
}

// The environments of the cases name no directory of the user's: only the system's database
// is looked in, so no entry of the user's can change the answers.
TEST(terminal_detection, capabilities_by_terminal_type_and_environment) {
  using E = Environment;
  const Case cases[] = {
      {"xterm: 8 colours, bce, ECH, the line-drawing set",
       utf8_env("xterm"),
       {8, false, true, true, true, true, true, true, ""}},
      {"xterm-256color",
       utf8_env("xterm-256color"),
       {256, false, true, true, true, true, true, true, ""}},
      {"direct colour promised by COLORTERM",
       E{.term = "xterm-256color", .colorterm = "truecolor", .lang = "C.UTF-8"},
       {256, true, true, true, true, true, true, true, ""}},
      {"COLORTERM=24bit says the same",
       E{.term = "xterm-256color", .colorterm = "24bit", .lang = "C.UTF-8"},
       {256, true, true, true, true, true, true, true, ""}},
      {"another COLORTERM value promises nothing",
       E{.term = "xterm-256color", .colorterm = "yes", .lang = "C.UTF-8"},
       {256, false, true, true, true, true, true, true, ""}},
      {"tmux's own type: bce and ECH whatever the entry says",
       utf8_env("tmux-256color"),
       {256, false, true, true, true, true, true, true, "\x1b(B\x1b)0"}},
      {"screen outside tmux: no bce, no ECH",
       utf8_env("screen"),
       {8, false, true, true, true, false, false, true, "\x1b(B\x1b)0"}},
      {"screen's type inside tmux",
       E{.term = "screen", .tmux = "/tmp/tmux-0/default,1,0", .lang = "C.UTF-8"},
       {8, false, true, true, true, true, true, true, "\x1b(B\x1b)0"}},
      {"the Linux console: never direct colour",
       E{.term = "linux", .colorterm = "truecolor", .lang = "C.UTF-8"},
       {8, false, true, true, true, true, true, true, "\x1b)0"}},
      {"vt100: no colours (monochrome), no column address",
       utf8_env("vt100"),
       {0, false, true, true, false, false, false, true, "\x1b(B\x1b)0"}},
      {"dumb: nothing at all",
       utf8_env("dumb"),
       {0, false, true, true, false, false, false, false, ""}},
      {"a type without an entry: plain ANSI colours, no ECH",
       utf8_env("no-such-terminal"),
       {8, false, true, true, true, false, false, false, ""}},
      {"no TERM at all", utf8_env(""), {8, false, true, true, true, false, false, false, ""}},
      {"the C locale: no UTF-8",
       E{.term = "xterm", .lang = "C"},
       {8, false, false, false, true, true, true, true, ""}},
      {"no locale variable at all",
       E{.term = "xterm"},
       {8, false, false, false, true, true, true, true, ""}},
      {"LC_ALL=C overrides a UTF-8 LANG",
       E{.term = "xterm", .lc_all = "C", .lang = "C.UTF-8"},
       {8, false, false, false, true, true, true, true, ""}},
      {"LC_CTYPE overrides LANG",
       E{.term = "xterm", .lc_ctype = "de_DE.ISO-8859-1", .lang = "C.UTF-8"},
       {8, false, false, false, true, true, true, true, ""}},
      {"a UTF-8 LC_CTYPE over a C LANG",
       E{.term = "xterm", .lc_ctype = "en_GB.utf8", .lang = "C"},
       {8, false, true, true, true, true, true, true, ""}},
      {"a codeset with a modifier",
       E{.term = "xterm", .lang = "de_DE.UTF-8@euro"},
       {8, false, true, true, true, true, true, true, ""}},
      {"a Japanese UTF-8 locale: glyphs may be drawn wide",
       E{.term = "xterm", .lang = "ja_JP.UTF-8"},
       {8, false, true, false, true, true, true, true, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::optional<console::TerminfoEntry> entry =
        console::load_terminfo(c.environment.term, c.environment);
    const TerminalCapabilities caps =
        console::detect_capabilities(entry ? &*entry : nullptr, c.environment);
    const Expected& e = c.expected;
    EXPECT_EQ(caps.colours, e.colours);
    EXPECT_EQ(caps.direct_colour, e.direct_colour);
    EXPECT_EQ(caps.utf8, e.utf8);
    EXPECT_EQ(caps.narrow_glyphs, e.narrow_glyphs);
    EXPECT_EQ(caps.column_address, e.column_address);
    EXPECT_EQ(caps.erase_characters, e.erase_characters);
    EXPECT_EQ(caps.background_colour_erase, e.background_colour_erase);
    EXPECT_EQ(!caps.enter_acs.empty() && !caps.exit_acs.empty(), e.line_drawing);
    EXPECT_EQ(caps.enable_acs, e.enable_acs);
    EXPECT_EQ(caps.rows, 25);
    EXPECT_EQ(caps.columns, 80);
  }
}

// Typed characters are read in the character set of the locale that decides: none for UTF-8
// (the decoder's own), else the locale's codeset as the C library or the name gives it.
TEST(terminal_detection, typed_characters_come_in_the_locales_character_set) {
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
TEST(terminal_detection, a_locale_without_a_codeset_in_its_name_has_the_one_it_was_made_with) {
  const locale_t locale = newlocale(LC_CTYPE_MASK, "en_US", static_cast<locale_t>(nullptr));
  ASSERT_NE(locale, static_cast<locale_t>(nullptr))
      << "the locale en_US is not on this machine: run scripts/install-deps.sh test as root, "
         "or make it with: localedef -i en_US -f ISO-8859-1 en_US";
  freelocale(locale);
  EXPECT_EQ(console::typed_character_set(Environment{.lang = "en_US"}), "ISO-8859-1");
}

// A generic or printing type says nothing about a screen: it is taken as unknown.
TEST(terminal_detection, generic_and_printing_types_count_as_unknown) {
  for (const char* term : {"unknown", "lpr"}) {
    SCOPED_TRACE(term);
    const std::optional<console::TerminfoEntry> entry =
        console::load_terminfo(term, utf8_env(term));
    ASSERT_TRUE(entry) << "not in this machine's database";
    const TerminalCapabilities caps = console::detect_capabilities(&*entry, utf8_env(term));
    EXPECT_EQ(caps.colours, 8);
    EXPECT_FALSE(caps.erase_characters);
    EXPECT_TRUE(caps.enter_acs.empty());
  }
}

// The locale variables take effect as in the C library: LC_ALL, else LC_CTYPE, else LANG, an
// empty one counting as unset. The one that decides says both whether the screen is served in
// UTF-8 and whether a name's UTF-8 stays as it is in a message.
TEST(terminal_detection, locale_variables_decide_in_the_order_lc_all_lc_ctype_lang) {
  constexpr const char* unset = nullptr;
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    bool utf8;
  } rows[] = {
      {"C", "C.UTF-8", "C.UTF-8", false},
      {"C.UTF-8", "C", "C", true},
      {"C", unset, "C.UTF-8", false},
      {"C.UTF-8", unset, "C", true},
      {"C", "C.UTF-8", unset, false},
      {"", "C", "C.UTF-8", false},
      {"", "C.UTF-8", "C", true},
      {unset, "C", "C.UTF-8", false},
      {unset, "en_GB.utf8", "C", true},
      {"", "", "C.UTF-8", true},
      {unset, "", "C", false},
      {unset, unset, "de_DE.UTF-8@euro", true},
      {"C.UTF-8", "", "", true},
      {"", "", "", false},
      {unset, unset, unset, false},
  };
  const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
  const std::string name = "caf\xc3\xa9.txt";
  ASSERT_NE(console::quoted_name(name, true), console::quoted_name(name, false));
  const std::optional<console::TerminfoEntry> entry =
      console::load_terminfo("xterm", Environment{});
  for (const auto& row : rows) {
    const char* const values[] = {row.lc_all, row.lc_ctype, row.lang};
    std::string trace;
    for (int i = 0; i < 3; ++i) {
      trace +=
          std::string(names[i]) + (values[i] ? "=\"" + std::string(values[i]) + "\" " : " unset ");
    }
    SCOPED_TRACE(trace);
    // An unset variable comes in as the empty string, as an empty one does.
    const Environment environment{.term = "xterm",
                                  .lc_all = row.lc_all ? row.lc_all : "",
                                  .lc_ctype = row.lc_ctype ? row.lc_ctype : "",
                                  .lang = row.lang ? row.lang : ""};
    const TerminalCapabilities caps =
        console::detect_capabilities(entry ? &*entry : nullptr, environment);
    EXPECT_EQ(caps.utf8, row.utf8);
    EXPECT_EQ(console::quoted_name(name, environment), console::quoted_name(name, row.utf8));
  }
}

}  // namespace
