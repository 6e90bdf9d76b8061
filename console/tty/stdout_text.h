// Standard output: a line of code page 437 text into the screen model when standard output
// shows on the screen, else written to it, as text in the locale's character set when it is
// not the terminal that shows the screen (a file, a pipe): what a reader of it shows is the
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

// Writes the text and CR LF into the screen model as echo_text does: standard output that
// shows on the screen.
void echo_line(std::string_view text);

// Writes the bytes to standard output. A pipe nobody reads refuses them (EPIPE) rather than
// ending the process. A refusal is recorded (raise_error) with the system's reason; after part
// of the bytes, the rest is lost and code 61 (disk full) is recorded, as for a full disk or a
// write that took nothing.
void write_standard_output(std::string_view bytes);

}  // namespace console
