// Turns the bytes a terminal sends into PC key presses. Pure: bytes and a millisecond clock in,
// key presses out, so tests feed it strings and a fake clock.
//
// One table serves every terminal, whatever TERM says:
//   ESC [ A-D, ESC O A-D     Up 72, Down 80, Right 77, Left 75
//   ESC [ H, ESC O H         Home 71        ESC [ F, ESC O F   End 79
//   ESC [ n ~                1/7 Home, 4/8 End, 2 Ins 82, 3 Del 83, 5 PgUp 73, 6 PgDn 81,
//                            11-15 F1-F5, 17-21 F6-F10, 23 F11 133, 24 F12 134
//   ESC O P-S                F1-F4 (59-62); also ESC [ P, Q, S (F1, F2, F4) with or without
//                            1;m, but not ESC [ R: a cursor position report looks the same
//   ESC [ [ A-E              F1-F5 (the Linux console)
//   ESC [ Z                  Shift+Tab 15
//   rxvt's forms with modifiers: ESC [ a-d Shift+Up, Down, Right, Left; ESC O a-d the same
//                            with Ctrl; ESC [ n $, ESC [ n ^, ESC [ n @ the key of ESC [ n ~
//                            with Shift, with Ctrl, with Ctrl and Shift
//   ESC O M                  Enter 13 (keypad, application mode)
//   ESC O j-y                the keypad in application mode gives the characters on its
//                            keys, * + , - . / and 0-9, not the cursor keys of the PC pad, so
//                            numbers can be typed on it (with Alt: nothing)
//
// Modifiers: ESC [ 1 ; m X, ESC [ n ; m ~ and ESC O m X carry m - 1 = Shift 1 + Alt 2 + Ctrl 4;
// an ESC before a whole sequence (ESC ESC [ A) adds Alt. The key then gives the PC's code for
// it (pc_keys.h): Shift with a cursor or paging key, Ins or Del gives the plain key; Ctrl+Left
// 115, Ctrl+Right 116, Ctrl+End 117, Ctrl+PgDn 118, Ctrl+Home 119, Ctrl+PgUp 132, Ctrl+Up 141,
// Ctrl+Down 145, Ctrl+Ins 146, Ctrl+Del 147; Alt+Home 151, Up 152, PgUp 153, Left 155, Right
// 157, End 159, Down 160, PgDn 161, Ins 162, Del 163; F1-F10 with Shift 84-93, Ctrl 94-103,
// Alt 104-113; F11/F12 with Shift 135/136, Ctrl 137/138, Alt 139/140. Alt counts before Ctrl,
// Ctrl before Shift. ESC [ 1 ; m R gives no key: a cursor position report looks the same.
//
// Alt+key: ESC and then, in the same burst (before the Esc timeout), a byte that starts no
// sequence is Alt held with that byte's key: Alt+Q..P 16-25, Alt+A..L 30-38, Alt+Z..M 44-50
// (either case), Alt+1..0 120-129, Alt+- 130, Alt+= 131, the punctuation keys, Backspace 14,
// Tab 165, Enter 28. A key without an Alt code (Alt+é, Alt+Space, Alt+Ctrl-A) gives nothing.
// ESC and an introducer alone ([ O ] P _ ^ X) before the timeout is Alt with that key too.
//
// Strings and reports a terminal sends, consumed whole, giving no key:
//   ESC ] (OSC) ... BEL or ESC \; ESC P (DCS), ESC _ (APC), ESC ^ (PM), ESC X (SOS) ... ESC \.
//     An ESC inside one that is not ESC \ cuts it and starts a new sequence.
//   ESC [ M and three bytes: a mouse report, old form. ESC [ < b ; x ; y M or m: new form.
//   ESC [ 200 ~ ... ESC [ 201 ~: a bracketed paste. The characters inside are keys as typed;
//     sequences inside are consumed and give no key, and an ESC inside is never the Esc key.
//   Any other CSI, such as a cursor position report ESC [ r ; c R or a focus report.
//
// Single bytes: CR and LF give Enter 13, DEL 127 and Ctrl-H give Backspace 8, NUL (Ctrl+Space)
// gives the extended key 3, other control bytes (Ctrl-C 3, Tab 9, ...) give themselves.
// Characters from 0x80 come in the typed character set, the locale's: UTF-8, or another that
// iconv reads (ISO-8859-1 é 0xE9). Those that code page 437 has give their code page 437 code
// when it is 128 or more (é 0x82, ░ 0xB0, £ 0x9C); the pictures of codes 1-31 and 127 are
// dropped, as they would arrive as control keys (♪ would be Enter), and so are characters
// outside code page 437 and bytes that are no character of the set (invalid or overlong UTF-8).
//
// Esc: a lone ESC is given as 27 once `escape_timeout_ms` pass with no further byte. ESC ESC
// not followed by a sequence is Esc and then what the second ESC starts (ESC ESC alone: two
// Esc keys), so a double Esc is never lost. A sequence split across reads decodes as one key.
// A sequence the table does not know, one left incomplete past the timeout, or one cut by a
// byte that cannot belong to it is dropped whole (up to its final byte: a CSI takes parameter
// bytes 0x30-0x3F, intermediates 0x20-0x2F and ends at 0x40-0x7E) and never turns into stray
// characters; a cutting ESC starts a new sequence, any other cutting byte is decoded on its own.
// A string or a paste whose end does not come before the timeout ends there too.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/input/key_press.h"
#include "console/input/typed_charset.h"
#include "console/runtime/environment.h"

namespace console {

// Time to wait for the rest of a sequence after ESC: local terminals and over ssh, where
// bytes come in later (remote_session: SSH_CONNECTION, SSH_CLIENT or SSH_TTY set).
inline constexpr int escape_timeout_local_ms = 25;
inline constexpr int escape_timeout_remote_ms = 100;

// The timeout for a process in this environment.
int escape_timeout_for(const Environment& environment);

class KeyDecoder {
 public:
  // typed_charset: the character set typed characters from 0x80 come in, as iconv names it
  // (typed_character_set); empty reads them as UTF-8.
  explicit KeyDecoder(int escape_timeout_ms = escape_timeout_local_ms,
                      const std::string& typed_charset = {});

  // Decodes bytes that were read at now_ms; completed key presses go to the back of keys.
  // Bytes continue a pending sequence whenever they are fed: only a read that finds nothing
  // ends a sequence (expire). The keyboard reads also while output waits for the terminal, so
  // an Esc typed alone is read alone and ends as Esc; bytes that were all waiting before the
  // program could read at all (it was stopped) come in one read and stay one key, as a
  // terminal's own Alt key does.
  void feed(std::string_view bytes, std::int64_t now_ms, std::deque<KeyPress>& keys);

  // Ends a pending sequence once its deadline has passed at now_ms: a lone ESC gives 27, ESC
  // and an introducer alone give Alt with that key, a partial sequence or string is dropped,
  // and a paste ends.
  void expire(std::int64_t now_ms, std::deque<KeyPress>& keys);

  // True while an ESC sequence, a terminal string or a bracketed paste waits for more bytes.
  bool pending() const { return state_ != State::ground || in_paste_; }

  // When expire ends the pending sequence (the last byte's time + the timeout).
  std::int64_t deadline() const { return deadline_; }

  // How long a reader may wait for input at now_ms: idle_ms when nothing is pending, else
  // until the deadline (0 once it has passed), however short idle_ms is: the rest of a key
  // already begun is waited for even by a reader that does not pause.
  int wait_ms(std::int64_t now_ms, int idle_ms) const;

  // Forgets any pending sequence, paste and partial UTF-8 character.
  void reset();

 private:
  enum class State : std::uint8_t {
    ground,
    escape,         // after ESC
    csi,            // after ESC [
    linux_key,      // after ESC [ [
    ss3,            // after ESC O
    mouse,          // after ESC [ M: the report's raw bytes
    string,         // inside OSC, DCS, APC, PM or SOS
    string_escape,  // an ESC inside a string: ESC \ ends it
  };

  void take(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_escape(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_sequence(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_string(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_ground(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_utf8(std::uint8_t byte, std::deque<KeyPress>& keys);
  // A byte for the typed character set; false when it is to be decoded on its own.
  bool take_charset(std::uint8_t byte, std::deque<KeyPress>& keys);
  void finish_csi(std::uint8_t final_byte, std::deque<KeyPress>& keys);
  void finish_ss3(std::uint8_t final_byte, std::deque<KeyPress>& keys);
  void start_sequence(State state, std::uint8_t introducer);
  // True when the sequence's parameters so far are one number and nothing else.
  bool plain_number() const;
  // Gives a key that an ESC began: none inside a paste.
  void emit(KeyPress key, std::deque<KeyPress>& keys) const;
  // Gives the extended key `scan` held with the modifiers (and Alt when ESC came first).
  void emit_modified(std::uint8_t scan, unsigned modifiers, std::deque<KeyPress>& keys) const;

  int timeout_ms_;
  State state_ = State::ground;
  std::int64_t deadline_ = 0;
  // The sequence's parameter bytes (0x30-0x3F) as far as they are kept; longer ones are
  // consumed to their final byte and dropped.
  char parameters_[16] = {};
  std::uint8_t parameter_count_ = 0;
  bool overlong_ = false;        // more parameter bytes came than are kept
  bool intermediates_ = false;   // an intermediate byte (0x20-0x2F) came: no key of ours
  std::uint8_t introducer_ = 0;  // the byte after ESC that began the sequence or string
  bool bare_ = true;             // nothing came after the introducer yet
  bool alt_ = false;             // an ESC came before this one: Alt, or an Esc key of its own
  bool osc_ = false;             // the string is an OSC, which BEL also ends
  std::uint8_t mouse_due_ = 0;   // raw bytes of an old-form mouse report still to come
  bool in_paste_ = false;        // between the marks of a bracketed paste
  // A UTF-8 character in progress: continuation bytes still due, the code point so far and
  // the smallest code point its length may encode (to refuse overlong forms).
  std::uint8_t utf8_due_ = 0;
  char32_t utf8_code_ = 0;
  char32_t utf8_minimum_ = 0;
  std::optional<TypedCharset> charset_;  // the typed character set, when it is not UTF-8
};

}  // namespace console
