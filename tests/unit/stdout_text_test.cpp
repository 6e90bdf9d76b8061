// Code page 437 text in a locale's character set: the glyph where the set has it, else its
// ASCII look-alike, character by character.
#include "console/tty/stdout_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The banner's frame pieces: top left, double rule, top right, bar, bottom left, bottom right.
const std::string frame = "\xD5\xCD\xB8\xB3\xD4\xBE";

TEST(stdout_text, each_glyph_in_the_set_or_as_its_look_alike) {
  const struct {
    const char* charset;
    std::string text;
    std::string expected;
  } cases[] = {
      // UTF-8: every glyph as such; ASCII, controls included, as it is.
      {"", frame + " Ab\x82\xE1\xFB", "╒═╕│╘╛ Ab\u00E9\u00DF\u221A"},
      {"", std::string("\x18\t\x7F", 3), std::string("\x18\t\x7F", 3)},
      {"", std::string("\xFF"), " "},  // the blank glyph
      {"", "\x7F\x80", "\x7F\u00C7"},  // the last byte kept as it is, the first glyph
      // ASCII (the C locale): look-alikes only.
      {"ANSI_X3.4-1968", frame + " Ab\x82", "+=+|++ Abe"},
      {"ANSI_X3.4-1968", "\x7F\x80", std::string("\x7F") + 'C'},
      // Latin-1 has the letters but no box drawing.
      {"ISO-8859-1", frame + "\x80\x82\xE1", "+=+|++\xC7\xE9\xDF"},
      // Some of the frame, the rest as look-alikes, piece by piece.
      {"CP850", frame, "+\xCD+\xB3++"},
      {"KOI8-R", frame, "\xA2\xA0\xA6\x81\xA9\xAC"},
      {"IBM437", frame + "\x82", frame + "\x82"},
      // A stateful set ends in its initial state: ASCII after the text reads as ASCII.
      {"ISO-2022-JP", "\xB3\xCD", "\x1b$B(\"\x1b(B="},
      {"ISO-2022-JP", "\xB3", "\x1b$B(\"\x1b(B"},
      // A set iconv does not know: look-alikes.
      {"NO-SUCH-CHARSET", frame + "x", "+=+|++x"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(console::text_in_charset(row.text, row.charset), row.expected)
        << (*row.charset != '\0' ? row.charset : "UTF-8");
  }
}

}  // namespace
