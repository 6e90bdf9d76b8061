#include "console/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <ostream>
#include <string>
#include <vector>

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

// The bytes with controls and non-ASCII bytes written as \xNN, for failure messages.
std::string visible(std::string_view bytes) {
  std::string out;
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x20 && b < 0x7F) {
      out += c;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    }
  }
  return out;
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
      // Modifiers give the unmodified key.
      {"\x1b[1;2A", {ext(72)}},
      {"\x1b[1;5B", {ext(80)}},
      {"\x1b[1;3H", {ext(71)}},
      {"\x1b[1;2P", {ext(59)}},
      {"\x1b[1;2S", {ext(62)}},
      {"\x1b[1;5R", {}},  // a cursor position report, not F3
      {"\x1b[5;5~", {ext(73)}},
      {"\x1b[24;2~", {ext(134)}},
      {"\x1bO5C", {ext(77)}},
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
      {"\x1b[Z", {}},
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
      {"\x1b\x1b[A", {chr(27), ext(72)}},
      {"\x1bx", {chr(27), chr('x')}},
      {"\x1b\r", {chr(27), chr(13)}},
      {"\x1b\xc3\xa9", {chr(27), chr(0x82)}},
      // A sequence left incomplete is dropped when the timeout passes.
      {"\x1b[", {}},
      {"\x1b[1;", {}},
      {"\x1bO", {}},
      {"\x1b[[", {}},
      // Several keys in one read.
      {"\x1b[A\x1b[B\x1bOPq\r", {ext(72), ext(80), ext(59), chr('q'), chr(13)}},
  };
  return cases;
}

TEST(key_decoder, decodes_every_sequence_form) {
  for (const Case& c : sequence_cases()) {
    EXPECT_EQ(decode(c.bytes), c.expected) << visible(c.bytes);
  }
}

TEST(key_decoder, a_split_at_any_position_decodes_the_same) {
  for (const Case& c : sequence_cases()) {
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(decode({c.bytes.substr(0, split), c.bytes.substr(split)}), c.expected)
          << visible(c.bytes) << " split after " << split;
    }
    std::vector<std::string> bytes;
    for (char b : c.bytes) bytes.emplace_back(1, b);
    EXPECT_EQ(decode(bytes), c.expected) << visible(c.bytes) << " one byte a read";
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
      {std::string(1, '\0'), {}},
      {" aZ~", {chr(' '), chr('a'), chr('Z'), chr('~')}},
  };
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << visible(c.bytes);
}

TEST(key_decoder, utf8_characters_arrive_as_code_page_437) {
  const Case cases[] = {
      {"\xc3\xa9", {chr(0x82)}},      // é
      {"\xe2\x96\x91", {chr(0xB0)}},  // ░
      {"\xc2\xa3", {chr(0x9C)}},      // £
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
    EXPECT_EQ(decode(c.bytes), c.expected) << visible(c.bytes);
    for (std::size_t split = 1; split < c.bytes.size(); ++split) {
      EXPECT_EQ(decode({c.bytes.substr(0, split), c.bytes.substr(split)}), c.expected)
          << visible(c.bytes) << " split after " << split;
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

TEST(key_decoder, bytes_read_late_still_complete_the_sequence) {
  // The rest was waiting unread while the program was busy: only a read that finds nothing
  // (expire) ends the sequence.
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.feed("[B", 5000, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), Keys{ext(80)});
}

TEST(key_decoder, after_the_timeout_a_new_byte_is_a_key_of_its_own) {
  KeyDecoder decoder;
  std::deque<KeyPress> keys;
  decoder.feed("\x1b", 0, keys);
  decoder.expire(25, keys);
  decoder.feed("x", 26, keys);
  EXPECT_EQ(Keys(keys.begin(), keys.end()), (Keys{chr(27), chr('x')}));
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
  EXPECT_EQ(decoder.wait_ms(110, 10), 10);  // never longer than the idle pause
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

TEST(key_decoder, escape_timeout_follows_ssh_connection) {
  const char* saved = std::getenv("SSH_CONNECTION");
  const std::string saved_value = saved ? saved : "";
  setenv("SSH_CONNECTION", "10.0.0.1 5000 10.0.0.2 22", 1);
  EXPECT_EQ(console::escape_timeout_for_environment(), console::escape_timeout_remote_ms);
  unsetenv("SSH_CONNECTION");
  EXPECT_EQ(console::escape_timeout_for_environment(), console::escape_timeout_local_ms);
  if (saved) setenv("SSH_CONNECTION", saved_value.c_str(), 1);
}

}  // namespace
