#include "console/input/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "support/bytes_text.h"

namespace console {
// Key presses print as "chr 27" or "ext 72" in failure messages.
void PrintTo(const KeyPress& key, std::ostream* out) {
  if (key.length == 0) {
    *out << "none";
  } else if (key.length == 1) {
    *out << "chr " << static_cast<int>(key.bytes[0]);
  } else {
    *out << "ext " << static_cast<int>(key.bytes[1]);
  }
}
}  // namespace console

namespace {

using console::KeyDecoder;
using console::KeyPress;
using Keys = std::vector<KeyPress>;

KeyPress chr(int code) {
  return KeyPress::character(static_cast<std::uint8_t>(code));
}
KeyPress ext(int scan) {
  return KeyPress::extended(static_cast<std::uint8_t>(scan));
}

// Feeds the pieces 1 ms apart (well inside the timeout), then lets the timeout pass.
Keys decode(const std::vector<std::string>& pieces) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  std::int64_t now = 1000;
  for (const std::string& piece : pieces) decoder.feed(piece, now++, keys);
  decoder.expire(now + 10000, keys);
  EXPECT_FALSE(decoder.pending());
  return Keys(keys.begin(), keys.end());
}

Keys decode(const std::string& bytes) {
  return decode(std::vector<std::string>{bytes});
}

struct Case {
  std::string bytes;
  Keys expected;
};

// Every form the decoder knows, and what it must make of near misses.
const std::vector<Case>& sequence_cases() {
  static const std::vector<Case> cases = {
      // Cursor keys, CSI and SS3 forms.
      {"\x1b[A", {ext(72)}},
      {"\x1b[B", {ext(80)}},
      {"\x1b[C", {ext(77)}},
      {"\x1b[D", {ext(75)}},
      {"\x1b[H", {ext(71)}},
      {"\x1b[F", {ext(79)}},
      {"\x1bOA", {ext(72)}},
      {"\x1bOB", {ext(80)}},
      {"\x1bOC", {ext(77)}},
      {"\x1bOD", {ext(75)}},
      {"\x1bOH", {ext(71)}},
      {"\x1bOF", {ext(79)}},
      // CSI n ~.
      {"\x1b[1~", {ext(71)}},
      {"\x1b[7~", {ext(71)}},
      {"\x1b[4~", {ext(79)}},
      {"\x1b[8~", {ext(79)}},
      {"\x1b[2~", {ext(82)}},
      {"\x1b[3~", {ext(83)}},
      {"\x1b[5~", {ext(73)}},
      {"\x1b[6~", {ext(81)}},
      {"\x1b[11~", {ext(59)}},
      {"\x1b[12~", {ext(60)}},
      {"\x1b[13~", {ext(61)}},
      {"\x1b[14~", {ext(62)}},
      {"\x1b[15~", {ext(63)}},
      {"\x1b[17~", {ext(64)}},
      {"\x1b[18~", {ext(65)}},
      {"\x1b[19~", {ext(66)}},
      {"\x1b[20~", {ext(67)}},
      {"\x1b[21~", {ext(68)}},
      {"\x1b[23~", {ext(133)}},
      {"\x1b[24~", {ext(134)}},
      // Function keys: SS3 P-S and the Linux console's CSI [ A-E.
      {"\x1bOP", {ext(59)}},
      {"\x1bOQ", {ext(60)}},
      {"\x1bOR", {ext(61)}},
      {"\x1bOS", {ext(62)}},
      {"\x1b[[A", {ext(59)}},
      {"\x1b[[B", {ext(60)}},
      {"\x1b[[C", {ext(61)}},
      {"\x1b[[D", {ext(62)}},
      {"\x1b[[E", {ext(63)}},
      // Modifiers give the PC's code for the modified key (the full table is below).
      {"\x1b[1;2A", {ext(72)}},
      {"\x1b[1;5B", {ext(145)}},
      {"\x1b[1;3H", {ext(151)}},
      {"\x1b[1;2P", {ext(84)}},
      {"\x1b[1;2S", {ext(87)}},
      {"\x1b[1;5R", {}},  // a cursor position report, not F3
      {"\x1b[5;5~", {ext(132)}},
      {"\x1b[24;2~", {ext(136)}},
      {"\x1bO5C", {ext(116)}},
      {"\x1bO5R", {ext(96)}},  // no report has this form: Ctrl+F3
      {"\x1b[1;1A", {ext(72)}},
      {"\x1b[1;17A", {ext(72)}},  // only Shift, Alt and Ctrl count
      {"\x1b[1;13A", {ext(141)}},
      {"\x1b[Z", {ext(15)}},  // Shift+Tab
      // The keypad in application mode.
      {"\x1bOM", {chr(13)}},
      {"\x1bOp", {chr('0')}},
      {"\x1bOq", {chr('1')}},
      {"\x1bOy", {chr('9')}},
      {"\x1bOj", {chr('*')}},
      {"\x1bOk", {chr('+')}},
      {"\x1bOl", {chr(',')}},
      {"\x1bOm", {chr('-')}},
      {"\x1bOn", {chr('.')}},
      {"\x1bOo", {chr('/')}},
      // Unknown sequences go whole, and what follows them is kept.
      {"\x1b[99~x", {chr('x')}},
      {"\x1b[~x", {chr('x')}},
      {"\x1b[2A", {}},
      {"\x1b[1;2;3A", {}},
      {"\x1b[?1;2cz", {chr('z')}},
      {"\x1b[<0;10;5Mz", {chr('z')}},
      {"\x1b[1:2Az", {chr('z')}},
      {"\x1b[ qz", {chr('z')}},
      {"\x1b[1 ; A", {}},
      {"\x1b[[F", {}},
      {"\x1bOz", {}},
      {"\x1bO1;2P", {}},
      {"\x1b[" + std::string(100, '1') + "~y", {chr('y')}},
      {"\x1b[" + std::string(100, ';') + "Ay", {chr('y')}},
      // A byte that cannot belong to the sequence cuts it and counts on its own.
      {"\x1b[1\x03", {chr(3)}},
      {"\x1b[1\x1b[B", {ext(80)}},
      {"\x1bO\x1bOB", {ext(80)}},
      {"\x1b[[\x1b[A", {ext(72)}},
      {"\x1b[\xc3\xa9", {chr(0x82)}},
      // Esc: alone, doubled, and before a key that starts no sequence (Alt+key).
      {"\x1b", {chr(27)}},
      {"\x1b\x1b", {chr(27), chr(27)}},
      {"\x1b\x1b\x1b", {chr(27), chr(27), chr(27)}},
      {"\x1b\x1b[A", {ext(152)}},  // Alt+Up, as some terminals send it
      {"\x1b\x1bOA", {ext(152)}},
      {"\x1b\x1b[5~", {ext(153)}},
      {"\x1b\x1b[1;5A", {ext(152)}},
      {"\x1b\x1b[[A", {ext(104)}},
      {"\x1b\x1bx", {chr(27), ext(45)}},
      {"\x1b\x1b\x1b[B", {chr(27), ext(160)}},
      {"\x1bx", {ext(45)}},
      {"\x1bX", {ext(45)}},  // ESC X alone: Alt+X, not the start of a string
      {"\x1b\r", {ext(28)}},
      {"\x1b\x7f", {ext(14)}},
      {"\x1b\t", {ext(165)}},
      {"\x1b\xc3\xa9", {}},  // Alt+é: no code
      {"\x1b\xe2\x96\x91x", {chr('x')}},
      {"\x1b ", {}},
      {"\x1b\x03", {}},
      {std::string("\x1b\0", 2), {}},
      {"\x1bx\x1by", {ext(45), ext(21)}},
      // ESC and an introducer alone: Alt with that key.
      {"\x1b[", {ext(26)}},
      {"\x1bO", {ext(24)}},
      {"\x1b]", {ext(27)}},
      {"\x1bP", {ext(25)}},
      {"\x1b_", {ext(130)}},
      {"\x1b^", {ext(125)}},
      {"\x1b\x1b[", {chr(27), ext(26)}},
      // A sequence left incomplete is dropped when the timeout passes.
      {"\x1b[1;", {}},
      {"\x1b[1", {}},
      {"\x1bO5", {}},
      {"\x1b[[", {}},
      {"\x1b]0;half a tit", {}},
      // Several keys in one read.
      {"\x1b[A\x1b[B\x1bOPq\r", {ext(72), ext(80), ext(59), chr('q'), chr(13)}},
  };
  return cases;
}

// Alt held with every key of a US keyboard that has an Alt code, row by row, unshifted and
// with Shift (Alt+! is Alt+1): ESC and the character. The PC numbers each row's keys one
// after another from the row's first code, so no key of a row can be skipped or swapped.
std::vector<Case> alt_key_cases() {
  struct Row {
    std::string_view unshifted;
    std::string_view shifted;
    int first_scan;
  };
  const Row rows[] = {
      {"1234567890", "!@#$%^&*()", 120},
      {"-=", "_+", 130},
      {"qwertyuiop[]", "QWERTYUIOP{}", 16},
      {"asdfghjkl;'`", "ASDFGHJKL:\"~", 30},
      {"\\", "|", 43},
      {"zxcvbnm,./", "ZXCVBNM<>?", 44},
  };
  std::vector<Case> cases;
  for (const Row& row : rows) {
    for (std::size_t i = 0; i < row.unshifted.size(); ++i) {
      const int scan = row.first_scan + static_cast<int>(i);
      cases.push_back({std::string("\x1b") + row.unshifted[i], {ext(scan)}});
      cases.push_back({std::string("\x1b") + row.shifted[i], {ext(scan)}});
    }
  }
  return cases;
}

// Each cursor, paging and function key in each form a terminal sends it with modifiers, and
// the PC's code for it plain and with Shift, Alt, Ctrl and combinations of them.
std::vector<Case> modifier_cases() {
  struct Key {
    std::string csi;  // the CSI form with "%" where the modifier goes, or empty
    std::string ss3;  // the SS3 form with "%", or empty
    int plain, shift, ctrl, alt;
  };
  const Key keys[] = {
      {"1;%A", "%A", 72, 72, 141, 152},  {"1;%B", "%B", 80, 80, 145, 160},
      {"1;%C", "%C", 77, 77, 116, 157},  {"1;%D", "%D", 75, 75, 115, 155},
      {"1;%H", "%H", 71, 71, 119, 151},  {"1;%F", "%F", 79, 79, 117, 159},
      {"1;%~", "", 71, 71, 119, 151},    {"7;%~", "", 71, 71, 119, 151},
      {"4;%~", "", 79, 79, 117, 159},    {"8;%~", "", 79, 79, 117, 159},
      {"5;%~", "", 73, 73, 132, 153},    {"6;%~", "", 81, 81, 118, 161},
      {"2;%~", "", 82, 82, 146, 162},    {"3;%~", "", 83, 83, 147, 163},
      {"1;%P", "%P", 59, 84, 94, 104},   {"1;%Q", "%Q", 60, 85, 95, 105},
      {"", "%R", 61, 86, 96, 106},       {"1;%S", "%S", 62, 87, 97, 107},
      {"11;%~", "", 59, 84, 94, 104},    {"12;%~", "", 60, 85, 95, 105},
      {"13;%~", "", 61, 86, 96, 106},    {"14;%~", "", 62, 87, 97, 107},
      {"15;%~", "", 63, 88, 98, 108},    {"17;%~", "", 64, 89, 99, 109},
      {"18;%~", "", 65, 90, 100, 110},   {"19;%~", "", 66, 91, 101, 111},
      {"20;%~", "", 67, 92, 102, 112},   {"21;%~", "", 68, 93, 103, 113},
      {"23;%~", "", 133, 135, 137, 139}, {"24;%~", "", 134, 136, 138, 140},
  };
  auto with = [](const std::string& form, int modifier) {
    const std::size_t at = form.find('%');
    return form.substr(0, at) + std::to_string(modifier) + form.substr(at + 1);
  };
  std::vector<Case> cases;
  for (const Key& key : keys) {
    // Modifier parameter: 2 Shift, 3 Alt, 4 Alt+Shift, 5 Ctrl, 6 Ctrl+Shift, 7 Ctrl+Alt, 8 all.
    const int expected[] = {key.shift, key.alt, key.alt, key.ctrl, key.ctrl, key.alt, key.alt};
    for (int modifier = 2; modifier <= 8; ++modifier) {
      const int code = expected[modifier - 2];
      if (!key.csi.empty()) cases.push_back({"\x1b[" + with(key.csi, modifier), {ext(code)}});
      if (!key.ss3.empty()) cases.push_back({"\x1bO" + with(key.ss3, modifier), {ext(code)}});
    }
    // An ESC before the sequence is Alt, with or without modifiers of its own.
    if (!key.csi.empty()) {
      cases.push_back({"\x1b\x1b[" + with(key.csi, 1), {ext(key.alt)}});
      cases.push_back({"\x1b\x1b[" + with(key.csi, 5), {ext(key.alt)}});
    }
    if (!key.ss3.empty()) cases.push_back({"\x1b\x1bO" + with(key.ss3, 2), {ext(key.alt)}});
  }
  return cases;
}

// rxvt's own forms of keys held with Shift or Ctrl: ESC [ a-d and ESC O a-d for the arrows,
// ESC [ n $, ^ and @ for the keys of ESC [ n ~. They give the codes of the table above.
std::vector<Case> rxvt_cases() {
  struct Arrow {
    char letter;
    int shift, ctrl, alt;
  };
  const Arrow arrows[] = {
      {'a', 72, 141, 152}, {'b', 80, 145, 160}, {'c', 77, 116, 157}, {'d', 75, 115, 155}};
  std::vector<Case> cases;
  for (const Arrow& arrow : arrows) {
    cases.push_back({std::string("\x1b[") + arrow.letter, {ext(arrow.shift)}});
    cases.push_back({std::string("\x1bO") + arrow.letter, {ext(arrow.ctrl)}});
    cases.push_back({std::string("\x1b\x1b[") + arrow.letter, {ext(arrow.alt)}});
    cases.push_back({std::string("\x1b\x1bO") + arrow.letter, {ext(arrow.alt)}});
  }
  struct Tilde {
    int n;
    int shift, ctrl, alt;
  };
  const Tilde tildes[] = {{7, 71, 119, 151},  {8, 79, 117, 159},  {5, 73, 132, 153},
                          {6, 81, 118, 161},  {2, 82, 146, 162},  {3, 83, 147, 163},
                          {11, 84, 94, 104},  {21, 93, 103, 113}, {23, 135, 137, 139},
                          {24, 136, 138, 140}};
  for (const Tilde& key : tildes) {
    const std::string n = std::to_string(key.n);
    cases.push_back({"\x1b[" + n + "$", {ext(key.shift)}});
    cases.push_back({"\x1b[" + n + "^", {ext(key.ctrl)}});
    cases.push_back({"\x1b[" + n + "@", {ext(key.ctrl)}});  // Ctrl counts before Shift
    cases.push_back({"\x1b\x1b[" + n + "$", {ext(key.alt)}});
  }
  // Near misses: no key, and what follows is kept.
  for (const char* bytes : {"\x1b[2ax", "\x1b[1;2ax", "\x1bO5ax", "\x1b[$yx", "\x1b[1;2$yx",
                            "\x1b[?2$yx", "\x1b[5;5^x", "\x1b[99$x", "\x1b[e", "\x1bOe"}) {
    const std::string text = bytes;
    cases.push_back({text, text.back() == 'x' ? Keys{chr('x')} : Keys{}});
  }
  return cases;
}

// Strings and reports a terminal sends: consumed whole, no key, and what follows is kept.
const std::vector<Case>& terminal_string_cases() {
  static const std::vector<Case> cases = {
      // OSC, ended by BEL or by ST, with UTF-8 and control bytes in its text.
      {"\x1b]0;a title\x07x", {chr('x')}},
      {"\x1b]11;rgb:0000/0000/0000\x1b\\x", {chr('x')}},
      {"\x1b]2;caf\xc3\xa9\x1b\\y", {chr('y')}},
      {"\x1b]0;\r\n\t\x7f\x1b\\x", {chr('x')}},
      {"\x1b]\x07x", {chr('x')}},
      // DCS, APC, PM and SOS end only at ST; a BEL is part of their text.
      {"\x1bP1$r0m\x1b\\x", {chr('x')}},
      {"\x1bP+r\x07q\x1b\\x", {chr('x')}},
      {"\x1b_Gi=1;OK\x1b\\x", {chr('x')}},
      {"\x1b^private\x1b\\x", {chr('x')}},
      {"\x1bXstart of string\x1b\\x", {chr('x')}},
      // A string cut by another sequence: the sequence counts.
      {"\x1bPq#0\x1b[A", {ext(72)}},
      {"\x1b]0;t\x1bx\x07y", {ext(45), chr(7), chr('y')}},  // ESC x: Alt+X, the rest typed
      // An ESC before the string does not carry over to the sequence that cuts it: no Esc
      // key comes out of it which would end the viewer.
      {"\x1b\x1b]0;t\x1bx", {ext(45)}},
      {"\x1b\x1bP1$r\x1b\x1b[A", {ext(152)}},
      // Mouse reports: old form (three raw bytes of value + 32), new form, and another form.
      {"\x1b[M !!z", {chr('z')}},
      {"\x1b[M#\x7f\xffz", {chr('z')}},
      {"\x1b[M\x1b[Az", {chr('z')}},  // the raw bytes are never keys, whatever they are
      {"\x1b[<0;10;5Mz", {chr('z')}},
      {"\x1b[<0;10;5mz", {chr('z')}},
      {"\x1b[<64;200;100Mz", {chr('z')}},
      {"\x1b[<35;1000;1000Mz", {chr('z')}},
      {"\x1b[32;10;5Mz", {chr('z')}},
      {"\x1b\x1b[M !!z", {chr('z')}},
      // A cursor position report and focus reports.
      {"\x1b[12;40Rz", {chr('z')}},
      {"\x1b[Iz", {chr('z')}},
      {"\x1b[Oz", {chr('z')}},
      // Bracketed paste: its characters are typed keys; sequences and Esc inside give none.
      {"\x1b[200~1,2\r\x1b[201~", {chr('1'), chr(','), chr('2'), chr(13)}},
      {"\x1b[200~a\x1b\x1b[Ab\x1bxc\x1b[201~d", {chr('a'), chr('b'), chr('c'), chr('d')}},
      {"\x1b[200~\x1b]0;t\x07\x1b\x1b[201~\x1b[B", {ext(80)}},
      {"\x1b[200~\x1b", {}},
      {"\x1b[200~ab", {chr('a'), chr('b')}},
      {"\x1b[201~x", {chr('x')}},
  };
  return cases;
}

// Every table of byte strings above.
std::vector<Case> all_cases() {
  std::vector<Case> cases = sequence_cases();
  for (const std::vector<Case>& more :
       {alt_key_cases(), modifier_cases(), rxvt_cases(), terminal_string_cases()}) {
    cases.insert(cases.end(), more.begin(), more.end());
  }
  return cases;
}

TEST(key_decoder, decodes_every_sequence_form) {
  for (const Case& c : all_cases()) {
    EXPECT_EQ(decode(c.bytes), c.expected) << support::escape_bytes(c.bytes);
  }
}

TEST(key_decoder, a_split_at_any_position_decodes_the_same) {
  for (const Case& c : all_cases()) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(decode({c.bytes.substr(0, split), c.bytes.substr(split)}), c.expected)
          << support::escape_bytes(c.bytes) << " split after " << split;
    }
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(decode(bytes), c.expected) << support::escape_bytes(c.bytes) << " one byte a read";
  }
}

TEST(key_decoder, single_bytes) {
  const Case cases[] = {
      {"\r", {chr(13)}},
      {"\n", {chr(13)}},
      {"\x7f", {chr(8)}},
      {"\b", {chr(8)}},
      {"\x03", {chr(3)}},
      {"\t", {chr(9)}},
      {"\x1a", {chr(26)}},
      {std::string(1, '\0'), {ext(3)}},  // Ctrl+Space
      {" aZ~", {chr(' '), chr('a'), chr('Z'), chr('~')}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(decode(c.bytes), c.expected) << support::escape_bytes(c.bytes);
}

TEST(key_decoder, utf8_characters_arrive_as_code_page_437) {
  const Case cases[] = {
      {"\xc3\xa9", {chr(0x82)}},      // é
      {"\xe2\x96\x91", {chr(0xB0)}},  // ░
      {"\xc2\xa3", {chr(0x9C)}},      // £
      {"\xc3\x87", {chr(0x80)}},      // Ç, the first code from 0x80
      {"\xc3\x9f", {chr(0xE1)}},      // ß
      {"\xc2\xb5", {chr(0xE6)}},      // µ
      {"\xc2\xa0", {chr(0xFF)}},      // no-break space
      {"\xe2\x95\x90", {chr(0xCD)}},  // ═
      {"\xc3\xa9\xc3\xa8", {chr(0x82), chr(0x8A)}},
      {"\xe2\x82\xac", {}},       // € is not in code page 437
      {"\xe4\xb8\xad", {}},       // 中
      {"\xf0\x9f\x98\x80", {}},   // an emoji
      {"\xe2\x98\xba", {}},       // ☺, the picture of code 1
      {"\xe2\x99\xaa", {}},       // ♪, the picture of code 13 (not Enter)
      {"\xe2\x8c\x82", {}},       // ⌂, the picture of code 127
      {"\x80\xbfx", {chr('x')}},  // stray continuation bytes
      {"\xc3x", {chr('x')}},      // cut short
      {"\xe2\x96x", {chr('x')}},
      {"\xc3\x1b[A", {ext(72)}},  // cut by a sequence
      {"\xc0\xa9", {}},           // overlong lead byte
      {"\xe0\x83\xa9", {}},       // é, overlong in three bytes
      {"\xf0\x80\x83\xa9", {}},   // é, overlong in four bytes
      {"\xed\xa0\x80", {}},       // a surrogate
      {"\xf4\x90\x80\x80", {}},   // above U+10FFFF
      {"\xf5\xff\xfe", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(decode(c.bytes), c.expected) << support::escape_bytes(c.bytes);
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(decode({c.bytes.substr(0, split), c.bytes.substr(split)}), c.expected)
          << support::escape_bytes(c.bytes) << " split after " << split;
    }
  }
}

// In a locale of another character set typed characters are read in it, one byte or several
// a character, and give the same code page 437 codes as in UTF-8.
TEST(key_decoder, typed_characters_in_the_locales_character_set_arrive_as_code_page_437) {
  const struct {
    const char* charset;
    std::string bytes;
    Keys expected;
  } cases[] = {
      {"ISO-8859-1",
       "1\xe9"
       "2\xbd"
       "3\xfc"
       "4",
       {chr('1'), chr(0x82), chr('2'), chr(0xAB), chr('3'), chr(0x81), chr('4')}},
      {"iso88591", "\xe9", {chr(0x82)}},  // the spelling of a locale name
      {"ISO-8859-1", "\xa3\xdf\xb5\xa0", {chr(0x9C), chr(0xE1), chr(0xE6), chr(0xFF)}},
      {"ISO-8859-1", "\xc7", {chr(0x80)}},  // Ç, the first code of the table from 0x80
      {"ISO-8859-1", "\x1b[A\xe9\r", {ext(72), chr(0x82), chr(13)}},
      {"ISO-8859-1", "\x1b\xe9", {}},            // Alt+é: no code
      {"ISO-8859-15", "\xa4\xe9", {chr(0x82)}},  // € is not in code page 437
      {"KOI8-R", "\xc1x", {chr('x')}},           // nor is the Cyrillic a
      {"CP1252", "\x80\xe9\xf1", {chr(0x82), chr(0xA4)}},
      {"EUC-JP", "\xa1\xde", {chr(0xF1)}},  // ± in two bytes
      {"EUC-JP", "\xa1x", {chr('x')}},      // cut short: the byte counts on its own
      {"EUC-JP", "\xa1\x1b[B", {ext(80)}},
      {"EUC-JP", "\xa1\xa1\xa1\xde", {chr(0xF1)}},      // first the ideographic space
      {"EUC-JP", "\xa1\x8f\xab\xb1", {chr(0x82)}},      // cut by the lead byte of é
      {"SHIFT_JIS", "\x81\x7d", {chr(0xF1)}},           // ±; 0x7D alone is `}`
      {"ANSI_X3.4-1968", "\xe9x\xc3\xa9", {chr('x')}},  // ASCII: nothing from 0x80
      {"no-such-charset", "\xe9x", {chr('x')}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.charset) + ": " + support::escape_bytes(c.bytes));
    std::vector<std::vector<std::string>> splits = {{c.bytes}, {}};
    for (char b : c.bytes) splits.back().emplace_back(1, b);
    for (const std::vector<std::string>& reads : splits) {
      KeyDecoder decoder(console::escape_timeout_local_ms, c.charset);
      std::deque<KeyPress> keys;
      std::int64_t now = 1000;
      for (const std::string& piece : reads) decoder.feed(piece, now++, keys);
      decoder.expire(now + 10000, keys);
      EXPECT_EQ(Keys(keys.begin(), keys.end()), c.expected) << reads.size() << " reads";
    }
  }
}

TEST(key_decoder, lone_escape_waits_for_the_timeout) {
  KeyDecoder decoder;  // 25 ms
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 100, keys);
  EXPECT_TRUE(decoder.pending());
  EXPECT_EQ(decoder.deadline(), 125);
  decoder.expire(124, keys);
  EXPECT_TRUE(keys.empty());
  EXPECT_TRUE(decoder.pending());
  decoder.expire(125, keys);
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys.front(), chr(27));
  EXPECT_FALSE(decoder.pending());
  decoder.expire(500, keys);
  EXPECT_EQ(keys.size(), 1u);  // given once
}

TEST(key_decoder, timeout_is_a_parameter) {
  KeyDecoder decoder(console::escape_timeout_remote_ms);
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.expire(99, keys);
  EXPECT_TRUE(keys.empty());
  decoder.expire(100, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{chr(27)});
}

TEST(key_decoder, each_byte_of_a_sequence_restarts_the_timeout) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.feed("[", 20, keys);
  decoder.expire(30, keys);  // 30 ms after ESC, 10 after '['
  EXPECT_TRUE(decoder.pending());
  decoder.feed("6~", 40, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{ext(81)});
  EXPECT_FALSE(decoder.pending());
}

TEST(key_decoder, an_esc_read_alone_and_followed_by_quiet_stays_esc) {
  // The Esc was read while output waited for the terminal; that wait then found nothing for
  // the timeout (expire). The next key, however much later it is read, is a key of its own.
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.expire(25, keys);
  decoder.feed("x", 5000, keys);
  decoder.feed("\x1b", 6000, keys);
  decoder.expire(6025, keys);
  decoder.feed("[B", 9000, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), (Keys{chr(27), chr('x'), chr(27), chr('['), chr('B')}));
}

TEST(key_decoder, keys_waiting_together_before_any_read_stay_one_key) {
  // The program could not read at all (it was stopped): what waited comes in one read, or in
  // reads with none between that found nothing, and is taken as the terminal sent it.
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1bx", 5000, keys);
  decoder.feed("\x1b", 6000, keys);
  decoder.feed("[B", 9000, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), (Keys{ext(45), ext(80)}));
}

TEST(key_decoder, after_the_timeout_a_new_byte_is_a_key_of_its_own) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.expire(25, keys);
  decoder.feed("x", 26, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), (Keys{chr(27), chr('x')}));
}

TEST(key_decoder, a_string_or_paste_left_open_ends_at_the_timeout) {
  KeyDecoder decoder;  // 25 ms
  std::deque<KeyPress> keys;
  decoder.feed("\x1b]0;no end", 0, keys);
  decoder.feed("more text", 20, keys);  // still the string's text
  decoder.expire(44, keys);
  EXPECT_TRUE(decoder.pending());
  decoder.expire(45, keys);
  EXPECT_FALSE(decoder.pending());
  decoder.feed("x", 50, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{chr('x')});

  keys.clear();
  decoder.feed("\x1b[200~ab", 100, keys);
  EXPECT_TRUE(decoder.pending());  // the paste's end is awaited
  EXPECT_EQ(decoder.wait_ms(100, 1000), 25);
  decoder.feed("\x1b", 110, keys);  // an Esc inside the paste
  decoder.expire(135, keys);
  EXPECT_FALSE(decoder.pending());
  decoder.feed("\x1b", 200, keys);  // after it: the Esc key again
  decoder.expire(225, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), (Keys{chr('a'), chr('b'), chr(27)}));
}

TEST(key_decoder, alt_needs_the_next_byte_before_the_timeout) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.feed("x", 24, keys);  // read before the timeout passed: Alt+X
  decoder.feed("\x1b", 100, keys);
  decoder.expire(125, keys);  // a read found nothing: Esc, and x a key of its own
  decoder.feed("x", 130, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), (Keys{ext(45), chr(27), chr('x')}));
}

TEST(key_decoder, wait_ms_runs_to_the_deadline_at_most) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  EXPECT_EQ(decoder.wait_ms(0, 50), 50);  // nothing pending: the idle pause
  decoder.feed("\x1b", 100, keys);
  EXPECT_EQ(decoder.wait_ms(100, 50), 25);
  EXPECT_EQ(decoder.wait_ms(110, 50), 15);
  EXPECT_EQ(decoder.wait_ms(125, 50), 0);
  EXPECT_EQ(decoder.wait_ms(9999, 50), 0);
  EXPECT_EQ(decoder.wait_ms(110, 0), 15);  // a reader that does not pause still waits
  decoder.feed("a", 111, keys);
  EXPECT_EQ(decoder.wait_ms(111, 50), 50);
}

TEST(key_decoder, partial_utf8_does_not_hold_the_reader) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\xc3", 0, keys);
  EXPECT_FALSE(decoder.pending());
  EXPECT_EQ(decoder.wait_ms(0, 50), 50);
  decoder.feed("\xa9", 3000, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{chr(0x82)});
}

TEST(key_decoder, reset_forgets_a_pending_sequence) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b[1", 0, keys);
  decoder.reset();
  EXPECT_FALSE(decoder.pending());
  decoder.feed("A", 1, keys);
  decoder.expire(1000, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{chr('A')});
}

TEST(key_decoder, reset_forgets_a_typed_character_begun) {
  KeyDecoder decoder(console::escape_timeout_local_ms, "EUC-JP");
  std::deque<KeyPress> keys;
  decoder.feed("\xa1", 0, keys);  // the first byte of a character of two
  decoder.reset();
  decoder.feed("\xa1\xde", 1, keys);  // ±
  decoder.expire(1000, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{chr(0xF1)});
}

TEST(key_decoder, a_long_paste_comes_through_in_order) {
  std::string paste;
  Keys expected;
  for (int i = 0; i < 10000; ++i) {
    if (i % 100 == 99) {
      paste += "\x1b[6~";
      expected.push_back(ext(81));
    } else {
      const char c = static_cast<char>('a' + i % 26);
      paste += c;
      expected.push_back(chr(c));
    }
  }
  std::vector<std::string> reads;  // as a reader with a 256-byte buffer would get it
  for (std::size_t at = 0; at < paste.size(); at += 256) reads.push_back(paste.substr(at, 256));
  EXPECT_EQ(decode(reads), expected);
}

TEST(key_decoder, escape_timeout_is_the_remote_one_when_any_ssh_variable_is_set) {
  using E = console::Environment;
  const struct {
    const char* what;
    E environment;
    int timeout;
  } cases[] = {
      {"no ssh variable", E{}, console::escape_timeout_local_ms},
      {"SSH_CONNECTION", E{.ssh_connection = "10.0.0.1 5000 10.0.0.2 22"},
       console::escape_timeout_remote_ms},
      {"SSH_CLIENT", E{.ssh_client = "10.0.0.1 5000 22"}, console::escape_timeout_remote_ms},
      {"SSH_TTY", E{.ssh_tty = "/dev/pts/3"}, console::escape_timeout_remote_ms},
      {"SSH_CLIENT set but empty: not remote", E{.ssh_client = ""},
       console::escape_timeout_local_ms},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(console::escape_timeout_for(c.environment), c.timeout) << c.what;
  }
}

}  // namespace
