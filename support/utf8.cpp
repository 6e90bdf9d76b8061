/*
 * Converts between UTF-8 and code points; decoding replaces a byte it cannot use and goes on, and
 * encoding picks the byte count from the size of the code.
 */
#include "support/utf8.h"

namespace support {

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> codes;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The top bits give the length: 110 is 2, 1110 is 3, 11110 is 4. A stray continuation byte
    // (10) gets 0 and is invalid.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1Fu)
                    : length == 3 ? (lead & 0x0Fu)
                                  : (lead & 0x07u);
    // Checked before the loop so that it cannot read past the end of text.
    bool valid = length != 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      code = code << 6 | (next & 0x3Fu);
    }
    if (!valid) {
      codes.push_back(0xFFFD);
      // Only one byte is dropped, so E2 82 41 gives U+FFFD twice and then 'A'.
      ++i;
      continue;
    }
    codes.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return codes;
}

std::string encode_utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    // U+2588 splits into 2, 0x16 and 0x08, giving E2 96 88.
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

}  // namespace support
