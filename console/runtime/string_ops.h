// The string operations: joining, cutting, searching and making strings, each giving its
// result in a temporary of the string store's ring (string_store.h).
//
// An operation that receives a temporary as an argument releases it once it has read it. When
// the store is full, results are cut to the room left and code 14 is recorded; nothing is
// refused.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/runtime/string_store.h"

namespace console {

// An operand of a string operation: a descriptor (released after reading if it is a
// temporary) or a constant text, which lives outside the store like a program's literals.
class Operand {
 public:
  Operand(StringDescriptor& d) : descriptor_(&d) {}            // NOLINT: implicit by design
  Operand(std::string_view constant) : constant_(constant) {}  // NOLINT
  Operand(const char* constant) : constant_(constant) {}       // NOLINT

  std::uint16_t length() const;
  // The current text; re-read after anything that may compact the store.
  std::string_view text() const;
  // Releases the descriptor if it is a temporary.
  void done() const;

 private:
  StringDescriptor* descriptor_ = nullptr;
  std::string_view constant_;
};

// Stores a copy of a constant text in a temporary.
StringDescriptor& make_string(std::string_view text);

// a followed by b.
StringDescriptor& join(Operand a, Operand b);

// The first n bytes of s (all of s when n is at least its length; empty when n <= 0).
StringDescriptor& left_string(Operand s, std::int16_t n);

// The last n bytes of s (as left_string, from the other end).
StringDescriptor& right_string(Operand s, std::int16_t n);

// The piece of s from 1-based position start, n bytes long or to the end when n < 0.
// A start below 1 counts as 1; a start past the end gives the empty string.
StringDescriptor& mid_string(Operand s, std::int16_t start, std::int16_t n = -1);

// The 1-based position of the first occurrence of needle in haystack at or after start,
// or 0 when there is none. An empty needle is found at start (0 if start is past the end + 1).
std::int16_t find_string(Operand haystack, Operand needle, std::int16_t start = 1);

// s with the bytes a to z upper-cased; every other byte unchanged.
StringDescriptor& upper_case(Operand s);

// n copies of the byte code (empty when n <= 0).
StringDescriptor& repeat_byte(std::int16_t n, std::uint8_t code);

// n spaces.
StringDescriptor& spaces(std::int16_t n);

// value as decimal digits, after one blank when not negative and after "-" when negative.
StringDescriptor& number_text(std::int16_t value);

// The one-byte string of the low 8 bits of code.
StringDescriptor& char_string(std::int16_t code);

}  // namespace console
