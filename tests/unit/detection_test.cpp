// What the terminal can show, decided from real database entries of this machine and the
// environment given as a table.
#include "console/tty/detection.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "console/tty/quoted_name.h"

namespace {

using console::Environment;
using console::TerminalCapabilities;

// The fields of the capabilities that detection decides.
struct Expected {
  // 0 stands for a monochrome terminal, as vt100 and dumb are expected to be; a type without an
  // entry is still given 8.
  int colours;
  bool direct_colour;
  bool utf8;
  // Expected false in each case without UTF-8, and also for the Japanese locale although that one
  // has UTF-8.
  bool narrow_glyphs;
  bool column_address;
  bool erase_characters;
  bool background_colour_erase;
  bool line_drawing;  // enter_acs and exit_acs both set
  // The exact string the terminal needs before its line-drawing set can be used, or empty where
  // the entry has none. In the literals below the hex escape ends at the bracket, since that is no
  // hex digit.
  std::string enable_acs;
};

struct Case {
  const char* what;
  Environment environment;
  Expected expected;
};

// Sets a UTF-8 locale and the terminal type and leaves the other variables at their defaults, so
// that a case built on it differs from the rest by its type alone.
Environment utf8_env(const char* term) {
  return Environment{.term = term, .lang = "C.UTF-8"};
}

// The environments of the cases name no directory of the user's: only the system's database
// is looked in, so no entry of the user's can change the answers.
TEST(detection, capabilities_by_terminal_type_and_environment) {
  using E = Environment;
  // The values stand in the order of Expected's fields, and neighbouring cases mostly differ in
  // one input. The type "screen", for instance, expects neither ECH nor bce, and the same type
  // with a tmux variable expects both. COLORTERM turns direct colour on for xterm-256color but not
  // for linux.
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
    // The result is empty when the database has no entry for the type. Detection is then given a
    // null pointer and must fall back to plain ANSI colours, as the "no-such-terminal" case
    // expects.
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
    // Both strings must be there: a terminal that could enter the line-drawing set but not leave
    // it counts as having none.
    EXPECT_EQ(!caps.enter_acs.empty() && !caps.exit_acs.empty(), e.line_drawing);
    EXPECT_EQ(caps.enable_acs, e.enable_acs);
    // The size is the same 25 by 80 in each case, so it is checked here and not kept in the table.
    EXPECT_EQ(caps.rows, 25);
    EXPECT_EQ(caps.columns, 80);
  }
}

// A generic or printing type says nothing about a screen: it is taken as unknown.
TEST(detection, generic_and_printing_types_count_as_unknown) {
  for (const char* term : {"unknown", "lpr"}) {
    SCOPED_TRACE(term);
    const std::optional<console::TerminfoEntry> entry =
        console::load_terminfo(term, utf8_env(term));
    // This must stop the test and not just be noted. A missing entry gives the same answers, 8
    // colours and neither ECH nor line drawing, so the checks below would pass without a generic
    // entry having been looked at.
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
TEST(detection, locale_variables_decide_in_the_order_lc_all_lc_ctype_lang) {
  // Kept apart from "" only for the table and the trace; both reach the detection as an empty
  // string.
  constexpr const char* unset = nullptr;
  // Where a deciding variable and one that ranks below it are both set, they mostly disagree, so a
  // wrong order shows up in the result. With LC_ALL empty, LC_CTYPE "C" and LANG "C.UTF-8", for
  // example, LC_CTYPE decides and the answer is false.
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
  // The two escaped bytes are é in UTF-8.
  const std::string name = "caf\xc3\xa9.txt";
  // Guards the comparison at the end of the loop: if both spellings were equal, that check would
  // pass whichever variable had decided.
  ASSERT_NE(console::quoted_name(name, true), console::quoted_name(name, false));
  // One entry serves all rows, since only the locale variables change. Should it be missing, the
  // null pointer passed below does no harm here, because the UTF-8 answer comes from the
  // environment.
  const std::optional<console::TerminfoEntry> entry =
      console::load_terminfo("xterm", Environment{});
  for (const auto& row : rows) {
    // Same order as names, so that index i pairs a variable with its value in the trace.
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
    // The overload that takes the environment must work out the same UTF-8 answer by itself as the
    // one that is told it outright. This ties the messages to the rule that the screen follows.
    EXPECT_EQ(console::quoted_name(name, environment), console::quoted_name(name, row.utf8));
  }
}

}  // namespace
