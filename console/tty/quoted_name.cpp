#include "console/tty/quoted_name.h"

#include <cstdio>
#include <cstring>

#include "console/tty/process_environment.h"

namespace console {
namespace {

// Bytes a shell takes as themselves anywhere in a word.
bool plain_byte(unsigned char byte) {
  if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
      (byte >= '0' && byte <= '9')) {
    return true;
  }
  return std::strchr("%+,-./:=@_", byte) != nullptr && byte != 0;
}

// The length of the printable UTF-8 character at the start of text (2 to 4 bytes), or 0 when
// the bytes there are no valid sequence or encode a C1 control (U+0080 to U+009F).
std::size_t printable_sequence(std::string_view text) {
  const auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = at(0);
  std::size_t length = 0;
  unsigned char low = 0x80;  // the range of the byte after the lead
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    if (lead == 0xC2) low = 0xA0;  // C2 80 to C2 9F are the C1 controls
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (text.size() < length || at(1) < low || at(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (at(i) < 0x80 || at(i) > 0xBF) return 0;
  }
  return length;
}

// The escape of one byte inside $'...': the shell's letter for the common controls, else
// three octal digits.
void append_escape(std::string& out, unsigned char byte) {
  static constexpr struct {
    unsigned char byte;
    char letter;
  } letters[] = {{7, 'a'}, {8, 'b'}, {9, 't'}, {10, 'n'}, {11, 'v'}, {12, 'f'}, {13, 'r'}};
  for (const auto& [code, letter] : letters) {
    if (code == byte) {
      out += '\\';
      out += letter;
      return;
    }
  }
  char digits[5];
  std::snprintf(digits, sizeof digits, "\\%03o", byte);
  out += digits;
}

}  // namespace

std::string quoted_name(std::string_view name, bool utf8_locale) {
  // Splits name into printable pieces (a byte, or one UTF-8 character) and bytes to escape.
  const auto printable_length = [&](std::size_t at) -> std::size_t {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte >= 0x20 && byte < 0x7F) return 1;
    if (byte < 0x80 || !utf8_locale) return 0;
    return printable_sequence(name.substr(at));
  };

  bool plain = !name.empty();
  for (std::size_t at = 0; plain && at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    const std::size_t length = byte < 0x80 ? (plain_byte(byte) ? 1 : 0) : printable_length(at);
    plain = length > 0;
    at += length;
  }
  if (plain) return std::string(name);

  // Where the output stands: outside quotes, inside '...', or inside $'...'.
  enum class Quote { none, single, dollar };
  Quote quote = Quote::none;
  std::string out;
  const auto enter = [&](Quote wanted) {
    if (quote == wanted) return;
    if (quote != Quote::none) out += '\'';
    if (wanted == Quote::single) out += '\'';
    if (wanted == Quote::dollar) out += "$'";
    quote = wanted;
  };
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = printable_length(at);
    if (length == 0) {
      enter(Quote::dollar);
      append_escape(out, static_cast<unsigned char>(name[at]));
      ++at;
    } else if (name[at] == '\'') {
      // A quote cannot stand inside '...': it is written escaped, outside or in $'...'.
      if (quote == Quote::single) enter(Quote::none);
      out += "\\'";
      ++at;
    } else {
      enter(Quote::single);
      out.append(name.substr(at, length));
      at += length;
    }
  }
  if (name.empty()) enter(Quote::single);
  enter(Quote::none);
  return out;
}

std::string quoted_name(std::string_view name, const Environment& environment) {
  // The character set the terminal is served in: the one the locale variables name.
  return quoted_name(name, locale_character_set(environment).utf8);
}

std::string quoted_name(std::string_view name) {
  return quoted_name(name, process_environment());
}

}  // namespace console
