// The row painter's choices, byte for byte: which unchanged cells it sends again, where it
// moves the cursor, and when erasing a run of blanks pays. Each row is painted over another
// with the cursor known at its start, and the result checked on the strict simulated
// terminal too.
#include "console/output/row_painter.h"

#include <gtest/gtest.h>

#include <string>

#include "support/bytes_text.h"
#include "support/sim_terminal.h"

namespace {

using console::CellTables;
using console::ScreenBuffer;
using console::TerminalCapabilities;
using console::TerminalRow;
using console::TerminalSettings;
using console::TerminalWriter;
using console::WantedLooks;

constexpr int row = 3;

// Text from column 1, the rest blanks; attribute 0x07 unless `attributes` gives one a cell
// ('1' for 0x1F, bright white on blue).
void write_row(ScreenBuffer& buffer, const std::string& text, const std::string& attributes = "") {
  std::uint8_t* cells = buffer.bytes.data() + (row - 1) * console::row_bytes;
  for (std::size_t c = 0; c < console::screen_columns; ++c) {
    cells[2 * c] = c < text.size() ? static_cast<std::uint8_t>(text[c]) : ' ';
    cells[2 * c + 1] = c < attributes.size() && attributes[c] == '1' ? 0x1F : 0x07;
  }
}

struct Case {
  const char* name;
  const char* shown;
  const char* wanted;
  const char* wanted_attributes;
  int start_column;  // where the cursor is on the row before painting
  const char* bytes;
  int start_row = row;    // the cursor's row before painting
  int region_bottom = 0;  // the scroll region, 1 to this row; 0: not known
};

TEST(row_painter, each_row_goes_out_in_the_fewest_bytes_the_rules_give) {
  const Case cases[] = {
      {"changes three unchanged cells apart go out as one run", "axxxb", "cxxxd", "", 1, "cxxxd"},
      {"four apart the cursor moves past them", "axxxxb", "cxxxxd", "", 1, "c\x1b[6Gd"},
      {"a blank among changed cells goes out with them", "xxxxx", "ab de", "", 1, "ab de"},
      {"three blanks before the row's end are sent as spaces", "qqqqqq", "abc", "", 1, "abc   "},
      {"four are erased to the end of the row", "qqqqqqq", "abc", "", 1, "abc\x1b[K"},
      {"a blank to paint three unchanged blanks on: those are sent again", "qqq   q", "abc", "", 1,
       "abc    "},
      {"a long run of blanks inside the row is erased with ECH", "qqqqqqqqqqqqqqqqqq",
       "abc            xyz", "", 1, "abc\x1b[12X\x1b[16Gxyz"},
      {"a run stops where the pen changes", "qqqq", "abcd", "0011", 1, "ab\x1b[97;44mcd"},
      {"unchanged cells in another pen are not sent again", "aqqb", "cqqd", "0110", 1, "c\x1b[4Gd"},
      {"from the row above CR LF and cells sent again reach a cell near the start", "axb", "ayb",
       "", 10, "\r\nay", row - 1, 25},
      {"from the scroll region's bottom row, where LF would scroll, the cursor is placed", "axb",
       "ayb", "", 10, "\x1b[3;2Hy", row - 1, row - 1},
  };
  TerminalCapabilities capabilities;
  capabilities.colours = 16;
  capabilities.background_colour_erase = true;
  const CellTables tables(capabilities);
  for (const Case& test : cases) {
    ScreenBuffer shown_buffer, wanted_buffer;
    write_row(shown_buffer, test.shown, test.wanted_attributes);
    write_row(wanted_buffer, test.wanted, test.wanted_attributes);
    WantedLooks shown_looks(tables), wanted_looks(tables);
    shown_looks.start(shown_buffer);
    wanted_looks.start(wanted_buffer);
    const TerminalRow shown = shown_looks.row(row);

    TerminalSettings settings;
    settings.pen = tables.pens[0x07];
    settings.line_drawing = false;
    settings.cursor_row = test.start_row;
    settings.cursor_column = test.start_column;
    if (test.region_bottom != 0) {
      settings.region_top = 1;
      settings.region_bottom = test.region_bottom;
    }
    std::string out;
    TerminalWriter writer(capabilities, settings, out);
    console::paint_row(tables, {row, wanted_looks.row(row), wanted_buffer.row(row)}, shown, writer,
                       static_cast<std::size_t>(-1));
    EXPECT_EQ(support::escape_bytes(out), support::escape_bytes(test.bytes)) << test.name;

    // On a terminal showing the shown row in the same state, the bytes leave the wanted row.
    support::SimTerminal sim(25, 80, true, false, true);
    std::string setup = "\x1b[0;37;40m\x1b[" + std::to_string(row) + "H" + test.shown;
    if (test.region_bottom != 0) setup += "\x1b[1;" + std::to_string(test.region_bottom) + "r";
    setup +=
        "\x1b[" + std::to_string(test.start_row) + ";" + std::to_string(test.start_column) + "H";
    sim.feed(setup);
    sim.feed(out);
    for (int column = 1; column <= console::screen_columns; ++column) {
      const std::string wanted_text = test.wanted;
      const auto at = static_cast<std::size_t>(column - 1);
      const char expected = at < wanted_text.size() ? wanted_text[at] : ' ';
      ASSERT_EQ(sim.at(row, column).glyph, static_cast<unsigned char>(expected))
          << test.name << ", column " << column;
    }
  }
}

}  // namespace
