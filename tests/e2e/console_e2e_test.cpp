// The console library on a real pseudo-terminal: what screen_probe draws through the public
// operations must appear cell for cell in a terminal emulator, keys typed as terminals send
// them must arrive as PC key codes, and the terminal must be given back as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "console/screen/cp437.h"
#include "support/file_text.h"
#include "support/harness.h"
#include "support/temp_directory.h"
#include "support/utf8.h"
#include "tests/e2e/expect_exit.h"

namespace {

using std::chrono::milliseconds;

// The mode is the single argument passed to the probe, and label() expects the same word back on
// the screen. Tests that need another locale, size or stream target change the returned options
// before they build a Session from them.
support::LaunchOptions probe(const std::string& mode, const std::string& term = "xterm-256color") {
  support::LaunchOptions options;
  options.argv = {SCREEN_PROBE, mode};
  options.term = term;
  return options;
}

// Must match, character for character, the line the probe draws on row 25. Tests also wait for
// this line as the sign that the probe has drawn.
std::string label(const std::string& mode, bool monochrome = false) {
  return "probe " + mode + (monochrome ? " monochrome" : " colour") + ": Esc ends";
}

// The result is UTF-8 because it is compared with the text of emulator cells; a single code can
// therefore take several bytes while filling one cell.
std::string glyph(std::uint8_t code) {
  return support::encode_utf8(console::cp437_to_unicode(code));
}

// Control bytes are not skipped: 0x1B or 0x07 becomes a picture character like any other code, so
// a string of n bytes stands for n cells.
std::string glyphs(std::string_view bytes) {
  std::string text;
  for (char byte : bytes) text += glyph(static_cast<std::uint8_t>(byte));
  return text;
}

// Waits until the screen matches; on failure the message holds the differences.
void expect_screen(support::Session& session, const std::vector<std::string>& text_rows,
                   const std::vector<std::string>& attribute_rows,
                   const std::map<char, std::uint8_t>& legend, support::Rendering rendering) {
  // An empty comparison result means that nothing differs. The picture may arrive in several
  // pieces, so the comparison is repeated until it holds or the wait gives up.
  auto matches = session.wait_until(
      [&](const support::EmulatorScreen& s) {
        return support::compare_screen(s, text_rows, attribute_rows, legend, rendering).empty();
      },
      "the expected picture");
  // The comparison is made again here because the predicate throws its text away. GoogleTest
  // evaluates the streamed part only on failure, so a match costs nothing more. The failure is not
  // fatal, and the calling test goes on.
  EXPECT_TRUE(matches) << support::compare_screen(session.screen(), text_rows, attribute_rows,
                                                  legend, rendering)
                       << matches.message;
}

void end_with_escape(support::Session& session) {
  e2e::expect_exit_on_escape(session);
}

// The wait mode's full-screen pattern, as screen_probe computes it.
char pattern_character(int row, int column) {
  // Each row is shifted seven letters against the one above, and rows would repeat only after 26,
  // so the 25 rows are all different. Tests rely on this to recognise a row by its text alone. Row
  // 1, column 1 gives 8, an 'I'; row 25, column 80 gives 255 % 26 = 21, a 'V'.
  return static_cast<char>('A' + (row * 7 + column) % 26);
}
std::uint8_t pattern_attribute(int row, int column) {
  // The background takes bits 4 to 6 and the foreground bits 0 to 3, so bit 7 stays clear and the
  // value is below 0x80. Row 12, column 40 gives 4 << 4 | 8 = 0x48.
  return static_cast<std::uint8_t>((row % 8) << 4 | (column % 16));
}
// Legend letters of the pattern: the attribute with bit 7 set (never a space).
char pattern_letter(std::uint8_t attribute) {
  // One letter per attribute holds only for values below 0x80, which pattern_attribute keeps to; a
  // value with bit 7 already set would share its letter with another. Attribute 0x20, which is a
  // space as a character, becomes 0xA0.
  return static_cast<char>(attribute | 0x80);
}

// The three members belong together and go to expect_screen as a set: a character in attributes
// means nothing without the legend. Index 0 holds screen row 1, so text[24] is row 25.
struct Pattern {
  std::vector<std::string> text, attributes;
  std::map<char, std::uint8_t> legend;
};
Pattern wait_pattern() {
  Pattern pattern;
  // Covers each attribute the pattern can produce: 8 backgrounds times 16 foregrounds make 128.
  for (int a = 0; a < 128; ++a)
    pattern.legend[pattern_letter(static_cast<std::uint8_t>(a))] = static_cast<std::uint8_t>(a);
  // Rows and columns count from 1, as the screen's do, because the formulas give a different
  // picture when started from 0.
  for (int row = 1; row <= 25; ++row) {
    std::string text, attributes;
    for (int column = 1; column <= 80; ++column) {
      text += pattern_character(row, column);
      attributes += pattern_letter(pattern_attribute(row, column));
    }
    pattern.text.push_back(text);
    pattern.attributes.push_back(attributes);
  }
  return pattern;
}

TEST(console_e2e, all_256_glyphs_appear_cell_for_cell) {
  support::Session session(probe("glyphs"));
  // The 256 codes fill four rows of 64 cells. Code 200 is 3 * 64 + 8, so it is appended to rows[3]
  // and lands on screen row 4, column 9. The cells are expected in 0x07 across the full 80
  // columns, including the blank ones.
  std::vector<std::string> rows(25), attributes(25, std::string(80, 'n'));
  for (int code = 0; code < 256; ++code) {
    // 0x00 and 0xFF show as blanks (a space matches any blank cell).
    rows[static_cast<std::size_t>(code / 64)] +=
        code == 0 || code == 0xFF ? std::string(" ") : glyph(static_cast<std::uint8_t>(code));
  }
  rows[24] = label("glyphs");
  expect_screen(session, rows, attributes, {{'n', 0x07}}, support::Rendering::colour16);
  // The codes include 0x07 and 0x0A, which a terminal would obey as bell and line feed if they
  // reached it raw, so a right-looking picture is not enough.
  EXPECT_EQ(session.screen().events().scrolled_off, 0);
  EXPECT_EQ(session.screen().events().bells, 0);
  end_with_escape(session);
}

TEST(console_e2e, without_utf8_glyphs_are_seven_bit_look_alikes_and_line_drawing) {
  support::LaunchOptions options = probe("glyphs");
  options.locale = "C";
  support::Session session(options);
  auto shown = session.wait_for_text(25, 1, label("glyphs"));
  ASSERT_TRUE(shown) << shown.message;
  // The byte check below covers what has been sent so far, so the output has to come to rest
  // first.
  ASSERT_TRUE(session.settle());
  // The cast matters where char is signed: a byte such as 0xC4 would be negative there and would
  // pass as less than 0x80.
  for (const char byte : session.all_output()) {
    ASSERT_LT(static_cast<unsigned char>(byte), 0x80)
        << "a byte outside ASCII sent to a terminal in the C locale";
  }
  // Codes 0 and 0xFF and the space show as blanks, so they are left out. For the rest it is enough
  // here that something is visible, since the look-alikes are not compared one by one.
  for (int code = 1; code < 255; ++code) {
    if (code == ' ') continue;
    EXPECT_FALSE(session.screen().cell(1 + code / 64, 1 + code % 64).blank()) << "code " << code;
  }
  // The single lines come from the terminal's line-drawing set.
  for (int code : {0xB3, 0xB4, 0xBF, 0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xD9, 0xDA}) {
    // The expected text is the true Unicode line although only ASCII bytes were sent, because the
    // emulator translates letters while the line-drawing set is on. Code 0xC4 is 196, so it is
    // looked up at row 4, column 5.
    EXPECT_EQ(session.screen().cell(1 + code / 64, 1 + code % 64).text,
              glyph(static_cast<std::uint8_t>(code)))
        << "code " << code;
  }
  // The probe has to end before the next check, which is about the state a shell would find
  // afterwards.
  end_with_escape(session);
  // The line-drawing set is switched off again: a shell's "q" is a q, not a line.
  session.write_as_program("\x1b[1;1Hq");
  auto plain = session.wait_for_text(1, 1, "q");
  EXPECT_TRUE(plain) << plain.message;
}

// All 256 attributes on 'X', checked cell for cell under a rendering.
void check_attributes(const std::string& term, support::Rendering rendering,
                      const std::vector<std::string>& environment = {}) {
  // The terminal type and the environment decide which colours the probe can use, while the
  // rendering tells the emulator how to map a cell's colours and flags back to a PC attribute.
  support::LaunchOptions options = probe("attributes", term);
  options.environment = environment;
  support::Session session(options);
  auto shown = session.wait_for_text(25, 1, label("attributes"));
  ASSERT_TRUE(shown) << shown.message;
  auto all = session.wait_until(
      [&](const support::EmulatorScreen& s) {
        // Code 0x1E is 30 and sits at row 1, column 31; code 0x70 is 112 and sits at row 2, column
        // 49. pc_attribute may yield no value when a cell fits no attribute, and an empty optional
        // compares unequal to any code.
        for (int code = 0; code < 256; ++code) {
          const int row = 1 + code / 64, column = 1 + code % 64;
          if (s.cell(row, column).text != "X" || s.pc_attribute(row, column, rendering) != code) {
            return false;
          }
        }
        return true;
      },
      "all 256 attributes");
  // The rest runs only after a failed wait. It goes through the cells once more to list each wrong
  // one with its colours and flags, as a bare timeout would not tell which attributes were mapped
  // wrongly.
  if (all) return;
  std::string differences;
  for (int code = 0; code < 256; ++code) {
    const int row = 1 + code / 64, column = 1 + code % 64;
    const support::EmulatorCell cell = session.screen().cell(row, column);
    const auto got = session.screen().pc_attribute(row, column, rendering);
    if (cell.text == "X" && got == code) continue;
    // snprintf cuts a longer line to fit, so the buffer limits the report and not the check.
    char line[160];
    std::snprintf(line, sizeof line, "attribute %02X: glyph '%s' fg %s bg %s%s%s%s maps to %s\n",
                  code, cell.text.c_str(), support::to_string(cell.foreground).c_str(),
                  support::to_string(cell.background).c_str(), cell.bold ? " bold" : "",
                  cell.blink ? " blink" : "", cell.reverse ? " reverse" : "",
                  got ? std::to_string(*got).c_str() : "nothing");
    differences += line;
  }
  // Not fatal, so a caller that loops over several terminal types still tries the next one.
  ADD_FAILURE() << "TERM=" << term << "\n" << differences << all.message;
}

TEST(console_e2e, all_256_attributes_in_16_colours) {
  check_attributes("xterm-256color", support::Rendering::colour16);
}

// With eight colours a foreground from 8 to 15 has no colour of its own, so attribute 0x0F has to
// show as colour 7 with bold to stay distinct from 0x07.
TEST(console_e2e, bright_foregrounds_are_bold_on_8_colour_terminals) {
  for (const char* term : {"xterm", "screen"}) {
    SCOPED_TRACE(term);
    check_attributes(term, support::Rendering::colour8_bold);
  }
}

TEST(console_e2e, direct_colour_terminals_get_the_vga_palette) {
  // The TERM value is the same as in the 16-colour test; COLORTERM is the conventional way for a
  // terminal to announce direct colour, so this variable alone makes the difference.
  check_attributes("xterm-256color", support::Rendering::direct, {"COLORTERM=truecolor"});
}

TEST(console_e2e, monochrome_terminal_shows_normal_and_reverse) {
  support::Session session(probe("attributes", "vt100"));
  auto shown = session.wait_for_text(25, 1, label("attributes", true));
  ASSERT_TRUE(shown) << shown.message;
  // The label does not prove that the attribute cells have been drawn, so the test waits for one
  // it is about to read: 0x70 is 112, which is row 2, column 49.
  auto ready =
      session.wait_until([](const support::EmulatorScreen& s) { return s.cell(2, 49).text == "X"; },
                         "attribute 0x70's cell");
  ASSERT_TRUE(ready) << ready.message;
  // The loop below proves that something is absent, which means little while output is still
  // arriving.
  ASSERT_TRUE(session.settle());
  const support::EmulatorScreen& screen = session.screen();
  const support::EmulatorCell normal = screen.cell(1, 8);    // 0x07
  const support::EmulatorCell reverse = screen.cell(2, 49);  // 0x70
  EXPECT_EQ(normal.text, "X");
  EXPECT_FALSE(normal.bold || normal.blink || normal.reverse || normal.underline);
  EXPECT_EQ(screen.pc_attribute(1, 8, support::Rendering::monochrome), 0x07);
  EXPECT_TRUE(reverse.reverse);
  EXPECT_FALSE(reverse.bold || reverse.blink || reverse.underline);
  EXPECT_EQ(screen.pc_attribute(2, 49, support::Rendering::monochrome), 0x70);
  // A terminal without colours is never sent one.
  for (int code = 0; code < 256; ++code) {
    const support::EmulatorCell cell = screen.cell(1 + code / 64, 1 + code % 64);
    EXPECT_EQ(cell.foreground.kind, support::Colour::Kind::default_colour) << "attribute " << code;
    EXPECT_EQ(cell.background.kind, support::Colour::Kind::default_colour) << "attribute " << code;
  }
  // Padding in vt100's terminfo strings ("$<2>") must not reach the screen.
  EXPECT_EQ(screen.dump_text().find("$<"), std::string::npos) << session.report();
  end_with_escape(session);
}

// The probe's escapes mode: each text would change a terminal that acted on it.
constexpr std::string_view escape_texts[] = {
    "\x1b[2J\x1b[31mHELLO\x07\r\n",
    "\x1b]0;title\x07\x1b[?1049h",
    "\x1b[?25l\x1b[5;5H\x1b[1;24r\x1b"
    "c",
    "\x1b(0qqq\x0e"
    "abc\x0f",
    "\x1b[5n\x1b[c\x1bZ",
    "\x1bP1$r\x1b\\\x1b#8",
    "\x9b"
    "31m\x85\x8d\x90\x9d\x9e\x9f",
    "\x08\x08\x09\x0b\x0c\x7f\x1b[K",
};

TEST(console_e2e, escape_sequences_as_content_show_only_as_glyphs) {
  support::Session session(probe("escapes"));
  std::vector<std::string> rows;
  // Each text fills one row, one cell per byte. The first has 17 bytes, from its leading escape to
  // the final line feed, and so must show as 17 glyphs without starting a new line.
  for (std::string_view text : escape_texts) rows.push_back(glyphs(text));
  // The eight texts are followed by empty rows up to 24, so that the label pushed next becomes row
  // 25.
  rows.resize(24);
  rows.push_back(label("escapes"));
  expect_screen(session, rows, std::vector<std::string>(25, std::string(80, 'n')), {{'n', 0x07}},
                support::Rendering::colour16);
  // A late bell or an answer to a query would be missed if the events were read as soon as the
  // picture matched.
  ASSERT_TRUE(session.settle());
  // The events mirror the texts: the first holds a bell, the second sets a title and asks for the
  // alternate screen, and the fifth asks for the terminal's status and identity. Any of these
  // being obeyed would leave a trace here even if the cells looked right.
  const support::EmulatorScreen::Events& events = session.screen().events();
  EXPECT_EQ(events.bells, 0);
  EXPECT_EQ(events.title, "");
  EXPECT_FALSE(events.alternate_screen);
  EXPECT_EQ(events.answers, "") << "the terminal answered a query";
  EXPECT_EQ(events.scrolled_off, 0);
  // Showing or hiding the cursor is the one property change the program may make itself. rfind
  // with position 0 tests for a prefix.
  for (const std::string& property : events.properties) {
    EXPECT_EQ(property.rfind("cursor visible", 0), 0u) << property;
  }
  // The cursor stays where set_text_mode put it.
  EXPECT_EQ(session.screen().cursor().row, 1);
  // The third text contains a move to 5,5 and a request to hide the cursor, so this and the next
  // check fail if either was obeyed.
  EXPECT_EQ(session.screen().cursor().column, 1);
  EXPECT_TRUE(session.screen().cursor().visible);
  end_with_escape(session);
}

TEST(console_e2e, cursor_follows_locate_hide_and_show_and_beep_rings_once) {
  support::Session session(probe("wait"));
  auto placed = session.wait_until(
      [](const support::EmulatorScreen& s) {
        // The bottom right cell is awaited along with the cursor, so the keys below are not typed
        // at a half-drawn screen.
        return s.cell(25, 80).text == std::string(1, pattern_character(25, 80)) &&
               s.cursor().row == 12 && s.cursor().column == 40 && s.cursor().visible;
      },
      "the picture and the cursor visible at 12,40");
  ASSERT_TRUE(placed) << placed.message;
  session.type("h");
  auto hidden = session.wait_until(
      [](const support::EmulatorScreen& s) { return !s.cursor().visible; }, "the cursor hidden");
  ASSERT_TRUE(hidden) << hidden.message;
  // No wait separates these two keys: the new position is given while the cursor is still hidden
  // and has to be in force once it is shown.
  session.type("m");
  session.type("s");
  auto moved = session.wait_until(
      [](const support::EmulatorScreen& s) {
        return s.cursor().visible && s.cursor().row == 20 && s.cursor().column == 10;
      },
      "the cursor shown at 20,10");
  ASSERT_TRUE(moved) << moved.message;
  // Taken before "b" is typed, so that the single ring counted at the end can be put down to that
  // key.
  EXPECT_EQ(session.screen().events().bells, 0);
  session.type("b");
  auto rang = session.wait_until(
      [](const support::EmulatorScreen& s) { return s.events().bells > 0; }, "the bell");
  ASSERT_TRUE(rang) << rang.message;
  // The wait above ends at the first ring; settling gives a second one time to arrive before the
  // count is compared with 1.
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.screen().events().bells, 1);
  end_with_escape(session);
}

// When standard output is the terminal, print_line_stdout writes into the screen model, so
// each character keeps the colour of the cell it lands on.
TEST(console_e2e, print_line_stdout_on_the_terminal_keeps_the_cells_colours) {
  support::Session session(probe("lines"));
  // Row 3 is in 0x1E across its whole width and "hello" must take on that colour, while "world"
  // lands on cells of 0x07. Two lines printed from row 3 leave the cursor on row 5.
  expect_screen(session, {"", "", "hello", "world"}, {"", "", std::string(80, 'y'), "nnnnn"},
                {{'y', 0x1E}, {'n', 0x07}}, support::Rendering::colour16);
  EXPECT_EQ(session.screen().cursor().row, 5);
  EXPECT_EQ(session.screen().cursor().column, 1);
  end_with_escape(session);
}

TEST(console_e2e, print_line_stdout_to_a_file_leaves_the_screen_alone) {
  const support::TempDirectory directory;
  support::LaunchOptions options = probe("lines");
  options.stdout_target = {support::StreamTarget::Kind::file, directory.file("out.txt")};
  {
    // The block ends the session before the file is read, and the directory is declared outside it
    // so that the file outlives the session.
    support::Session session(options);
    // The colours are the same as on the terminal, but the text rows are empty: the printed lines
    // must not show up here as well.
    expect_screen(session, {"", "", "", ""}, {"", "", std::string(80, 'y'), std::string(80, 'n')},
                  {{'y', 0x1E}, {'n', 0x07}}, support::Rendering::colour16);
    auto shown = session.wait_for_text(25, 1, label("lines"));
    ASSERT_TRUE(shown) << shown.message;
    // Still on row 3, because lines that go to a file must not move the cursor.
    EXPECT_EQ(session.screen().cursor().row, 3);
    EXPECT_EQ(session.screen().cursor().column, 1);
    end_with_escape(session);
  }
  EXPECT_EQ(support::file_text(directory.file("out.txt")), "hello\r\nworld\r\n");
}

// After the end the terminal is as the program found it: its settings, a visible cursor,
// the default rendition and no scroll region; the picture itself stays.
void expect_picture_and_terminal_given_back(support::Session& session) {
  e2e::expect_terminal_given_back(session);
  // The picture stays, perhaps one row higher to make room below it.
  const std::string row_10 = wait_pattern().text[9];
  // Neighbouring rows of the pattern differ, so a match on row 9 means that the picture moved up
  // by exactly one row.
  const bool stays =
      session.screen().row_text(10) == row_10 || session.screen().row_text(9) == row_10;
  EXPECT_TRUE(stays) << session.report();
  e2e::expect_no_scroll_region(session);
}

TEST(console_e2e, modes_are_restored_after_a_normal_end) {
  support::Session session(probe("wait"));
  // Row 25 of the pattern serves as the ready mark, as the wait mode's picture covers the row
  // where other modes have their label.
  auto shown = session.wait_for_text(25, 1, wait_pattern().text[24]);
  ASSERT_TRUE(shown) << shown.message;
  session.type("h");  // a hidden cursor must come back
  auto hidden = session.wait_until(
      [](const support::EmulatorScreen& s) { return !s.cursor().visible; }, "the cursor hidden");
  ASSERT_TRUE(hidden) << hidden.message;
  end_with_escape(session);
  expect_picture_and_terminal_given_back(session);
}

TEST(console_e2e, modes_are_restored_when_a_signal_ends_the_program) {
  // Each signal gets a new session, since the program does not survive it.
  for (int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(sig));
    support::Session session(probe("wait"));
    auto shown = session.wait_for_text(25, 1, wait_pattern().text[24]);
    ASSERT_TRUE(shown) << shown.message;
    session.type("h");
    auto hidden = session.wait_until(
        [](const support::EmulatorScreen& s) { return !s.cursor().visible; }, "the cursor hidden");
    ASSERT_TRUE(hidden) << hidden.message;
    session.send_signal(sig);
    // An ASSERT inside a helper returns only from the helper. The wrapper ends the test here, so
    // the terminal is not examined while the program may still be running.
    ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, sig));
    expect_picture_and_terminal_given_back(session);
  }
}

TEST(console_e2e, growing_to_80_x_25_replaces_the_size_notice_with_the_picture) {
  support::LaunchOptions options = probe("wait");
  // One row too few for the picture, which needs 25.
  options.rows = 24;
  support::Session session(options);
  const Pattern pattern = wait_pattern();
  auto notice = session.wait_until(
      [](const support::EmulatorScreen& s) {
        // The wording of the notice is left open; anything other than spaces and line ends counts
        // as drawn.
        return s.dump_text().find_first_not_of(" \n") != std::string::npos;
      },
      "something on the 80 x 24 screen");
  ASSERT_TRUE(notice) << notice.message;
  ASSERT_TRUE(session.settle());
  // Each screen row is compared with all 25 pattern rows, because a picture that was cut off or
  // scrolled would show its rows in other places.
  for (int row = 1; row <= 24; ++row) {
    for (int source = 0; source < 25; ++source) {
      EXPECT_NE(session.screen().row_text(row), pattern.text[static_cast<std::size_t>(source)])
          << "a row of the picture on a screen too small for it\n"
          << session.report();
    }
  }
  EXPECT_NE(session.screen().dump_text().find("80"), std::string::npos) << session.report();

  session.resize(25, 80);
  expect_screen(session, pattern.text, pattern.attributes, pattern.legend,
                support::Rendering::colour16);
  end_with_escape(session);
}

TEST(console_e2e, resizing_repaints_the_picture_at_the_top_left) {
  support::Session session(probe("wait"));
  const Pattern pattern = wait_pattern();
  expect_screen(session, pattern.text, pattern.attributes, pattern.legend,
                support::Rendering::colour16);
  session.resize(30, 100);
  std::vector<std::string> text = pattern.text, attributes = pattern.attributes;
  // Only the text grows to 30 rows. The attributes keep their 25 rows of 80, so no colour is laid
  // down for the new area.
  text.resize(30);  // the rows and columns outside the picture stay blank
  expect_screen(session, text, attributes, pattern.legend, support::Rendering::colour16);
  session.resize(24, 80);
  // The shrink has to be seen on the screen before the next resize. Without this wait the last
  // comparison could pass on the picture left from before, and no repaint would have been tested.
  auto notice = session.wait_until(
      [&](const support::EmulatorScreen& s) { return s.row_text(1) != pattern.text[0]; },
      "the size notice");
  ASSERT_TRUE(notice) << notice.message;
  session.resize(25, 80);
  expect_screen(session, pattern.text, pattern.attributes, pattern.legend,
                support::Rendering::colour16);
  end_with_escape(session);
}

// typed is a string_view because a key can send a NUL byte, as Ctrl+Space does, where a C string
// would end. In codes, an extended key is written as 0 followed by its second code, such as "0 72"
// for Up.
struct KeyCase {
  const char* name;
  std::string_view typed;
  const char* codes;  // as the probe shows them
};

// Types each key at the probe and checks the codes it shows, then ends it with a lone Esc
// (once the decoder has waited for the rest of a sequence).
void expect_key_codes(support::Session& session, const std::vector<KeyCase>& cases) {
  auto ready = session.wait_for_text(25, 1, label("keys"));
  ASSERT_TRUE(ready) << ready.message;
  int count = 0;
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    ++count;
    session.type(c.typed);
    // The closing space keeps a short code from matching a longer one: "13 " does not match the
    // start of "130 ".
    const std::string expected = std::to_string(count) + ": " + c.codes + " ";
    auto shown = session.wait_until(
        [&](const support::EmulatorScreen& s) {
          // Waits for the number alone, so a wrong code fails at once in the comparison below,
          // with both texts shown, instead of running into a timeout. The colon keeps 1 from
          // matching 10. A sequence taken for several keys would put the numbers of later cases
          // out of step.
          return s.row_text(2).rfind(std::to_string(count) + ":", 0) == 0;
        },
        "key number " + std::to_string(count));
    ASSERT_TRUE(shown) << shown.message;
    EXPECT_EQ(session.screen().row_text(2, 1, static_cast<int>(expected.size())), expected);
  }
  end_with_escape(session);
}

TEST(console_e2e, key_sequences_give_pc_key_codes) {
  // Several spellings of one key must give the same code, as terminals differ and keypad-transmit
  // mode changes what they send. In rxvt's sequences Shift leaves an arrow's code as it is, 72 for
  // Up, while Ctrl+Up has its own, 141. Characters outside ASCII arrive as their code page 437
  // number, so the two UTF-8 bytes of e acute give the single code 130.
  const std::vector<KeyCase> cases = {
      {"Up", support::key::up, "0 72"},
      {"Up after keypad-transmit", support::key::up_ss3, "0 72"},
      {"Down", support::key::down, "0 80"},
      {"Down after keypad-transmit", support::key::down_ss3, "0 80"},
      {"Left", support::key::left, "0 75"},
      {"Right", support::key::right, "0 77"},
      {"PgUp", support::key::page_up, "0 73"},
      {"PgDn", support::key::page_down, "0 81"},
      {"Home CSI H", support::key::home, "0 71"},
      {"Home CSI 1 ~", support::key::home_tilde, "0 71"},
      {"Home SS3 H", support::key::home_ss3, "0 71"},
      {"Home CSI 7 ~", support::key::home_rxvt, "0 71"},
      {"End CSI F", support::key::end, "0 79"},
      {"End CSI 4 ~", support::key::end_tilde, "0 79"},
      {"End SS3 F", support::key::end_ss3, "0 79"},
      {"End CSI 8 ~", support::key::end_rxvt, "0 79"},
      {"Insert", support::key::insert, "0 82"},
      {"Delete", support::key::delete_key, "0 83"},
      {"F1 SS3 P", support::key::f1, "0 59"},
      {"F1 Linux console", support::key::f1_linux, "0 59"},
      {"F5", support::key::f5, "0 63"},
      {"F10", support::key::f10, "0 68"},
      {"F11", support::key::f11, "0 133"},
      {"F12", support::key::f12, "0 134"},
      {"rxvt Shift+Up", "\x1b[a", "0 72"},
      {"rxvt Shift+Down", "\x1b[b", "0 80"},
      {"rxvt Shift+Right", "\x1b[c", "0 77"},
      {"rxvt Shift+Left", "\x1b[d", "0 75"},
      {"rxvt Shift+Home", "\x1b[7$", "0 71"},
      {"rxvt Shift+End", "\x1b[8$", "0 79"},
      {"rxvt Shift+PgUp", "\x1b[5$", "0 73"},
      {"rxvt Shift+PgDn", "\x1b[6$", "0 81"},
      {"rxvt Shift+Del", "\x1b[3$", "0 83"},
      {"rxvt Ctrl+Up", "\x1bOa", "0 141"},
      {"rxvt Ctrl+Down", "\x1bOb", "0 145"},
      {"rxvt Ctrl+Right", "\x1bOc", "0 116"},
      {"rxvt Ctrl+Left", "\x1bOd", "0 115"},
      {"rxvt Ctrl+Home", "\x1b[7^", "0 119"},
      {"rxvt Ctrl+End", "\x1b[8^", "0 117"},
      {"rxvt Ctrl+PgUp", "\x1b[5^", "0 132"},
      {"rxvt Ctrl+PgDn", "\x1b[6^", "0 118"},
      {"rxvt Ctrl+F1", "\x1b[11^", "0 94"},
      {"rxvt Shift+F12", "\x1b[24$", "0 136"},
      {"a", "a", "97"},
      {"Enter", support::key::enter, "13"},
      {"Tab", support::key::tab, "9"},
      {"Backspace 0x7F", support::key::backspace, "8"},
      {"Ctrl-H", "\x08", "8"},
      {"Ctrl-C arrives as a key", support::key::ctrl_c, "3"},
      {"Ctrl-L arrives as a key", "\x0c", "12"},
      {"Ctrl+Space", std::string_view("\0", 1), "0 3"},
      {"e acute in UTF-8", "\xc3\xa9", "130"},
      {"pound sign in UTF-8", "\xc2\xa3", "156"},
  };
  // One session takes the whole table, so anything the decoder wrongly keeps from one key spoils
  // the next case.
  support::Session session(probe("keys"));
  expect_key_codes(session, cases);
}

// Typed characters are read in the locale's character set: one byte each in ISO-8859-1.
TEST(console_e2e, typed_characters_are_read_in_the_locales_character_set) {
  support::LaunchOptions options = probe("keys");
  options.locale = "en_US.ISO-8859-1";
  support::Session session(options);
  // The byte 0xE9 is a complete e acute here and must give 130, the same code its two bytes give
  // in UTF-8, where 0xE9 alone would be an unfinished character.
  expect_key_codes(session, {{"e acute", "\xe9", "130"},
                             {"one half", "\xbd", "171"},
                             {"u umlaut", "\xfc", "129"},
                             {"pound sign", "\xa3", "156"},
                             {"a", "a", "97"}});
}

TEST(console_e2e, hang_up_ends_the_program) {
  support::Session session(probe("wait"));
  // The program has to be up and drawn first, or the hang-up would test its start instead.
  auto shown = session.wait_for_text(25, 1, wait_pattern().text[24]);
  ASSERT_TRUE(shown) << shown.message;
  session.hang_up();
  // A program left on a terminal that has gone must end promptly, not spin.
  auto ended = session.wait_for_exit(milliseconds{1000});
  EXPECT_TRUE(ended) << ended.message;
}

TEST(console_e2e, without_a_controlling_terminal_the_program_says_so_and_fails) {
  support::LaunchOptions options = probe("wait");
  options.controlling_terminal = false;
  support::Session session(options);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1));
  const std::string& message = session.captured_stderr();
  // Must come before the next check: for an empty message, size() - 1 wraps round to the value of
  // npos, and the comparison would hold.
  ASSERT_FALSE(message.empty());
  // The first line end is also the last character, which means exactly one complete line.
  EXPECT_EQ(message.find('\n'), message.size() - 1) << "not one line: " << message;
  EXPECT_EQ(session.captured_stdout(), "");
}

}  // namespace
