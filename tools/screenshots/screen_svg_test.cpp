// Screen pictures: colours, glyphs drawn as shapes or text, blink and the cursor.
#include "tools/screenshots/screen_svg.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// A screen of one row fed with the bytes.
std::string picture(std::string_view bytes, int columns = 8) {
  support::EmulatorScreen screen(1, columns);
  screen.feed(bytes);
  screenshots::SvgOptions options;
  options.rows = 1;
  options.columns = columns;
  options.title = "a <test> & more";
  return screenshots::screen_svg(screen, options);
}

int count(const std::string& text, const std::string& part) {
  int n = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(screen_svg, colours_are_the_vga_palette_of_the_pc_attribute) {
  // SGR 44 is ANSI blue, PC colour 1; SGR 93 ANSI bright yellow, PC colour 14.
  const std::string svg = picture("\x1b[44;93mAB\x1b[0mC");
  EXPECT_NE(svg.find("<rect width=\"72\" height=\"16\" fill=\"#000000\"/>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<path fill=\"#0000AA\" d=\"M0 0h18v16h-18z\"/>"), std::string::npos) << svg;
  EXPECT_NE(svg.find("<text fill=\"#FFFF55\" x=\"0 9\" y=\"12\">AB</text>"), std::string::npos)
      << svg;
  EXPECT_NE(svg.find("<text fill=\"#AAAAAA\" x=\"18\" y=\"12\">C</text>"), std::string::npos)
      << svg;
  EXPECT_EQ(screenshots::vga_colour(6), "#AA5500");  // brown, not dark yellow
}

TEST(screen_svg, blocks_and_frames_are_shapes_and_other_glyphs_text) {
  const std::string svg = picture("█▄░╔═╗é&");
  EXPECT_NE(svg.find("d=\"M0 0h9v16h-9zM9 8h9v8h-9zM"), std::string::npos) << svg;
  EXPECT_NE(svg.find("fill-opacity=\"0.25\" d=\"M18 0h9v16h-9z\""), std::string::npos) << svg;
  // The corner of double lines in the cell at x 27: the outer lines start at one point, the
  // inner lines at another, so the corner closes on both.
  for (const char* line : {"M28.75 5.25h7.25v1.5", "M28.75 5.25h1.5v10.75", "M32.75 9.25h3.25v1.5",
                           "M32.75 9.25h1.5v6.75"}) {
    EXPECT_NE(svg.find(line), std::string::npos) << line << "\n" << svg;
  }
  EXPECT_NE(svg.find("x=\"54 63\" y=\"12\">é&amp;</text>"), std::string::npos) << svg;
  EXPECT_EQ(count(svg, "<text"), 1) << svg;
  EXPECT_NE(svg.find("<title>a &lt;test&gt; &amp; more</title>"), std::string::npos);
}

TEST(screen_svg, blinking_glyphs_and_the_cursor_blink_and_nothing_else) {
  const std::string steady = picture("AB\x1b[?25l");
  EXPECT_EQ(steady.find("class=\"blink\""), std::string::npos) << steady;
  const std::string svg = picture("A\x1b[5mB\x1b[0m");
  const auto group = svg.find("<g class=\"blink\">");
  ASSERT_NE(group, std::string::npos) << svg;
  EXPECT_LT(svg.find(">A</text>"), group) << svg;
  EXPECT_GT(svg.find(">B</text>"), group) << svg;
  // The cursor after B: an underline in the cell's foreground colour, blinking.
  EXPECT_NE(svg.find("<path fill=\"#AAAAAA\" d=\"M18 13h9v2h-9z\"/>", group), std::string::npos)
      << svg;
}

TEST(screen_svg, a_cell_without_a_pc_attribute_is_named) {
  support::EmulatorScreen screen(1, 4);
  screen.feed("ab\x1b[38;2;1;2;3mc");  // an RGB colour is no PC colour under colour16
  screenshots::SvgOptions options;
  options.rows = 1;
  options.columns = 4;
  try {
    screenshots::screen_svg(screen, options);
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("row 1, column 3"), std::string::npos) << error.what();
  }
}

}  // namespace
