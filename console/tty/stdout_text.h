// Code page 437 text as text in a locale's character set, for standard output when it is not
// the terminal that shows the screen (a file, a pipe): what a reader of it shows is the
// glyphs the screen would show.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The text in the character set: bytes below 0x80 as ASCII, each other byte as its code page
// 437 glyph. charset: empty for UTF-8, else a name iconv knows ("ISO-8859-1", "KOI8-R"); a
// glyph the set has not, or every glyph of a set iconv does not know, becomes the glyph's
// ASCII look-alike (as a terminal without UTF-8 shows it: "=" for a double line).
std::string text_in_charset(std::string_view cp437_text, const std::string& charset);

}  // namespace console
