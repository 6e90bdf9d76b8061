// Glyphs: what is sent for each code page 437 byte with UTF-8, with the line-drawing set and
// with neither, and which glyphs leave the cursor's column known.
#include "console/output/glyphs.h"

#include <gtest/gtest.h>

#include <string>

#include "console/screen/cp437.h"
#include "support/utf8.h"

namespace {

using console::Glyph;
using console::GlyphTable;
using console::TerminalCapabilities;

TerminalCapabilities utf8(bool narrow_glyphs = false) {
  TerminalCapabilities c;
  c.utf8 = true;
  c.narrow_glyphs = narrow_glyphs;
  return c;
}

TerminalCapabilities line_drawing(std::string acs_chars) {
  TerminalCapabilities c;
  c.utf8 = false;
  c.enter_acs = "\x1b(0";
  c.exit_acs = "\x1b(B";
  c.acs_chars = std::move(acs_chars);
  return c;
}

// A full set: arrows, block and lines.
constexpr const char* full_acsc = "++,,--..00``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";

TEST(glyphs, with_utf8_each_byte_is_its_code_page_character) {
  for (const bool narrow : {false, true}) {
    const GlyphTable table = console::make_glyph_table(utf8(narrow));
    for (int code = 0; code < 256; ++code) {
      const Glyph& glyph = table[static_cast<std::size_t>(code)];
      const char32_t character = console::cp437_to_unicode(static_cast<std::uint8_t>(code));
      const bool blank = code == 0x00 || code == 0x20 || code == 0xFF;
      EXPECT_EQ(glyph.blank(), blank) << code;
      EXPECT_EQ(glyph.text(), blank ? " " : support::encode_utf8(character)) << code;
      EXPECT_EQ(glyph.id, blank ? U' ' : character) << code;
      EXPECT_FALSE(glyph.line_drawing) << code;
      // Outside ASCII a terminal may draw it two columns wide, unless known not to.
      EXPECT_EQ(glyph.narrow, narrow || character < 0x80 || blank) << code;
    }
  }
}

TEST(glyphs, without_utf8_lines_use_the_line_drawing_set_and_the_rest_look_alikes) {
  const struct {
    std::uint8_t code;
    char full;  // sent with the full line-drawing set (inside smacs / rmacs)
    char bare;  // sent with none
  } cases[] = {
      {0xC4, 'q', '-'}, {0xCD, 'q', '='}, {0xB3, 'x', '|'}, {0xBA, 'x', '|'},
      {0xDA, 'l', '+'}, {0xD9, 'j', '+'}, {0xC5, 'n', '+'}, {0xB1, 'a', '#'},
      {0xDB, '0', '#'}, {0xF8, 'f', 'o'}, {0x18, '-', '^'}, {0x19, '.', 'v'},
  };
  const GlyphTable xterm = console::make_glyph_table(line_drawing(full_acsc));
  TerminalCapabilities none;
  none.utf8 = false;
  const GlyphTable bare = console::make_glyph_table(none);
  for (const auto& row : cases) {
    const Glyph& drawn = xterm[row.code];
    EXPECT_EQ(drawn.text(), std::string(1, row.full)) << int{row.code};
    EXPECT_TRUE(drawn.line_drawing) << int{row.code};
    EXPECT_EQ(bare[row.code].text(), std::string(1, row.bare)) << int{row.code};
    EXPECT_FALSE(bare[row.code].line_drawing) << int{row.code};
  }
  // Letters, accents and blanks are never in the line-drawing set.
  for (const auto& [code, text] :
       {std::pair{0x41, "A"}, {0x82, "e"}, {0x80, "C"}, {0x00, " "}, {0xFF, " "}}) {
    EXPECT_EQ(xterm[static_cast<std::size_t>(code)].text(), text) << code;
    EXPECT_FALSE(xterm[static_cast<std::size_t>(code)].line_drawing) << code;
  }
  // A line-drawing glyph and the ASCII byte sent for it look different to the terminal.
  EXPECT_NE(xterm[0xC4].id, xterm['q'].id);
}

TEST(glyphs, an_acsc_pair_that_sends_a_control_byte_is_passed_over) {
  const GlyphTable table = console::make_glyph_table(line_drawing("q\x0fx\x7f"));
  EXPECT_EQ(table[0xC4].text(), "-");  // 'q' would be sent as SI
  EXPECT_FALSE(table[0xC4].line_drawing);
  EXPECT_EQ(table[0xB3].text(), "|");  // 'x' as DEL
}

TEST(glyphs, no_byte_of_content_is_a_control_character) {
  for (const TerminalCapabilities& capabilities :
       {utf8(), line_drawing(full_acsc), line_drawing(""), TerminalCapabilities{}}) {
    const GlyphTable table = console::make_glyph_table(capabilities);
    for (int code = 0; code < 256; ++code) {
      const Glyph& glyph = table[static_cast<std::size_t>(code)];
      ASSERT_GE(glyph.length, 1) << code;
      for (const char c : glyph.text()) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << "code " << code << " sends " << int{byte};
      }
      // Without UTF-8 every glyph is one byte: drawn one column wide.
      if (!capabilities.utf8) {
        EXPECT_TRUE(glyph.narrow) << code;
      }
    }
  }
}

}  // namespace
