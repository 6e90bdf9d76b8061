/*
 * Checks the mapping between code page 437 bytes and Unicode in both directions. Sample codes pin
 * the forward direction, a walk over the codes from 1 to 255 shows that the reverse undoes it, and
 * characters without a code must give -1.
 */
#include "console/screen/cp437.h"

#include <gtest/gtest.h>

#include <set>

namespace {

TEST(cp437, glyphs_of_known_codes) {
  struct Case {
    std::uint8_t code;
    char32_t glyph;
  };
  const Case cases[] = {
      {0x00, U' '},      {0x01, U'\u263A'}, {0x08, U'\u25D8'}, {0x0D, U'\u266A'}, {0x18, U'\u2191'},
      {0x19, U'\u2193'}, {0x1F, U'\u25BC'}, {0x20, U' '},      {0x41, U'A'},      {0x7E, U'~'},
      {0x7F, U'\u2302'}, {0x80, U'\u00C7'}, {0x82, U'\u00E9'}, {0x9C, U'\u00A3'}, {0x9E, U'\u20A7'},
      {0xB0, U'\u2591'}, {0xB3, U'\u2502'}, {0xB8, U'\u2555'}, {0xBE, U'\u255B'}, {0xCD, U'\u2550'},
      {0xD4, U'\u2558'}, {0xD5, U'\u2552'}, {0xDB, U'\u2588'}, {0xDC, U'\u2584'}, {0xDF, U'\u2580'},
      {0xE1, U'\u00DF'}, {0xE6, U'\u00B5'}, {0xEE, U'\u03B5'}, {0xF9, U'\u2219'}, {0xFA, U'\u00B7'},
      {0xFE, U'\u25A0'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(static_cast<std::uint32_t>(console::cp437_to_unicode(c.code)),
              static_cast<std::uint32_t>(c.glyph))
        << "code " << static_cast<int>(c.code);
  }
}

TEST(cp437, every_code_but_zero_has_its_own_glyph_and_maps_back) {
  std::set<char32_t> seen;
  // Code 0 shows the same blank as 0x20, so starting there would break both the uniqueness check
  // and the way back. The counter is an int because a uint8_t would wrap after 255 and the loop
  // would not end.
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = console::cp437_to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph of code " << code << " repeats";
    EXPECT_EQ(console::unicode_to_cp437(glyph), code) << "code " << code;
  }
  EXPECT_EQ(console::unicode_to_cp437(U' '), 0x20);  // the blank of code 0 maps to 0x20
}

TEST(cp437, characters_outside_the_code_page_give_minus_one) {
  // U+007F is refused although byte 0x7F exists, since that byte shows U+2302. The last value lies
  // one past the end of Unicode, so it needs a cast instead of a character literal.
  for (char32_t c : {U'\u0000', U'\u0009', U'\u007F', U'\u00A9', U'\u20AC', U'\u4E2D',
                     U'\U0001F600', static_cast<char32_t>(0x110000)}) {
    EXPECT_EQ(console::unicode_to_cp437(c), -1) << static_cast<std::uint32_t>(c);
  }
}

}  // namespace
