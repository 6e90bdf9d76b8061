/*
 * Builds each result in a fresh temporary by the same steps: work out the length, ask the store
 * for room, copy what fits, then release the operands. The granted length can be smaller than the
 * one asked for, so copying goes by result.length. Operands are read again after the grant and
 * released only after the last read, because their text may move or be given up.
 */
#include "console/runtime/string_ops.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "console/runtime/ascii.h"

namespace console {
namespace {

void copy_into(StringDescriptor& d, std::size_t at, std::string_view text) {
  // An empty view may hold a null pointer, which memmove must not be given.
  if (text.empty()) return;
  std::memmove(text_bytes(d) + at, text.data(), text.size());
}

// Turns a signed count into one between 0 and limit: with limit 5, -3 gives 0 and 9 gives 5.
std::uint16_t clamp_count(std::int32_t n, std::uint16_t limit) {
  if (n <= 0) return 0;
  return static_cast<std::uint16_t>(std::min<std::int32_t>(n, limit));
}

}  // namespace

std::uint16_t Operand::length() const {
  if (descriptor_ != nullptr) return descriptor_->length;
  // A constant longer than any string counts as one byte too long, so storing it is cut.
  return static_cast<std::uint16_t>(
      std::min<std::size_t>(constant_.size(), std::size_t{max_string_length} + 1));
}

std::string_view Operand::text() const {
  if (descriptor_ != nullptr) return text_of(*descriptor_);
  return constant_.substr(0, length());
}

void Operand::done() const {
  if (descriptor_ != nullptr) release_if_temporary(*descriptor_);
}

StringDescriptor& make_string(std::string_view text) {
  // Operand caps an overlong text. The view itself is not re-read after the grant, so it must not
  // point into the store.
  const Operand source(text);
  StringDescriptor& result = new_temporary(source.length());
  copy_into(result, 0, source.text().substr(0, result.length));
  return result;
}

StringDescriptor& join(Operand a, Operand b) {
  // The sum is formed in 32 bits, so two long operands cannot wrap around.
  StringDescriptor& result = new_temporary(std::int32_t{a.length()} + b.length());
  // Room is granted first: the grant may compact the store and move the operands' text.
  const std::string_view first = a.text().substr(0, result.length);
  copy_into(result, 0, first);
  // When room is short, b loses its end first: "abc" and "def" with 4 bytes granted give "abcd".
  copy_into(result, first.size(), b.text().substr(0, result.length - first.size()));
  a.done();
  b.done();
  return result;
}

StringDescriptor& left_string(Operand s, std::int16_t n) {
  StringDescriptor& result = new_temporary(clamp_count(n, s.length()));
  copy_into(result, 0, s.text().substr(0, result.length));
  s.done();
  return result;
}

StringDescriptor& right_string(Operand s, std::int16_t n) {
  const std::uint16_t count = clamp_count(n, s.length());
  StringDescriptor& result = new_temporary(count);
  // The offset uses the count asked for, not the length granted: the last 3 of "abcdef" start at
  // offset 3, and a grant of 2 gives "de".
  copy_into(result, 0, s.text().substr(s.length() - count, result.length));
  s.done();
  return result;
}

StringDescriptor& mid_string(Operand s, std::int16_t start, std::int16_t n) {
  const std::int32_t first = std::max<std::int32_t>(start, 1);
  // With length 5, start 4 leaves 2 bytes; start 7 would leave -1, raised to 0.
  const std::int32_t available = std::max<std::int32_t>(s.length() - first + 1, 0);
  const std::int32_t count = n < 0 ? available : std::min<std::int32_t>(n, available);
  StringDescriptor& result = new_temporary(count);
  // A start past the end gives length 0 and must skip substr, which throws for an offset beyond
  // the text.
  if (result.length != 0) {
    copy_into(result, 0,
              s.text().substr(static_cast<std::size_t>(first - 1), std::size_t{result.length}));
  }
  s.done();
  return result;
}

std::int16_t find_string(Operand haystack, Operand needle, std::int16_t start) {
  const std::size_t from = static_cast<std::size_t>(std::max<std::int16_t>(start, 1)) - 1;
  const std::string_view text = haystack.text();
  std::int16_t found = 0;
  // Equality is let through so that an empty needle is found just past the last byte: start 4 in
  // "abc" gives 4.
  if (from <= text.size()) {
    const std::size_t at = text.find(needle.text(), from);
    if (at != std::string_view::npos) found = static_cast<std::int16_t>(at + 1);
  }
  haystack.done();
  needle.done();
  return found;
}

StringDescriptor& upper_case(Operand s) {
  StringDescriptor& result = new_temporary(s.length());
  copy_into(result, 0, s.text().substr(0, result.length));
  char* bytes = text_bytes(result);
  for (std::uint16_t i = 0; i < result.length; ++i) {
    bytes[i] = ascii_upper(bytes[i]);
  }
  s.done();
  return result;
}

StringDescriptor& repeat_byte(std::int16_t n, std::uint8_t code) {
  StringDescriptor& result = new_temporary(std::max<std::int16_t>(n, 0));
  if (result.length != 0) std::memset(text_bytes(result), code, result.length);
  return result;
}

StringDescriptor& spaces(std::int16_t n) {
  return repeat_byte(n, ' ');
}

StringDescriptor& number_text(std::int16_t value) {
  char digits[8];
  digits[0] = value < 0 ? '-' : ' ';
  // Widened before negating, since 32768 does not fit in 16 bits. The longest result, "-32768",
  // takes 6 of the 8 bytes.
  const std::int32_t magnitude = value < 0 ? -std::int32_t{value} : value;
  const auto end = std::to_chars(digits + 1, digits + sizeof digits, magnitude).ptr;
  return make_string(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

StringDescriptor& char_string(std::int16_t code) {
  const char byte = static_cast<char>(code & 0xFF);
  // The explicit length of 1 keeps a zero byte as a one-byte string.
  return make_string(std::string_view(&byte, 1));
}

}  // namespace console
