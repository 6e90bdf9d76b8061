/*
 * Checks the quoting of file names from two sides: what a terminal would receive and what a shell
 * would read back. shell_reading undoes the quoting and harmless scans the output for control
 * bytes, so the first test can run through all 256 byte values without a table of expected forms.
 * The two table tests also pin exact quoted text, then pass it through shell_reading to show that
 * the original name returns. The helpers keep no state between calls.
 */
#include "console/tty/quoted_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "support/utf8.h"

namespace {

// Reads a quoted name back as a shell does: '...' literally, $'...' with its escapes, a
// backslash outside quotes taking the next byte as itself. Nothing when the quoting is broken.
std::optional<std::string> shell_reading(std::string_view quoted) {
  std::string out;
  std::size_t at = 0;
  while (at < quoted.size()) {
    const char c = quoted[at];
    if (c == '\'') {
      // Backslashes mean nothing between plain single quotes, so the next quote always closes the
      // section.
      const std::size_t end = quoted.find('\'', at + 1);
      if (end == std::string_view::npos) return std::nullopt;
      out.append(quoted.substr(at + 1, end - at - 1));
      at = end + 1;
    } else if (c == '$' && at + 1 < quoted.size() && quoted[at + 1] == '\'') {
      at += 2;
      for (;;) {
        if (at >= quoted.size()) return std::nullopt;
        if (quoted[at] == '\'') break;
        if (quoted[at] != '\\') {
          out += quoted[at++];
          continue;
        }
        if (++at >= quoted.size()) return std::nullopt;
        const char e = quoted[at];
        const std::string_view letters = "abtnvfr";
        if (const std::size_t i = letters.find(e); i != std::string_view::npos) {
          // The letters stand in the order of their codes, 7 to 13: n is at index 3 and gives 10,
          // the line feed.
          out += static_cast<char>(7 + i);
          ++at;
        } else if (e >= '0' && e <= '7') {
          int value = 0;
          // At most three octal digits belong to one escape, so a digit after them is ordinary
          // text. For \303 the value goes 3, 24, 195, which is byte 0xC3.
          for (int digits = 0;
               digits < 3 && at < quoted.size() && quoted[at] >= '0' && quoted[at] <= '7';
               ++digits) {
            value = value * 8 + (quoted[at++] - '0');
          }
          out += static_cast<char>(value);
        } else {
          out += e;  // \\ and \'
          ++at;
        }
      }
      // The inner loop breaks with at still on the closing quote; without this step that quote
      // would open a new section.
      ++at;
    } else if (c == '\\') {
      if (at + 1 >= quoted.size()) return std::nullopt;
      // This is how 'it'\''s' yields its apostrophe: the quotes close, \' adds one, and they open
      // again.
      out += quoted[at + 1];
      at += 2;
    } else {
      // Outside quotes only bytes the shell takes as themselves may stand.
      if (std::string_view(" \t\n;&|<>()$`\"'*?[]!{}^~#").find(c) != std::string_view::npos) {
        return std::nullopt;
      }
      out += c;
      ++at;
    }
  }
  return out;
}

// Empty text counts as valid. The view is a copy, so shortening it leaves the caller's text alone.
bool valid_utf8(std::string_view text) {
  while (!text.empty()) {
    const support::Utf8Character character = support::next_utf8(text);
    if (character.fault != nullptr) return false;
    text.remove_prefix(character.length);
  }
  return true;
}

// No byte of text can act on a terminal: no C0 control, no DEL, and no C1 control either
// as a raw byte or, when the text is UTF-8, as an encoded character.
testing::AssertionResult harmless(std::string_view text, bool utf8) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Plain char may be signed; without the cast 0x9B could be negative and pass for a byte below
    // 0x20.
    const auto byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x20 || byte == 0x7F || (!utf8 && byte >= 0x80)) {
      return testing::AssertionFailure() << "byte " << int{byte} << " at " << i;
    }
    // U+0080 to U+009F are encoded as C2 80 to C2 9F, so C2 9B is refused while C2 A0, a no-break
    // space, passes.
    if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
      return testing::AssertionFailure() << "a C1 control at " << i;
    }
  }
  // In UTF-8 mode a raw 0x9B gets through the loop and is refused here, as a continuation byte
  // without a lead.
  if (utf8 && !valid_utf8(text)) return testing::AssertionFailure() << "not valid UTF-8";
  return testing::AssertionSuccess();
}

TEST(quoted_name, every_byte_value_is_harmless_and_reads_back) {
  for (const bool utf8 : {true, false}) {
    for (int value = 0; value < 256; ++value) {
      SCOPED_TRACE(testing::Message() << (utf8 ? "UTF-8 " : "C ") << "byte " << value);
      const char byte = static_cast<char>(value);
      std::string between = "ab";
      between.insert(1, 1, byte);
      // The count constructor keeps a zero byte as a name of length one. The three shapes put the
      // byte alone, between plain letters, and next to itself.
      for (const std::string& name : {std::string(1, byte), between, std::string(3, byte)}) {
        const std::string quoted = console::quoted_name(name, utf8);
        EXPECT_TRUE(harmless(quoted, utf8)) << testing::PrintToString(quoted);
        // An empty optional never equals a string, so broken quoting fails here too.
        EXPECT_EQ(shell_reading(quoted), name) << testing::PrintToString(quoted);
      }
    }
  }
}

// The CSI name is written as two literals because \x takes every hex digit after it, and \x9b2
// would be read as one escape.
TEST(quoted_name, utf8_that_is_valid_stays_and_invalid_is_escaped) {
  const struct {
    const char* what;
    std::string name;
    std::string in_utf8;  // the quoted form in a UTF-8 locale
  } cases[] = {
      {"letters beyond ASCII", "caf\xc3\xa9.txt", "caf\xc3\xa9.txt"},
      {"a box glyph and an emoji", "\xe2\x95\x90\xf0\x9f\x99\x82", "\xe2\x95\x90\xf0\x9f\x99\x82"},
      {"a lone continuation byte", "a\x80z", "'a'$'\\200''z'"},
      {"a lead byte cut short", "a\xc3", "'a'$'\\303'"},
      {"an overlong slash", "\xc0\xaf", "$'\\300\\257'"},
      {"an encoded surrogate", "\xed\xa0\x80", "$'\\355\\240\\200'"},
      {"above U+10FFFF", "\xf4\x90\x80\x80", "$'\\364\\220\\200\\200'"},
      {"the C1 control CSI, encoded",
       "x\xc2\x9b"
       "2J",
       "'x'$'\\302\\233''2J'"},
      {"a Latin-1 byte", "na\xefve", "'na'$'\\357''ve'"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    const std::string quoted = console::quoted_name(row.name, true);
    EXPECT_EQ(quoted, row.in_utf8);
    EXPECT_TRUE(harmless(quoted, true));
    EXPECT_EQ(shell_reading(quoted), row.name);
    // Outside a UTF-8 locale no byte from 0x80 is shown as it is.
    const std::string in_c = console::quoted_name(row.name, false);
    // The table gives no form for this mode, so only the two properties are checked.
    EXPECT_TRUE(harmless(in_c, false)) << in_c;
    EXPECT_EQ(shell_reading(in_c), row.name);
  }
}

TEST(quoted_name, forms_of_common_names) {
  const struct {
    std::string name;
    const char* quoted;
  } cases[] = {
      {"README.TXT", "README.TXT"},  // nothing to quote
      {"/home/user/docs/notes-1_2.txt", "/home/user/docs/notes-1_2.txt"},
      {"", "''"},
      {"my file.txt", "'my file.txt'"},
      {"back\\slash.txt", "'back\\slash.txt'"},
      {"it's", "'it'\\''s'"},
      {"'", "\\'"},
      {"x\x1b[2J\x1b[1;1HOWNED\x1b[41m.txt",
       "'x'$'\\033''[2J'$'\\033''[1;1HOWNED'$'\\033''[41m.txt'"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\t", "$'\\t'"},
      {"\x7f'\x01", "$'\\177\\'\\001'"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.name));
    EXPECT_EQ(console::quoted_name(row.name, true), row.quoted);
    // Reads the table's own text, not the function's result, so a wrong expectation in the table
    // shows up by itself.
    EXPECT_EQ(shell_reading(row.quoted), row.name);
  }
}

}  // namespace
