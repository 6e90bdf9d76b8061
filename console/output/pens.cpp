/*
 * Turns a PC attribute byte into the rendition that shows it: the capabilities choose a colour
 * kind, pen_of and shows_glyph read the attribute by that kind, and blank_pen drops what a blank
 * cannot show.
 */
#include "console/output/pens.h"

namespace console {

ColourKind colour_kind_of(const TerminalCapabilities& capabilities) {
  // Tested first, so too few colours mean monochrome even with direct_colour set.
  if (capabilities.colours < 8) return ColourKind::monochrome;
  if (capabilities.direct_colour) return ColourKind::direct;
  return capabilities.colours >= 16 ? ColourKind::sixteen : ColourKind::eight_with_bold;
}

Pen pen_of(std::uint8_t attribute, ColourKind kind) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  Pen pen;
  pen.blink = (attribute & 0x80) != 0;
  if (kind == ColourKind::monochrome) {
    pen.reverse = background == 7;
    pen.bold = (foreground & 8) != 0;
    return pen;
  }
  // 0x1E is foreground 14 on background 1: PC 6 is ANSI 3, giving 11, or 3 with bold for
  // eight_with_bold, on ANSI 4.
  const std::int8_t ansi = ansi_of_pc[static_cast<std::size_t>(foreground & 7)];
  if (kind == ColourKind::eight_with_bold) {
    pen.foreground = ansi;
    pen.bold = foreground >= 8;
  } else {
    pen.foreground = static_cast<std::int8_t>(foreground >= 8 ? ansi + 8 : ansi);
  }
  pen.background = ansi_of_pc[static_cast<std::size_t>(background)];
  return pen;
}

bool shows_glyph(std::uint8_t attribute, ColourKind kind) {
  return kind != ColourKind::monochrome || (attribute & 15) != ((attribute >> 4) & 7);
}

Pen blank_pen(const Pen& pen) {
  if (pen == default_pen) return pen;
  Pen look = pen;
  look.foreground = Pen::default_colour;
  look.bold = false;
  return look;
}

}  // namespace console
