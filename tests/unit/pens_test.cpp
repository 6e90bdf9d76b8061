// Pens: attributes to renditions for each kind of colour, their SGR, and which blanks look
// the same.
#include "console/output/pens.h"
#include "console/output/writer.h"  // the SGR the writer sends for a pen

#include <gtest/gtest.h>

#include <string>

namespace {

using console::ColourKind;
using console::Pen;

// Takes plain ints so that the tables below need no casts. A colour of -1 is the terminal's own
// default, for which no SGR parameter is sent; 0 to 15 are colours in ANSI order.
Pen pen(int foreground, int background, bool bold = false, bool blink = false,
        bool reverse = false) {
  // Brace initialisation refuses to narrow an int variable to std::int8_t, so the casts are
  // required.
  return Pen{static_cast<std::int8_t>(foreground), static_cast<std::int8_t>(background), bold,
             blink, reverse};
}

const char* name_of(ColourKind kind) {
  switch (kind) {
    case ColourKind::sixteen:
      return "16 colours";
    case ColourKind::eight_with_bold:
      return "8 colours";
    case ColourKind::direct:
      return "direct colour";
    case ColourKind::monochrome:
      return "monochrome";
  }
  // Reached only by a value that is none of the enumerators above. The switch has no default
  // label, so a compiler can warn when a new kind is left out.
  return "?";
}

TEST(pens, colour_kind_follows_the_capabilities) {
  // The number of colours is decided before the direct flag: {2, true} is still monochrome, while
  // 256 colours become direct only when the flag is set.
  const struct {
    int colours;
    bool direct;
    ColourKind kind;
  } cases[] = {
      {0, false, ColourKind::monochrome},      {2, true, ColourKind::monochrome},
      {8, false, ColourKind::eight_with_bold}, {16, false, ColourKind::sixteen},
      {256, false, ColourKind::sixteen},       {256, true, ColourKind::direct},
  };
  for (const auto& row : cases) {
    // Made anew for each row, so nothing but the two fields set here differs between cases.
    console::TerminalCapabilities capabilities;
    capabilities.colours = row.colours;
    capabilities.direct_colour = row.direct;
    EXPECT_EQ(console::colour_kind_of(capabilities), row.kind)
        << row.colours << " colours, direct " << row.direct;
  }
}

TEST(pens, attributes_become_the_pc_colours_in_ansi_order) {
  // The low four bits are the foreground, bits 4 to 6 the background and bit 7 blink. The PC order
  // has blue as 1 and red as 4, ANSI the reverse, and brightness adds 8: 0x4E has foreground 14 =
  // 8 + 6, which becomes 8 + 3 = 11, and background 4, which becomes 1. With eight colours the 8
  // turns into bold instead, so 0x09 gives pen 4 and bold. Monochrome pens keep both colours at
  // -1, and background 7 becomes reverse.
  const struct {
    std::uint8_t attribute;
    ColourKind kind;
    Pen pen;
  } cases[] = {
      {0x07, ColourKind::sixteen, pen(7, 0)},                           // light grey on black
      {0x1F, ColourKind::sixteen, pen(15, 4)},                          // white on blue
      {0x4E, ColourKind::sixteen, pen(11, 1)},                          // yellow on red
      {0x30, ColourKind::sixteen, pen(0, 6)},                           // black on cyan
      {0x06, ColourKind::sixteen, pen(3, 0)},                           // brown
      {0x9F, ColourKind::sixteen, pen(15, 4, false, true)},             // blinking white on blue
      {0x1F, ColourKind::eight_with_bold, pen(7, 4, true)},             // bright as bold
      {0x09, ColourKind::eight_with_bold, pen(4, 0, true)},             // light blue
      {0x06, ColourKind::direct, pen(3, 0)},                            // brown, sent as its RGB
      {0x07, ColourKind::monochrome, Pen{}},                            // normal text
      {0x0F, ColourKind::monochrome, pen(-1, -1, true)},                // intensity as bold
      {0x70, ColourKind::monochrome, pen(-1, -1, false, false, true)},  // reverse
      {0x87, ColourKind::monochrome, pen(-1, -1, false, true)},         // blink
      {0xFF, ColourKind::monochrome, pen(-1, -1, true, true, true)},
  };
  for (const auto& row : cases) {
    // The attribute goes through int{} because a std::uint8_t would be streamed as a character.
    EXPECT_EQ(console::pen_of(row.attribute, row.kind), row.pen)
        << name_of(row.kind) << " attribute " << int{row.attribute};
  }
}

TEST(pens, monochrome_hides_text_in_its_own_background) {
  // The blink bit takes no part in the comparison: 0xF7 has foreground 7 and background 7. The
  // intensity bit does: 0x2A is 10 on 2, so its text stays.
  const struct {
    std::uint8_t attribute;
    bool shown_in_monochrome;
  } cases[] = {
      {0x00, false}, {0x11, false}, {0x77, false}, {0xF7, false},  // foreground = background
      {0x07, true},  {0x70, true},  {0x08, true},  {0x2A, true},   // readable in colour
  };
  for (const auto& row : cases) {
    EXPECT_EQ(console::shows_glyph(row.attribute, ColourKind::monochrome), row.shown_in_monochrome)
        << int{row.attribute};
    // With colours the glyph is sent even for equal colours, since the terminal then hides it by
    // itself.
    EXPECT_TRUE(console::shows_glyph(row.attribute, ColourKind::sixteen)) << int{row.attribute};
  }
}

TEST(pens, blanks_look_the_same_whatever_their_foreground) {
  using console::blank_pen;
  EXPECT_EQ(blank_pen(Pen{}), Pen{});
  // Both sides go through blank_pen, so the test fixes which pens are equal, not which foreground
  // a blank is given.
  EXPECT_EQ(blank_pen(pen(7, 4)), blank_pen(pen(15, 4)));
  EXPECT_EQ(blank_pen(pen(7, 4)), blank_pen(pen(1, 4, true)));
  EXPECT_NE(blank_pen(pen(7, 4)), blank_pen(pen(7, 1)));
  EXPECT_NE(blank_pen(pen(7, 4)), blank_pen(pen(7, 4, false, true)));       // blink shows
  EXPECT_NE(blank_pen(pen(-1, -1, false, false, true)), blank_pen(Pen{}));  // so does reverse
  EXPECT_EQ(blank_pen(pen(-1, -1, true)), Pen{});  // a bold monochrome blank is a plain one
  EXPECT_NE(blank_pen(pen(7, 0)), Pen{});          // grey on black is not the terminal's default
}

TEST(pens, sgr_sets_the_whole_pen_from_sgr_0) {
  // The order is 0, then 1, 5 and 7 for bold, blink and reverse, then foreground, then background.
  // Colour 15 is sent as 90 + 7 = 97 and background 4 as 40 + 4 = 44.
  const struct {
    Pen pen;
    ColourKind kind;
    const char* sgr;
  } cases[] = {
      {Pen{}, ColourKind::sixteen, "\x1b[0m"},
      {pen(15, 4), ColourKind::sixteen, "\x1b[0;97;44m"},
      {pen(15, 4, false, true), ColourKind::sixteen, "\x1b[0;5;97;44m"},
      {pen(7, 4, true), ColourKind::eight_with_bold, "\x1b[0;1;37;44m"},
      {pen(-1, -1, true, true, true), ColourKind::monochrome, "\x1b[0;1;5;7m"},
      {pen(3, 0), ColourKind::direct, "\x1b[0;38;2;170;85;0;48;2;0;0;0m"},
      {pen(12, 7), ColourKind::direct, "\x1b[0;38;2;85;85;255;48;2;170;170;170m"},
  };
  for (const auto& row : cases) {
    // Text already in the string must survive, as append_sgr adds to it.
    std::string out = "before";
    console::append_sgr(row.pen, row.kind, out);
    EXPECT_EQ(out, std::string("before") + row.sgr) << name_of(row.kind);
  }
}

TEST(pens, a_change_sends_only_what_changes_unless_something_is_switched_off) {
  // Switching off goes through SGR 0, which also clears the colours, so they must follow again:
  // blink off gives 0;37;44. Returning one colour to the default works the same way, so 7 on 4 to
  // -1 on 4 gives 0;44.
  const struct {
    Pen from, to;
    ColourKind kind;
    const char* sgr;
  } cases[] = {
      {pen(7, 4), pen(7, 4), ColourKind::sixteen, ""},
      {pen(7, 4), pen(0, 6), ColourKind::sixteen, "\x1b[30;46m"},
      {pen(7, 4), pen(15, 4), ColourKind::sixteen, "\x1b[97m"},
      {pen(7, 4), pen(7, 1), ColourKind::sixteen, "\x1b[41m"},
      {pen(7, 4), pen(7, 4, false, true), ColourKind::sixteen, "\x1b[5m"},
      {pen(7, 4, false, true), pen(7, 4), ColourKind::sixteen, "\x1b[0;37;44m"},  // blink off
      {pen(7, 4), pen(7, 4, true), ColourKind::eight_with_bold, "\x1b[1m"},
      {pen(7, 4, true), pen(7, 4), ColourKind::eight_with_bold, "\x1b[0;37;44m"},  // bold off
      {Pen{}, pen(-1, -1, false, false, true), ColourKind::monochrome, "\x1b[7m"},
      {pen(-1, -1, false, false, true), Pen{}, ColourKind::monochrome, "\x1b[0m"},
      {pen(7, 4), Pen{}, ColourKind::sixteen, "\x1b[0m"},  // colours back to the default
      {pen(7, 4), pen(-1, 4), ColourKind::sixteen, "\x1b[0;44m"},
      {pen(7, 4), pen(6, 4), ColourKind::direct, "\x1b[38;2;0;170;170m"},
  };
  for (const auto& row : cases) {
    // Starts empty, so a pair of equal pens must leave it empty.
    std::string out;
    console::append_sgr_change(row.from, row.to, row.kind, out);
    EXPECT_EQ(out, row.sgr) << name_of(row.kind) << ": " << int{row.from.foreground} << "/"
                            << int{row.from.background} << " to " << int{row.to.foreground} << "/"
                            << int{row.to.background};
  }
}

}  // namespace
