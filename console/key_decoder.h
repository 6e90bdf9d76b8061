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
//   ESC O M                  Enter 13 (keypad, application mode)
//   ESC O j-y                the keypad in application mode gives the characters on its
//                            keys, * + , - . / and 0-9, not the cursor keys of the PC pad, so
//                            numbers can be typed on it
// A modifier (ESC [ 1 ; m X, ESC [ n ; m ~, ESC O m X) is accepted and the unmodified key given,
// except for ESC [ 1 ; m R, which gives no key: a cursor position report on row 1 looks the same.
//
// Single bytes: CR and LF give Enter 13, DEL 127 and Ctrl-H give Backspace 8, other control
// bytes (Ctrl-C 3, Tab 9, ...) give themselves; NUL is dropped. UTF-8 characters that code page
// 437 has give their code page 437 code when it is 128 or more (é 0x82, ░ 0xB0, £ 0x9C); the
// pictures of codes 1-31 and 127 are dropped, as they would arrive as control keys (♪ would be
// Enter), and so are characters outside code page 437 and invalid or overlong UTF-8.
//
// Esc: a lone ESC is given as 27 once `escape_timeout_ms` pass with no further byte. An ESC
// followed by a byte that starts no sequence (Alt+key) gives 27 and then that byte's key, so
// Esc typed just before another key is never lost. A sequence split across reads decodes as one
// key. A sequence the table does not know, one left incomplete past the timeout, or one cut by
// a byte that cannot belong to it is dropped whole (up to its final byte: a CSI takes
// parameter bytes 0x30-0x3F, intermediates 0x20-0x2F and ends at 0x40-0x7E) and never turns
// into stray characters; a cutting ESC starts a new sequence, any other cutting byte is decoded
// on its own.
#pragma once

#include <cstdint>
#include <deque>
#include <string_view>

#include "console/keyboard.h"

namespace console {

// Time to wait for the rest of a sequence after ESC: local terminals and over ssh, where
// bytes come in later (SSH_CONNECTION set).
inline constexpr int escape_timeout_local_ms = 25;
inline constexpr int escape_timeout_remote_ms = 100;

// The timeout for this process's environment.
int escape_timeout_for_environment();

class KeyDecoder {
 public:
  explicit KeyDecoder(int escape_timeout_ms = escape_timeout_local_ms);

  // Decodes bytes that were read at now_ms; completed key presses go to the back of keys.
  // Bytes are taken as the continuation of a pending sequence however late they come: they
  // were waiting to be read, so only a read that finds nothing ends a sequence (expire).
  void feed(std::string_view bytes, std::int64_t now_ms, std::deque<KeyPress>& keys);

  // Ends a pending sequence once its deadline has passed at now_ms: a lone ESC gives 27, a
  // partial sequence is dropped.
  void expire(std::int64_t now_ms, std::deque<KeyPress>& keys);

  // True while an ESC sequence waits for more bytes.
  bool pending() const { return state_ != State::ground; }

  // When expire ends the pending sequence (the last byte's time + the timeout).
  std::int64_t deadline() const { return deadline_; }

  // How long a reader may wait for input at now_ms: idle_ms when nothing is pending, else
  // only until the deadline (0 once it has passed), and never more than idle_ms.
  int wait_ms(std::int64_t now_ms, int idle_ms) const;

  // Forgets any pending sequence and partial UTF-8 character.
  void reset();

 private:
  enum class State : std::uint8_t {
    ground,
    escape,     // after ESC
    csi,        // after ESC [
    linux_key,  // after ESC [ [
    ss3,        // after ESC O
  };

  void take(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_ground(std::uint8_t byte, std::deque<KeyPress>& keys);
  void take_utf8(std::uint8_t byte, std::deque<KeyPress>& keys);
  void finish_csi(std::uint8_t final_byte, std::deque<KeyPress>& keys);
  void finish_ss3(std::uint8_t final_byte, std::deque<KeyPress>& keys);
  void start_sequence(State state);

  int timeout_ms_;
  State state_ = State::ground;
  std::int64_t deadline_ = 0;
  // The sequence's parameter bytes (0x30-0x3F) as far as they are kept; longer ones are
  // consumed to their final byte and dropped.
  char parameters_[16] = {};
  std::uint8_t parameter_count_ = 0;
  bool overlong_ = false;       // more parameter bytes came than are kept
  bool intermediates_ = false;  // an intermediate byte (0x20-0x2F) came: no key of ours
  // A UTF-8 character in progress: continuation bytes still due, the code point so far and
  // the smallest code point its length may encode (to refuse overlong forms).
  std::uint8_t utf8_due_ = 0;
  char32_t utf8_code_ = 0;
  char32_t utf8_minimum_ = 0;
};

}  // namespace console
