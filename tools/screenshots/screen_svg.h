// Screen pictures: the cells of the support library's terminal emulator as an SVG image of
// the PC text screen, 9 x 16 pixels a cell, in the VGA palette.
//
// Glyphs are Unicode text in a monospace font, each placed on its own cell. The block, shade
// and box-drawing glyphs of code page 437 are drawn as shapes instead, so frames join and
// blocks fill their cells whatever font the viewer of the picture has. Blinking glyphs and
// the cursor (an underline in the cell's foreground colour, as on the PC) blink by a CSS
// animation. The same screen always gives the same bytes.
#pragma once

#include <string>

#include "support/emulator_screen.h"

namespace screenshots {

struct SvgOptions {
  int rows = 25;  // the top rows of the screen to draw
  int columns = 80;
  std::string title;   // the picture's <title>, for readers that cannot see it
  bool cursor = true;  // draw the cursor when the terminal shows it
  support::Rendering rendering = support::Rendering::colour16;
};

// The RGB colour of a PC colour number (0-15) in the VGA palette, as "#RRGGBB".
std::string vga_colour(int pc_colour);

// Draws the screen's top rows as an SVG document. Throws std::runtime_error naming the first
// cell whose colours are no PC attribute under the rendering.
std::string screen_svg(const support::EmulatorScreen& screen, const SvgOptions& options);

}  // namespace screenshots
