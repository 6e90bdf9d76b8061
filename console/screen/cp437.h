// Code page 437, the character set of the PC text screen, and Unicode.
#pragma once

#include <cstdint>

namespace console {

// The Unicode character that shows code page 437 code `code` on a terminal. Every code has a
// glyph: 0x01-0x1F and 0x7F are the PC pictures (smileys, arrows, the house), 0x00 and 0xFF
// are blanks (U+0020 and U+00A0).
char32_t cp437_to_unicode(std::uint8_t code);

// The code page 437 code whose glyph is `character`, or -1 when code page 437 has none.
// U+0020 gives 0x20 (never 0x00, which shows the same blank).
int unicode_to_cp437(char32_t character);

}  // namespace console
