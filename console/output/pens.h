// Pens: the renditions a terminal draws cells in, made from the screen's attribute bytes (the
// writer sends them as SGR). PC colour n is ANSI colour n with bits 0 and 2 swapped (PC 1
// blue is ANSI 4).
// - 16 or more colours: foreground 30+a (a < 8) or 90+a-8, background 40+a, blink 5.
// - 8 colours: the bright foregrounds as bold with 30+a-8.
// - direct colour: the exact VGA palette with 38;2;r;g;b and 48;2;r;g;b, blink 5.
// - monochrome (fewer than 8 colours): background 7 (light grey) is reverse video (7), the
//   intensity bit (foreground bit 3) is bold (1), bit 7 is blink (5); a cell whose foreground
//   is its background colour (text a colour screen would not show either) is a blank. So
//   0x07 is normal text, 0x0F bold, 0x70 reverse, 0x87 blinking, 0x00 and 0x11 blank, 0x77 a
//   reverse blank; 0x08 and 0x2A, readable in colour, are bold text.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "console/output/capabilities.h"

namespace console {

// PC colour number (0-7) to ANSI colour number, and back: bits 0 and 2 swapped.
inline constexpr std::array<std::int8_t, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// How a terminal shows colour.
enum class ColourKind { sixteen, eight_with_bold, direct, monochrome };

ColourKind colour_kind_of(const TerminalCapabilities& capabilities);

// A rendition as SGR sets it. Colours are ANSI numbers, foreground 0-15 and background 0-7,
// or default_colour: the terminal's own, which SGR 0 gives.
struct Pen {
  static constexpr std::int8_t default_colour = -1;
  std::int8_t foreground = default_colour;
  std::int8_t background = default_colour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  // As memory: five bytes compared at once rather than field by field, with no branch for
  // each field. The painter compares pens for nearly every cell it sends (make bench:
  // instructions per PgDn).
  friend bool operator==(const Pen& a, const Pen& b) {
    return std::memcmp(&a, &b, sizeof(Pen)) == 0;
  }
};
static_assert(std::has_unique_object_representations_v<Pen>);

// SGR 0: the terminal's default rendition.
inline constexpr Pen default_pen{};

// The pen that draws a cell of this attribute.
Pen pen_of(std::uint8_t attribute, ColourKind kind);

// False when the attribute shows no glyph at all: monochrome text in its own background.
bool shows_glyph(std::uint8_t attribute, ColourKind kind);

// The pen a blank drawn with this pen shows. A blank shows no foreground, so pens that differ
// only in foreground colour or bold give blanks that look the same; the default pen's are its
// own.
Pen blank_pen(const Pen& pen);

}  // namespace console
