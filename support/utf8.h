// UTF-8 both ways, for comparing what a terminal shows with what was meant, and for the strict
// terminal's reading of what a program sends.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// The UTF-8 character at the start of some bytes: its code point and how many bytes it takes,
// or what is wrong with it. A lead byte that no character starts with, a continuation missing
// or cut off by the end is taken alone (length 1); an overlong form, a surrogate or a value
// beyond U+10FFFF is taken whole, with its value.
struct Utf8Character {
  char32_t code = 0;
  std::size_t length = 1;
  const char* fault = nullptr;  // null for a valid character
};
Utf8Character next_utf8(std::string_view bytes);  // bytes not empty

// Splits UTF-8 text into code points (each fault gives U+FFFD).
std::vector<char32_t> decode_utf8(std::string_view text);

// The UTF-8 bytes of a code point.
std::string encode_utf8(char32_t code);

}  // namespace support
