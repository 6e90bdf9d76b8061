// What the presenter needs to know about the terminal it writes for.
#pragma once

#include <string>

namespace console {

struct TerminalCapabilities {
  int colours = 8;               // colours the terminal shows (terminfo colors); < 8: monochrome
  bool direct_colour = false;    // the exact VGA palette through 38;2 and 48;2
  bool utf8 = true;              // glyphs as UTF-8; else look-alikes and the line-drawing set
  bool column_address = true;    // CHA `ESC [ c G` is understood (terminfo hpa); else CUP
  bool erase_characters = true;  // ECH `ESC [ n X` is understood (terminfo ech)
  // Every glyph sent is drawn one column wide. None of the code page's characters is wide;
  // 112 are East-Asian ambiguous, which terminals draw narrow unless set up for Chinese,
  // Japanese or Korean.
  bool narrow_glyphs = false;
  // Background colour erase (terminfo bce): erased cells take the current SGR background.
  // Without it only erasing in the default rendition has a known result.
  bool background_colour_erase = false;
  std::string enter_acs;   // terminfo smacs; empty: no line-drawing set
  std::string exit_acs;    // terminfo rmacs
  std::string enable_acs;  // terminfo enacs, sent once before the set is used
  std::string acs_chars;   // terminfo acsc: pairs of (line-drawing name, byte to send)
  int rows = 25;           // the terminal's size
  int columns = 80;
};

}  // namespace console
