/*
 * Escapes bytes one at a time into a single printable line; for example, 0x07 becomes \x07.
 */
#include "support/bytes_text.h"

#include <cstdio>

namespace support {

std::string escape_bytes(std::string_view bytes) {
  std::string out;
  for (const char character : bytes) {
    // Without the cast a byte such as 0xE9 could be negative and be widened to more than two hex
    // digits.
    const auto byte = static_cast<unsigned char>(character);
    if (byte == 0x1b) {
      out += "\\e";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\\') {
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", byte);
      out += text;
    }
  }
  return out;
}

}  // namespace support
