// The key decoder with arbitrary bytes, arbitrary splits across reads and arbitrary pauses.
//
// Two kinds of input, chosen by the first byte:
// - raw bytes: every key delivered must be one of the table's extended keys or a plain
//   character code, a character below 128 must stand in the input as that byte (or be Enter
//   from CR, LF or keypad Enter, or Backspace from DEL), no more keys come out than bytes
//   went in, and ASCII without ESC decodes byte by byte;
// - a stream of known keys (sequences of the table with modifiers, Alt+key, lone Esc before a
//   pause, UTF-8 characters of code page 437, terminal strings, mouse reports, bracketed
//   pastes, plain bytes): the keys delivered must be exactly those keys.
// In both, the bytes are fed split at input-chosen points with input-chosen clock gaps, and
// the keys must be the same as when every stretch between two pauses is fed in one read.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

#include "console/input/key_decoder.h"
#include "support/reference/cp437.h"
#include "support/utf8.h"

namespace {

using console::KeyPress;

// A stretch of bytes fed as it arrives, ended by a pause in which a read finds nothing.
struct Stretch {
  std::string bytes;
  std::vector<std::size_t> cuts;  // offsets where one read ends and the next begins
  std::vector<int> gaps_ms;       // clock gap before each read
  bool pause_after = false;       // the reader found nothing long enough for expire
};

const std::vector<Stretch>* current = nullptr;  // what is being decoded, for the report

[[noreturn]] void fail(const char* what, const std::string& detail = {}) {
  std::fprintf(stderr, "key decoder: %s %s\ninput:", what, detail.c_str());
  for (const Stretch& stretch : *current) {
    for (const char c : stretch.bytes) std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
    if (stretch.pause_after) std::fprintf(stderr, " (pause)");
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

std::string describe(const std::deque<KeyPress>& keys) {
  std::string text;
  for (const KeyPress& key : keys) {
    char item[16];
    if (key.length == 2) {
      std::snprintf(item, sizeof item, "[0,%u] ", key.bytes[1]);
    } else {
      std::snprintf(item, sizeof item, "%u ", key.bytes[0]);
    }
    text += item;
  }
  return text;
}

// The PC's codes, written out here apart from the decoder's tables: each key plain and with
// Shift, Ctrl and Alt (Alt before Ctrl before Shift).
struct ReferenceKey {
  std::uint8_t plain, shift, ctrl, alt;
};
constexpr ReferenceKey reference_keys[] = {
    {71, 71, 119, 151},   {72, 72, 141, 152},   {73, 73, 132, 153}, {75, 75, 115, 155},
    {77, 77, 116, 157},   {79, 79, 117, 159},   {80, 80, 145, 160}, {81, 81, 118, 161},
    {82, 82, 146, 162},   {83, 83, 147, 163},   {59, 84, 94, 104},  {60, 85, 95, 105},
    {61, 86, 96, 106},    {62, 87, 97, 107},    {63, 88, 98, 108},  {64, 89, 99, 109},
    {65, 90, 100, 110},   {66, 91, 101, 111},   {67, 92, 102, 112}, {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140},
};

// The code of a key given by its plain code, with a terminal's modifier parameter.
std::uint8_t reference_modified(std::uint8_t plain, int parameter) {
  const int bits = parameter > 1 ? (parameter - 1) & 7 : 0;
  for (const ReferenceKey& key : reference_keys) {
    if (key.plain != plain) continue;
    if (bits & 2) return key.alt;
    if (bits & 4) return key.ctrl;
    if (bits & 1) return key.shift;
    return key.plain;
  }
  std::abort();
}

// The code of Alt with the key of a character (US keyboard, either case), or 0.
std::uint8_t reference_alt(std::uint8_t byte) {
  static const char* const rows[] = {"qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
  static const int first[] = {16, 30, 43};
  static const char* const digits = "1234567890-=";
  static const char* const shifted_digits = "!@#$%^&*()_+";
  static const char* const shifted[] = {"QWERTYUIOP{}", "ASDFGHJKL:\"~", "|ZXCVBNM<>?"};
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; rows[row][i] != '\0'; ++i) {
      if (rows[row][i] == byte || shifted[row][i] == byte)
        return static_cast<std::uint8_t>(first[row] + i);
    }
  }
  for (int i = 0; digits[i] != '\0'; ++i) {
    if (digits[i] == byte || shifted_digits[i] == byte) return static_cast<std::uint8_t>(120 + i);
  }
  if (byte == 0x7F || byte == 8) return 14;
  if (byte == '\t') return 165;
  if (byte == '\r' || byte == '\n') return 28;
  return 0;
}

bool known_scan(std::uint8_t scan) {
  if (scan == 15 || scan == 3) return true;  // Shift+Tab, Ctrl+Space
  for (const ReferenceKey& key : reference_keys) {
    if (scan == key.plain || scan == key.shift || scan == key.ctrl || scan == key.alt) return true;
  }
  for (int byte = 1; byte < 128; ++byte) {
    if (reference_alt(static_cast<std::uint8_t>(byte)) == scan) return true;
  }
  return false;
}

// Feeds the stretches split as they say; with whole set, each stretch in one read instead.
std::deque<KeyPress> decode(const std::vector<Stretch>& stretches, bool whole) {
  console::KeyDecoder decoder;
  std::deque<KeyPress> keys;
  std::int64_t now = 1000;
  for (const Stretch& stretch : stretches) {
    std::size_t from = 0;
    std::vector<std::size_t> cuts = whole ? std::vector<std::size_t>{} : stretch.cuts;
    cuts.push_back(stretch.bytes.size());
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const std::size_t to = cuts[i];
      if (!whole && i < stretch.gaps_ms.size()) {
        now += stretch.gaps_ms[i];
        // A read that finds nothing before the deadline must change nothing.
        if (decoder.pending() && now < decoder.deadline()) {
          const std::size_t before = keys.size();
          decoder.expire(now, keys);
          if (keys.size() != before) fail("expire before the deadline gave a key");
        }
      }
      const int wait = decoder.wait_ms(now, 50);
      if (wait < 0 || wait > 50) fail("wait_ms out of range");
      decoder.feed(std::string_view(stretch.bytes).substr(from, to - from), now, keys);
      from = to;
    }
    if (stretch.pause_after) {
      now = decoder.deadline() + 1 > now ? decoder.deadline() + 1 : now + 1;
      if (decoder.wait_ms(now, 50) != 0 && decoder.pending()) fail("wait_ms after the deadline");
      decoder.expire(now, keys);
      if (decoder.pending()) fail("still pending after expire");
    }
  }
  decoder.expire(now + 100000, keys);
  return keys;
}

// The key of a character code as the decoder gives plain bytes.
void plain_byte(std::uint8_t byte, std::deque<KeyPress>& keys) {
  if (byte == 0) {
    keys.push_back(KeyPress::extended(3));  // Ctrl+Space
  } else if (byte == '\n' || byte == '\r') {
    keys.push_back(KeyPress::character(13));
  } else if (byte == 0x7F || byte == 8) {
    keys.push_back(KeyPress::character(8));
  } else {
    keys.push_back(KeyPress::character(byte));
  }
}

// One key of the table with the bytes a terminal sends for it.
struct Token {
  std::string bytes;
  std::deque<KeyPress> keys;
  bool needs_pause = false;  // a lone Esc: only a pause completes it
};

// Printable ASCII text of up to 20 bytes for the inside of a string or a paste.
std::string printable_text(FuzzedDataProvider& input) {
  std::string text;
  const int length = input.ConsumeIntegralInRange(0, 20);
  for (int i = 0; i < length; ++i) {
    text += static_cast<char>(input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E));
  }
  return text;
}

Token make_token(FuzzedDataProvider& input) {
  Token token;
  auto extended = [&](std::uint8_t scan) { token.keys.push_back(KeyPress::extended(scan)); };
  const int modifier_number = input.ConsumeIntegralInRange(2, 16);
  const std::string modifier = std::to_string(modifier_number);
  switch (input.ConsumeIntegralInRange(0, 15)) {
    case 0: {  // cursor keys and Home / End, CSI or SS3, plain or with a modifier
      static const char letters[] = "ABCDHF";
      static const std::uint8_t scans[] = {72, 80, 77, 75, 71, 79};
      const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, 5);
      bool modified = false;
      char letter = letters[which];
      int parameter = modifier_number;
      switch (input.ConsumeIntegralInRange(0, 5)) {
        case 4:  // rxvt's arrows: ESC [ a-d with Shift, ESC O a-d with Ctrl
        case 5:
          if (which < 4) {
            const bool ctrl = input.ConsumeBool();
            token.bytes = ctrl ? "\x1bO" : "\x1b[";
            letter = static_cast<char>(letter - 'A' + 'a');
            parameter = ctrl ? 5 : 2;
            modified = true;
            break;
          }
          [[fallthrough]];
        case 0:
          token.bytes = "\x1b[";
          break;
        case 1:
          token.bytes = "\x1bO";
          break;
        case 2:
          token.bytes = "\x1b[1;" + modifier;
          modified = true;
          break;
        default:
          token.bytes = "\x1bO" + modifier;
          modified = true;
          break;
      }
      token.bytes += letter;
      extended(reference_modified(scans[which], modified ? parameter : 1));
      break;
    }
    case 1: {  // ESC [ n ~ and ESC [ n ; m ~
      static const int numbers[] = {1,  7,  4,  8,  2,  3,  5,  6,  11, 12,
                                    13, 14, 15, 17, 18, 19, 20, 21, 23, 24};
      static const std::uint8_t scans[] = {71, 71, 79, 79, 82, 83, 73, 81, 59,  60,
                                           61, 62, 63, 64, 65, 66, 67, 68, 133, 134};
      const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, 19);
      token.bytes = "\x1b[" + std::to_string(numbers[which]);
      const bool modified = input.ConsumeBool();
      if (modified) token.bytes += ";" + modifier;
      // rxvt's ends for Shift, Ctrl, Ctrl and Shift in place of ~
      static const struct {
        char end;
        int parameter;
      } ends[] = {{'~', 1}, {'$', 2}, {'^', 5}, {'@', 6}};
      const auto& end = ends[modified ? 0 : input.ConsumeIntegralInRange(0, 3)];
      token.bytes += end.end;
      extended(reference_modified(scans[which], modified ? modifier_number : end.parameter));
      break;
    }
    case 2: {  // F1-F4: ESC O P-S, ESC [ 1 ; m P-S (not R: a cursor position report looks so)
      const int which = input.ConsumeIntegralInRange(0, 3);
      const bool ss3 = input.ConsumeBool() || which == 2;
      token.bytes = ss3 ? "\x1bO" : "\x1b[1;" + modifier;
      token.bytes += static_cast<char>('P' + which);
      extended(
          reference_modified(static_cast<std::uint8_t>(59 + which), ss3 ? 1 : modifier_number));
      break;
    }
    case 3: {  // the Linux console's F1-F5
      const int which = input.ConsumeIntegralInRange(0, 4);
      token.bytes = std::string("\x1b[[") + static_cast<char>('A' + which);
      extended(static_cast<std::uint8_t>(59 + which));
      break;
    }
    case 4: {  // the keypad in application mode
      static const char keypad[] = "*+,-./0123456789";
      const int which = input.ConsumeIntegralInRange(0, 15);
      token.bytes = std::string("\x1bO") + static_cast<char>('j' + which);
      token.keys.push_back(KeyPress::character(static_cast<std::uint8_t>(keypad[which])));
      break;
    }
    case 5:
      token.bytes = "\x1bOM";
      token.keys.push_back(KeyPress::character(13));
      break;
    case 6: {  // Alt+key: ESC and a printable byte that starts no sequence or string
      auto byte = input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0x7E);
      if (std::string_view("[O]P_^X").find(static_cast<char>(byte)) != std::string_view::npos) {
        byte = 'x';
      }
      token.bytes = std::string("\x1b") + static_cast<char>(byte);
      if (const std::uint8_t scan = reference_alt(byte); scan != 0) extended(scan);
      break;
    }
    case 7:  // a lone Esc, completed by a pause
      token.bytes = "\x1b";
      token.keys.push_back(KeyPress::character(27));
      token.needs_pause = true;
      break;
    case 8: {  // a character of code page 437 above 127, typed as UTF-8
      const auto code = input.ConsumeIntegralInRange<std::uint8_t>(128, 254);
      token.bytes = support::encode_utf8(reference::cp437[code]);
      token.keys.push_back(KeyPress::character(code));
      break;
    }
    case 9: {  // Alt with a cursor key as ESC before its sequence
      static const char letters[] = "ABCDHF";
      static const std::uint8_t scans[] = {72, 80, 77, 75, 71, 79};
      const std::size_t which = input.ConsumeIntegralInRange<std::size_t>(0, 5);
      token.bytes = std::string(input.ConsumeBool() ? "\x1b\x1b[" : "\x1b\x1bO") + letters[which];
      extended(reference_modified(scans[which], 3));
      break;
    }
    case 10: {  // a terminal string: OSC ended by BEL or ST; DCS, APC, PM, SOS ended by ST
      static const char introducers[] = "]P_^X";
      const char introducer = introducers[input.ConsumeIntegralInRange(0, 4)];
      token.bytes = std::string("\x1b") + introducer + printable_text(input);
      token.bytes += introducer == ']' && input.ConsumeBool() ? "\x07" : "\x1b\\";
      break;
    }
    case 11: {  // a mouse report: old form with three raw bytes, or the new form
      if (input.ConsumeBool()) {
        token.bytes = "\x1b[M";
        for (int i = 0; i < 3; ++i) {
          token.bytes += static_cast<char>(input.ConsumeIntegralInRange<std::uint8_t>(0x20, 0xFF));
        }
      } else {
        token.bytes = "\x1b[<" + std::to_string(input.ConsumeIntegralInRange(0, 127)) + ";" +
                      std::to_string(input.ConsumeIntegralInRange(1, 999)) + ";" +
                      std::to_string(input.ConsumeIntegralInRange(1, 999)) +
                      (input.ConsumeBool() ? "M" : "m");
      }
      break;
    }
    case 12: {  // a bracketed paste of plain text with sequences and Esc keys inside
      token.bytes = "\x1b[200~";
      const int pieces = input.ConsumeIntegralInRange(0, 4);
      for (int i = 0; i < pieces; ++i) {
        const std::string text = printable_text(input);
        token.bytes += text;
        for (const char c : text)
          token.keys.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
        static const char* const inside[] = {"\x1b[A", "\x1bx", "\x1b\x1b[B", "\x1b]0;t\x07"};
        token.bytes += inside[input.ConsumeIntegralInRange(0, 3)];
      }
      token.bytes += "\x1b[201~";
      break;
    }
    case 13:
      token.bytes = "\x1b[Z";
      extended(15);
      break;
    default: {  // a plain byte below 128 other than ESC
      auto byte = input.ConsumeIntegralInRange<std::uint8_t>(0, 0x7F);
      if (byte == 0x1B) byte = ' ';
      token.bytes = std::string(1, static_cast<char>(byte));
      plain_byte(byte, token.keys);
      break;
    }
  }
  return token;
}

// Splits a stretch into reads at points and with clock gaps drawn from the input's seed.
void choose_cuts(std::uint64_t& seed, Stretch& stretch) {
  auto next = [&seed](std::uint64_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    return seed % bound;
  };
  std::size_t at = 0;
  while (at < stretch.bytes.size()) {
    at += 1 + next(6);
    if (at >= stretch.bytes.size()) break;
    stretch.cuts.push_back(at);
  }
  for (std::size_t i = 0; i <= stretch.cuts.size(); ++i) {
    stretch.gaps_ms.push_back(next(3) == 0 ? static_cast<int>(next(2000)) : 0);
  }
}

void check_raw(const std::vector<Stretch>& stretches, const std::deque<KeyPress>& keys) {
  std::string all;
  for (const Stretch& stretch : stretches) all += stretch.bytes;
  if (keys.size() > all.size()) fail("more keys than bytes:", describe(keys));
  bool ascii_without_escape = true;
  for (const char c : all) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x80 || byte == 0x1B) ascii_without_escape = false;
  }
  for (const KeyPress& key : keys) {
    if (key.length == 2) {
      if (key.bytes[0] != 0 || !known_scan(key.bytes[1]))
        fail("unknown extended key", describe(keys));
      continue;
    }
    if (key.length != 1) fail("key of a bad length");
    const std::uint8_t code = key.bytes[0];
    if (code == 0 || code == 10 || code == 0x7F) fail("code that is never a key:", describe(keys));
    const bool keypad = all.find("\x1bO") != std::string::npos;
    const bool explained =
        code >= 0x80 || all.find(static_cast<char>(code)) != std::string::npos ||
        (code == 13 && (keypad || all.find('\n') != std::string::npos)) ||
        (code == 8 && all.find('\x7f') != std::string::npos) ||
        (keypad && std::string_view("*+,-./0123456789").find(static_cast<char>(code)) !=
                       std::string_view::npos);
    if (!explained) fail("a character that is not in the input:", describe(keys));
  }
  if (ascii_without_escape) {
    std::deque<KeyPress> expected;
    for (const char c : all) plain_byte(static_cast<std::uint8_t>(c), expected);
    if (expected != keys)
      fail("ASCII decoded wrongly:", describe(keys) + "/ " + describe(expected));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const bool tokens = input.ConsumeBool();
  std::uint64_t seed = input.ConsumeIntegral<std::uint64_t>() | 1;
  std::vector<Stretch> stretches(1);
  std::deque<KeyPress> expected;

  if (tokens) {
    while (input.remaining_bytes() > 0 && stretches.size() < 64) {
      Token token = make_token(input);
      stretches.back().bytes += token.bytes;
      expected.insert(expected.end(), token.keys.begin(), token.keys.end());
      if (token.needs_pause || input.ConsumeIntegralInRange(0, 7) == 0) {
        stretches.back().pause_after = true;
        stretches.emplace_back();
      }
    }
  } else {
    while (input.remaining_bytes() > 0 && stretches.size() < 64) {
      const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 64);
      stretches.back().bytes += input.ConsumeBytesAsString(length);
      stretches.back().pause_after = input.ConsumeBool();
      if (stretches.back().pause_after) stretches.emplace_back();
    }
  }
  for (Stretch& stretch : stretches) choose_cuts(seed, stretch);
  current = &stretches;

  const std::deque<KeyPress> split = decode(stretches, false);
  const std::deque<KeyPress> whole = decode(stretches, true);
  if (split != whole)
    fail("split reads decode differently:", describe(split) + "/ " + describe(whole));
  if (tokens) {
    if (split != expected)
      fail("keys differ:", describe(split) + "/ expected " + describe(expected));
  } else {
    check_raw(stretches, split);
  }
  return 0;
}
