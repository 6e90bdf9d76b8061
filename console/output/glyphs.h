// Glyphs: what is sent to the terminal for each code page 437 byte. Every byte is a glyph;
// 0x00 and 0xFF are blanks. With UTF-8 the glyph's Unicode character is sent. Otherwise a
// printable ASCII look-alike, or for lines, blocks and a few symbols the terminal's
// line-drawing character when its acsc has it. No byte of content is ever sent as a control
// character.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/output/capabilities.h"

namespace console {

struct Glyph {
  std::array<char, 3> bytes{' '};  // UTF-8, ASCII, or the byte sent in the line-drawing set
  std::uint8_t length = 1;
  // What the terminal shows: glyphs of equal id look the same. The Unicode character (all of
  // code page 437 lies in the Basic Multilingual Plane), 0x100 + the byte for the
  // line-drawing set, or a space for a blank.
  std::uint16_t id = ' ';
  bool line_drawing = false;  // sent while the line-drawing set is on
  // Drawn one column wide for certain, so the cursor's column after it can be trusted. A
  // glyph outside ASCII may be drawn two columns wide (East-Asian ambiguous width), unless
  // the terminal is known to draw every glyph narrow.
  bool narrow = true;

  bool blank() const { return id == ' '; }
  std::string_view text() const { return {bytes.data(), length}; }
};

// The glyph of each code page 437 byte, for a terminal with these capabilities.
using GlyphTable = std::array<Glyph, 256>;
GlyphTable make_glyph_table(const TerminalCapabilities& capabilities);

}  // namespace console
