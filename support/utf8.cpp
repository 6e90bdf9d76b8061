/*
 * Converts between UTF-8 and code points; next_utf8 does the checking for one character, and
 * decode_utf8 repeats it over a text.
 */
#include "support/utf8.h"

namespace support {

Utf8Character next_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  if (lead < 0x80) return {lead, 1, nullptr};
  // The number of leading one bits gives the length; 0 marks a byte that cannot start a character,
  // such as a continuation byte.
  const std::size_t length = lead >= 0xF8   ? 0
                             : lead >= 0xF0 ? 4
                             : lead >= 0xE0 ? 3
                             : lead >= 0xC0 ? 2
                                            : 0;
  if (length == 0) return {lead, 1, "bad UTF-8 lead byte"};
  if (length > bytes.size()) return {lead, 1, "UTF-8 cut off"};
  // Keeps the lead's payload bits: for E2 96 88 the mask is 0x0F, which leaves 2, and the two
  // continuations make it 0x96 and then 0x2588.
  char32_t code = lead & (0x7Fu >> length);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[k]);
    if ((next & 0xC0) != 0x80) return {lead, 1, "bad UTF-8 continuation"};
    code = code << 6 | (next & 0x3Fu);
  }
  // Indexed by length: C0 80 gives 0, below the 0x80 at which two bytes start, and so is overlong.
  static constexpr char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length]) return {code, length, "overlong UTF-8"};
  if (code >= 0xD800 && code <= 0xDFFF) return {code, length, "a surrogate as UTF-8"};
  if (code > 0x10FFFF) return {code, length, "UTF-8 beyond U+10FFFF"};
  return {code, length, nullptr};
}

std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> codes;
  while (!text.empty()) {
    const Utf8Character character = next_utf8(text);
    codes.push_back(character.fault == nullptr ? character.code : 0xFFFD);
    // length is at least 1 even for a fault, so the loop ends.
    text.remove_prefix(character.length);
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
