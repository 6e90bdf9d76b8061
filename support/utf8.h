// UTF-8 both ways, for comparing what a terminal shows with what was meant.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace support {

// Splits UTF-8 text into code points (an invalid byte gives U+FFFD).
std::vector<char32_t> decode_utf8(std::string_view text);

// The UTF-8 bytes of a code point.
std::string encode_utf8(char32_t code);

}  // namespace support
