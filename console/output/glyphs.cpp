#include "console/output/glyphs.h"

#include <string_view>

#include "console/screen/cp437.h"

namespace console {
namespace {

// Printable ASCII look-alikes of every code page 437 byte, for terminals without UTF-8.
constexpr std::string_view ascii_look_alike =
    " oov*****oooodd*"  // 00-0F  blank, faces, suits, bullets, male, female, notes, sun
    "><|!PS-|^v><L-^v"  // 10-1F  pointers, arrows, pilcrow, section, bar, right angle
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"   // 80-8F  accented letters
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--%%!<>"   // A0-AF
    "###|++++++|+++++"   // B0-BF  shades, lines
    "++++-++++++++=++"   // C0-CF
    "+++++++++++#####"   // D0-DF  lines, blocks
    "aBGnEoutOOOd8oen"   // E0-EF  Greek, infinity, intersection
    "=+><()/~o..vn2# ";  // F0-FF  maths, degree, dots, root, square, blank
static_assert(ascii_look_alike.size() == 256);

// The terminfo line-drawing name (the first of an acsc pair) that draws a code page 437
// byte best, or 0. Double lines are drawn with the single ones, blocks with the solid block.
constexpr std::array<char, 256> line_drawing_names = [] {
  std::array<char, 256> names{};
  constexpr std::string_view lines =
      "aaaxuuukkuxkjjjk"   // B0-BF
      "mvwtqnttmlvwtqnv"   // C0-CF
      "vwwmmllnnjl00000";  // D0-DF
  for (std::size_t i = 0; i < lines.size(); ++i) names[0xB0 + i] = lines[i];
  names[0x04] = '`';  // diamond
  names[0x07] = '~';  // bullet
  names[0x10] = '+';  // right-pointing triangle: right arrow
  names[0x11] = ',';  // left-pointing triangle: left arrow
  names[0x18] = '-';  // up arrow
  names[0x19] = '.';  // down arrow
  names[0x1A] = '+';  // right arrow
  names[0x1B] = ',';  // left arrow
  names[0x1E] = '-';  // up triangle
  names[0x1F] = '.';  // down triangle
  names[0x9C] = '}';  // pound sign
  names[0xE3] = '{';  // pi
  names[0xF1] = 'g';  // plus-minus
  names[0xF2] = 'z';  // greater than or equal
  names[0xF3] = 'y';  // less than or equal
  names[0xF8] = 'f';  // degree
  return names;
}();

Glyph utf8_glyph(std::uint8_t code, bool narrow_glyphs) {
  char32_t ch = cp437_to_unicode(code);
  // Blanks and anything the terminal would act on are sent as a space.
  if (code == 0 || code == 0xFF || ch < 0x20 || (ch >= 0x7F && ch <= 0xA0) || ch > 0xFFFF ||
      (ch >= 0xD800 && ch <= 0xDFFF)) {
    ch = ' ';
  }
  Glyph glyph;
  glyph.id = static_cast<std::uint16_t>(ch);
  if (ch < 0x80) {
    glyph.bytes[0] = static_cast<char>(ch);
    glyph.length = 1;
  } else if (ch < 0x800) {
    glyph.bytes[0] = static_cast<char>(0xC0 | (ch >> 6));
    glyph.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
    glyph.length = 2;
  } else {
    glyph.bytes[0] = static_cast<char>(0xE0 | (ch >> 12));
    glyph.bytes[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
    glyph.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
    glyph.length = 3;
  }
  glyph.narrow = ch < 0x80 || narrow_glyphs;
  return glyph;
}

}  // namespace

GlyphTable make_glyph_table(const TerminalCapabilities& capabilities) {
  GlyphTable table{};
  if (capabilities.utf8) {
    for (int code = 0; code < 256; ++code) {
      table[static_cast<std::size_t>(code)] =
          utf8_glyph(static_cast<std::uint8_t>(code), capabilities.narrow_glyphs);
    }
    return table;
  }
  std::array<char, 128> acs_send{};  // line-drawing name -> byte to send, 0 when absent
  if (!capabilities.enter_acs.empty()) {
    const std::string& pairs = capabilities.acs_chars;
    for (std::size_t i = 0; i + 1 < pairs.size(); i += 2) {
      const auto name = static_cast<unsigned char>(pairs[i]);
      const char send = pairs[i + 1];
      // Only printable bytes: content never reaches the terminal as a control character.
      if (name < 128 && send > ' ' && send < 0x7F) acs_send[name] = send;
    }
  }
  for (std::size_t code = 0; code < 256; ++code) {
    Glyph& glyph = table[code];
    const char name = line_drawing_names[code];
    const char send = name != 0 ? acs_send[static_cast<unsigned char>(name)] : '\0';
    if (send != 0) {
      glyph.bytes[0] = send;
      glyph.id = static_cast<std::uint16_t>(0x100 | static_cast<unsigned char>(send));
      glyph.line_drawing = true;
    } else {
      glyph.bytes[0] = ascii_look_alike[code];
      glyph.id = static_cast<unsigned char>(ascii_look_alike[code]);
    }
  }
  return table;
}

}  // namespace console
