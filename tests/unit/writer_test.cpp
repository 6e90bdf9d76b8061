// The terminal writer's primitives: the bytes each appends, and that the settings it records
// are what the strict simulated terminal has after those bytes.
#include "console/output/writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "support/sim_terminal.h"

namespace {

using console::Glyph;
using console::Pen;
using console::TerminalCapabilities;
using console::TerminalCell;
using console::TerminalSettings;
using console::TerminalWriter;
using support::SimTerminal;

// The casts are required: braces refuse to narrow an int to std::int8_t. Blink goes to the fourth
// member, and the third and fifth stay false, so two pens built here differ in colours and blink
// alone.
Pen pen(int foreground, int background, bool blink = false) {
  return Pen{static_cast<std::int8_t>(foreground), static_cast<std::int8_t>(background), false,
             blink, false};
}

// Length and narrow keep the defaults of Glyph. The cast through unsigned char keeps an id from
// turning negative where char is signed.
Glyph ascii(char c) {
  Glyph glyph;
  glyph.bytes[0] = c;
  glyph.id = static_cast<unsigned char>(c);
  return glyph;
}

// Differences between what the settings record and what the simulated terminal has: the
// cursor where it is known.
std::string differences(const TerminalSettings& settings, const SimTerminal& sim) {
  // A recorded 0 stands for a coordinate that is not known. With row 0 nothing is compared; with
  // row 5 and column 0, as after a glyph in the last column, the row is still checked and the
  // column skipped. An empty result means agreement.
  std::string found;
  if (settings.cursor_row != 0 && sim.cursor_row() != settings.cursor_row) found += "cursor row; ";
  if (settings.cursor_row != 0 && settings.cursor_column != 0 &&
      sim.cursor_column() != settings.cursor_column) {
    found += "cursor column; ";
  }
  return found;
}

// The capabilities change runs before the writer and the simulated terminal are built, the action
// runs after the common start, and the expected bytes cover the action alone.
struct Case {
  const char* name;
  std::function<void(TerminalCapabilities&)> capabilities;  // changes to xterm-like ones
  // Actions begin with the cursor at row 2, column 4, just after "abc", and the pen 7 on 4. The
  // expected bytes depend on this: moving to column 1 of row 2 needs a mere CR.
  std::function<void(TerminalWriter&)> action;
  const char* bytes;  // what the action appends
  // And then holds, of the writer and of the simulated terminal (fed the bytes when they are
  // known to it).
  std::function<bool(const TerminalWriter&, const SimTerminal&)> holds = nullptr;
  // When false, the bytes are still compared but not fed, so the simulated terminal stays at the
  // start state and holds should look at the writer alone.
  bool shown_known = true;  // the simulated terminal accepts the bytes: the result is known
};

void no_change(TerminalCapabilities&) {}

TEST(writer, each_primitive_sends_its_sequence_and_records_the_settings) {
  const Case cases[] = {
      {"CR on the row", no_change, [](TerminalWriter& w) { w.move_to(2, 1); }, "\r"},
      {"CHA on the row", no_change, [](TerminalWriter& w) { w.move_to(2, 20); }, "\x1b[20G"},
      {"CUP on the row without CHA", [](TerminalCapabilities& c) { c.column_address = false; },
       [](TerminalWriter& w) { w.move_to(2, 20); }, "\x1b[2;20H"},
      {"CR LF to the next row's start", no_change, [](TerminalWriter& w) { w.move_to(3, 1); },
       "\r\n"},
      {"no LF off the region's bottom", no_change,
       [](TerminalWriter& w) {
         // Setting the region sends the cursor home to row 1, so the next move needs a full CUP
         // although the cursor was on row 2 before. From row 2, now the bottom margin, an LF would
         // scroll the region instead of reaching row 3, hence the second CUP.
         w.set_region(1, 2);
         w.move_to(2, 5);
         w.move_to(3, 1);
       },
       "\x1b[1;2r\x1b[2;5H\x1b[3H"},
      {"CUP home", no_change, [](TerminalWriter& w) { w.move_to(1, 1); }, "\x1b[H"},
      {"no move to where the cursor is", no_change, [](TerminalWriter& w) { w.move_to(2, 4); }, ""},
      {"a pen change", no_change, [](TerminalWriter& w) { w.set_pen(pen(0, 6)); }, "\x1b[30;46m"},
      {"the same pen", no_change, [](TerminalWriter& w) { w.set_pen(pen(7, 4)); }, ""},
      {"a glyph in the last column: the cursor waits to wrap", no_change,
       [](TerminalWriter& w) {
         w.move_to(5, 80);
         w.put_glyph(ascii('x'));
       },
       "\x1b[5;80Hx",
       [](const TerminalWriter& w, const SimTerminal&) {
         // Column 0 records the pending wrap: the terminal has not left row 5, but a move relative
         // to a column could go wrong.
         return w.settings().cursor_row == 5 && w.settings().cursor_column == 0;
       }},
      {"a run of narrow glyphs at once", no_change,
       [](TerminalWriter& w) {
         // Four glyphs from column 76 fill 76 to 79 and leave the cursor on 80. The last column is
         // not written, so the position remains known.
         w.move_to(5, 76);
         w.put_narrow_glyphs("abcd", 4);
       },
       "\x1b[5;76Habcd",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         return w.settings().cursor_column == 80 && sim.at(5, 79).glyph == 'd';
       }},
      {"a run to the last column: the cursor waits to wrap", no_change,
       [](TerminalWriter& w) {
         // One column further than the case above matters: 78, 79 and 80 are filled, and the
         // column becomes unknown.
         w.move_to(5, 78);
         w.put_narrow_glyphs("xyz", 3);
       },
       "\x1b[5;78Hxyz",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         return w.settings().cursor_row == 5 && w.settings().cursor_column == 0 &&
                sim.at(5, 80).glyph == 'z';
       }},
      {"a glyph that may be wide: its column is not known", no_change,
       [](TerminalWriter& w) {
         Glyph line = ascii('?');
         // The three bytes carry 2, 0x14 and 0 as payload: 0x2000 + 0x500 + 0 = 0x2500, the id set
         // below and the glyph expected on the simulated terminal.
         line.bytes = {'\xE2', '\x94', '\x80'};  // U+2500
         line.length = 3;
         line.id = 0x2500;
         // Without this the writer could count one column for the glyph; with it the row stays
         // known and the column becomes 0.
         line.narrow = false;
         w.put_glyph(line);
       },
       "\xE2\x94\x80",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         return w.settings().cursor_row == 2 && w.settings().cursor_column == 0 &&
                sim.at(2, 4).glyph == 0x2500;
       }},
      {"EL in the default pen", no_change,
       [](TerminalWriter& w) {
         // Without background colour erase, the look of erased cells is known here because the pen
         // is the default one. The blue start pen would give the unknown cell, as a later case
         // shows.
         w.set_pen(Pen{});
         w.move_to(2, 2);
         w.erase_to_end_of_line();
       },
       "\x1b[0m\x1b[2G\x1b[K",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         return w.erase_look() == TerminalCell{' ', Pen{}} && sim.at(2, 2).glyph == ' ' &&
                sim.at(2, 80).background == support::default_colour;
       }},
      {"EL with background colour erase",
       [](TerminalCapabilities& c) { c.background_colour_erase = true; },
       [](TerminalWriter& w) {
         w.move_to(2, 2);
         w.erase_to_end_of_line();
       },
       "\x1b[2G\x1b[K",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         // Erased cells take the background of the pen, 4, so the expected look is a blank in the
         // blank form of the start pen.
         return w.erase_look() == TerminalCell{' ', console::blank_pen(pen(7, 4))} &&
                sim.at(2, 80).glyph == ' ' && sim.at(2, 80).background == 4;
       }},
      {"EL in colour without background colour erase: not known", no_change,
       [](TerminalWriter& w) { w.erase_to_end_of_line(); }, "\x1b[K",
       [](const TerminalWriter& w, const SimTerminal&) {
         return w.erase_look() == console::unknown_cell;
       },
       false},
      {"ECH", [](TerminalCapabilities& c) { c.background_colour_erase = true; },
       [](TerminalWriter& w) {
         w.move_to(2, 2);
         // Five characters from column 2 cover columns 2 to 6 and leave the "a" in column 1, so
         // both sides of the span are checked.
         w.erase_characters(5);
       },
       "\x1b[2G\x1b[5X",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         return w.erase_look() == TerminalCell{' ', console::blank_pen(pen(7, 4))} &&
                sim.at(2, 6).glyph == ' ' && sim.at(2, 1).glyph == 'a';
       }},
      {"ED 0, ED 1, ED 2", [](TerminalCapabilities& c) { c.background_colour_erase = true; },
       [](TerminalWriter& w) {
         // The erases do not move the cursor, so positions appear for the two moves alone: CHA
         // within row 2, then CUP to reach row 1.
         w.move_to(2, 3);
         w.erase_below();
         w.move_to(1, 5);
         w.erase_above();
         w.erase_all();
       },
       "\x1b[3G\x1b[J\x1b[1;5H\x1b[1J\x1b[2J"},
      {"a blinking pen erases to cells not known",
       [](TerminalCapabilities& c) { c.background_colour_erase = true; },
       [](TerminalWriter& w) {
         // Only blink differs from the start pen, so the change is the single attribute 5. Even
         // with background colour erase, the look after erasing with a blinking pen counts as
         // unknown.
         w.set_pen(pen(7, 4, true));
         w.erase_below();
       },
       "\x1b[5m\x1b[J",
       [](const TerminalWriter& w, const SimTerminal&) {
         return w.erase_look() == console::unknown_cell;
       },
       false},
      {"a scroll up in a region", no_change,
       [](TerminalWriter& w) {
         w.set_pen(Pen{});
         w.set_region(1, 3);
         // An LF scrolls when the cursor is on the bottom margin, so the writer goes to row 3
         // first. The first LF brings "abc" to row 1 and the second pushes it off, leaving rows 1
         // and 2 blank.
         w.scroll(2);
       },
       "\x1b[0m\x1b[1;3r\x1b[3H\n\n",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         return sim.at(1, 1).glyph == ' ' && sim.at(2, 1).glyph == ' ' &&
                w.settings().region_bottom == 3;
       }},
      {"a scroll down in a region", no_change,
       [](TerminalWriter& w) {
         w.set_pen(Pen{});
         w.set_region(2, 5);
         // Scrolling down needs the top margin. Setting the region left the cursor at home, so CR
         // LF reaches row 2, and ESC M there pushes "abc" down to row 3.
         w.scroll(-1);
       },
       "\x1b[0m\x1b[2;5r\r\n\x1bM",
       [](const TerminalWriter&, const SimTerminal& sim) { return sim.at(3, 1).glyph == 'a'; }},
      {"the whole screen as the region", no_change, [](TerminalWriter& w) { w.set_region(1, 25); },
       ""},
      {"the picture's rows as the region of a taller terminal",
       [](TerminalCapabilities& c) { c.rows = 40; },
       [](TerminalWriter& w) {
         w.set_pen(Pen{});
         w.move_to(30, 1);
         w.put_glyph(ascii('z'));
         // On 40 rows this region is not the whole screen, so it must be sent, unlike on 25 rows.
         // The "z" on row 30 lies outside it and shows that scrolling leaves the rows below alone.
         w.set_region(1, 25);
         w.scroll(1);
       },
       "\x1b[0m\x1b[30Hz\x1b[1;25r\x1b[25H\n",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         // Row 2 has moved up; the rows below the picture stay.
         return sim.at(1, 1).glyph == 'a' && sim.at(30, 1).glyph == 'z' &&
                w.settings().region_bottom == 25;
       }},
      {"the cursor hidden once", no_change,
       [](TerminalWriter& w) {
         w.hide_cursor();
         w.hide_cursor();
         w.show_cursor();
       },
       "\x1b[?25l\x1b[?25h"},
      {"the line-drawing set enabled once",
       [](TerminalCapabilities& c) {
         c.utf8 = false;
         c.enter_acs.assign(1, '\x0e');  // SO and SI
         c.exit_acs.assign(1, '\x0f');
         // ESC ) 0 loads the line-drawing set into G1, which SO then selects. It has to precede
         // the first SO, and later switches do not repeat it.
         c.enable_acs = "\x1b)0";
       },
       [](TerminalWriter& w) {
         // The calls give the enabling string with SO, then nothing, then SI, then SO alone.
         w.set_line_drawing(true);
         w.set_line_drawing(true);
         w.set_line_drawing(false);
         w.set_line_drawing(true);
       },
       "\x1b)0\x0e\x0f\x0e"},
      {"no line-drawing set with UTF-8", no_change,
       [](TerminalWriter& w) { w.set_line_drawing(true); }, "",
       [](const TerminalWriter& w, const SimTerminal&) {
         return w.settings().line_drawing == false;
       }},
      {"reset", no_change, [](TerminalWriter& w) { w.reset(); }, "\x1b[0m\x1b[r\x1b[H",
       [](const TerminalWriter& w, const SimTerminal& sim) {
         const TerminalSettings& s = w.settings();
         // Reset restores the pen, region and cursor but does not erase, so "abc" must still be on
         // row 2.
         return s.pen == Pen{} && s.region_top == 1 && s.region_bottom == 25 &&
                sim.at(2, 1).glyph == 'a';
       }},
  };
  for (const Case& test : cases) {
    TerminalCapabilities capabilities;
    // Set before the case's own change, so a case could override it.
    capabilities.colours = 256;
    test.capabilities(capabilities);
    TerminalSettings settings;
    std::string out;
    TerminalWriter writer(capabilities, settings, out);
    SimTerminal sim(capabilities.rows, capabilities.columns, capabilities.utf8, false,
                    capabilities.background_colour_erase);
    // A known start: erased in the default pen, "abc" on row 2 in grey on blue.
    writer.reset();
    // Erasing comes before the blue pen is set: in the default pen the blanks are known with or
    // without background colour erase.
    writer.erase_all();
    writer.move_to(2, 1);
    writer.set_pen(pen(7, 4));
    for (const char c : {'a', 'b', 'c'}) {
      writer.put_glyph(ascii(c));
    }
    // The start has to reach the simulated terminal before out is cleared, or the action would be
    // judged against a blank screen.
    sim.feed(out);
    // A wrong start ends the whole test, since the results of the later steps would mean nothing.
    ASSERT_EQ(differences(settings, sim), "") << test.name << ": the start";
    out.clear();
    test.action(writer);
    EXPECT_EQ(out, test.bytes) << test.name;
    if (test.shown_known) {
      sim.feed(out);
      for (const std::string& error : sim.errors) ADD_FAILURE() << test.name << ": " << error;
      EXPECT_EQ(differences(settings, sim), "") << test.name;
    }
    // Calling an empty std::function throws, so cases without a check are skipped.
    if (test.holds) {
      EXPECT_TRUE(test.holds(writer, sim)) << test.name;
    }
  }
}

// The cursor row is the smaller of last_row + 1 and rows: 25 of 40 gives 26, while 25 of 25 stays
// at 25. It comes last because resetting the region sends the cursor home.
TEST(writer, restore_bytes_leave_the_cursor_below_the_picture_or_on_its_last_row) {
  const struct {
    bool utf8;
    int rows;
    int last_row;
    const char* bytes;
  } cases[] = {
      {true, 25, 25, "\x1b[0m\x1b[r\x1b[?25h\x1b[25H"},  // no row below: its last row
      {true, 2, 2, "\x1b[0m\x1b[r\x1b[?25h\x1b[2H"},     // a notice filling the terminal
      {true, 40, 25, "\x1b[0m\x1b[r\x1b[?25h\x1b[26H"},
      {true, 24, 2, "\x1b[0m\x1b[r\x1b[?25h\x1b[3H"},  // below a size notice of two rows
      {false, 26, 25, "\x1b[0m\x1b(B\x1b[r\x1b[?25h\x1b[26H"},
  };
  for (const auto& row : cases) {
    TerminalCapabilities capabilities;
    capabilities.utf8 = row.utf8;
    // Set for the UTF-8 rows too, whose expected bytes lack it: the sequence is sent just where
    // line drawing could have been in use.
    capabilities.exit_acs = "\x1b(B";
    capabilities.rows = row.rows;
    EXPECT_EQ(console::restore_bytes(capabilities, row.last_row), row.bytes)
        << row.rows << " rows, last " << row.last_row;
  }
}

}  // namespace
