#include "console/input/key_decoder.h"

#include <algorithm>

#include "console/input/pc_keys.h"
#include "console/screen/cp437.h"

namespace console {
namespace {

constexpr std::uint8_t escape = 0x1B;

bool is_parameter(std::uint8_t byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate(std::uint8_t byte) {
  return byte >= 0x20 && byte <= 0x2F;
}
bool is_final(std::uint8_t byte) {
  return byte >= 0x40 && byte <= 0x7E;
}

// The scan code of a cursor or function key named by a final byte (A-D, H, F, P-S), or 0.
std::uint8_t scan_of_letter(std::uint8_t final_byte) {
  switch (final_byte) {
    case 'A':
      return scan_up;
    case 'B':
      return scan_down;
    case 'C':
      return scan_right;
    case 'D':
      return scan_left;
    case 'H':
      return scan_home;
    case 'F':
      return scan_end;
    case 'P':
      return scan_f1;
    case 'Q':
      return scan_f1 + 1;
    case 'R':
      return scan_f1 + 2;
    case 'S':
      return scan_f1 + 3;
    default:
      return 0;
  }
}

// rxvt's arrows with a modifier end in a lower-case letter (ESC [ a Shift+Up, ESC O a
// Ctrl+Up): the scan code of the arrow, or 0.
std::uint8_t scan_of_rxvt_arrow(std::uint8_t final_byte) {
  return final_byte >= 'a' && final_byte <= 'd'
             ? scan_of_letter(static_cast<std::uint8_t>(final_byte - 'a' + 'A'))
             : 0;
}

// The final bytes rxvt puts in the place of ESC [ n ~ for a key held with modifiers.
bool is_rxvt_tilde_final(std::uint8_t byte) {
  return byte == '$' || byte == '^' || byte == '@';
}

// The modifiers of rxvt's ESC [ n $ (Shift), ESC [ n ^ (Ctrl) and ESC [ n @ (Ctrl and Shift).
unsigned rxvt_tilde_modifiers(std::uint8_t final_byte) {
  switch (final_byte) {
    case '$':
      return modifier_shift;
    case '^':
      return modifier_ctrl;
    default:
      return modifier_ctrl | modifier_shift;
  }
}

// The scan code of ESC [ n ~, or 0.
std::uint8_t scan_of_tilde(int n) {
  switch (n) {
    case 1:
    case 7:
      return scan_home;
    case 4:
    case 8:
      return scan_end;
    case 2:
      return scan_insert;
    case 3:
      return scan_delete;
    case 5:
      return scan_page_up;
    case 6:
      return scan_page_down;
    case 23:
      return scan_f11;
    case 24:
      return scan_f12;
    default:
      break;
  }
  if (n >= 11 && n <= 15) return static_cast<std::uint8_t>(scan_f1 + (n - 11));      // F1-F5
  if (n >= 17 && n <= 21) return static_cast<std::uint8_t>(scan_f1 + 5 + (n - 17));  // F6-F10
  return 0;
}

// The parameters of a sequence: up to two numbers separated by ';' (key, modifier), each
// possibly left out. Anything else (private markers, sub-parameters, a third number) makes
// the sequence one we do not know.
struct Parameters {
  bool valid = true;
  int count = 0;    // numbers given or left out: "" is 0, "1" and ";5" are 1 and 2
  int first = -1;   // -1 when left out
  int second = -1;  // -1 when left out
};

Parameters parse_parameters(const char* bytes, int length) {
  Parameters result;
  if (length == 0) return result;
  int value = -1;
  result.count = 1;
  for (int i = 0; i < length; ++i) {
    const char c = bytes[i];
    if (c >= '0' && c <= '9') {
      value = std::min((value < 0 ? 0 : value * 10) + (c - '0'), 9999);
    } else if (c == ';' && result.count < 2) {
      result.first = value;
      value = -1;
      ++result.count;
    } else {
      result.valid = false;
      return result;
    }
  }
  if (result.count == 1) {
    result.first = value;
  } else {
    result.second = value;
  }
  return result;
}

// The bytes after ESC that begin a terminal string.
bool starts_string(std::uint8_t byte) {
  return byte == ']' || byte == 'P' || byte == '_' || byte == '^' || byte == 'X';
}

// Bracketed paste: ESC [ 200 ~ before the pasted text, ESC [ 201 ~ after it.
constexpr int paste_start = 200;
constexpr int paste_end = 201;

constexpr std::uint8_t bell = 7;
constexpr std::uint8_t shift_tab_scan = 15;
constexpr std::uint8_t ctrl_space_scan = 3;  // the PC's code for Ctrl+Space and Ctrl+@

}  // namespace

int escape_timeout_for(const Environment& environment) {
  return remote_session(environment) ? escape_timeout_remote_ms : escape_timeout_local_ms;
}

KeyDecoder::KeyDecoder(int escape_timeout_ms, const std::string& typed_charset)
    : timeout_ms_(escape_timeout_ms) {
  if (!typed_charset.empty()) charset_.emplace(typed_charset);
}

void KeyDecoder::reset() {
  std::optional<TypedCharset> charset = std::move(charset_);
  *this = KeyDecoder(timeout_ms_);
  charset_ = std::move(charset);
  if (charset_) charset_->reset();
}

void KeyDecoder::feed(std::string_view bytes, std::int64_t now_ms, std::deque<KeyPress>& keys) {
  if (bytes.empty()) return;
  for (char c : bytes) take(static_cast<std::uint8_t>(c), keys);
  if (pending()) deadline_ = now_ms + timeout_ms_;
}

void KeyDecoder::expire(std::int64_t now_ms, std::deque<KeyPress>& keys) {
  if (!pending() || now_ms < deadline_) return;
  const bool introducer_alone =
      bare_ && (state_ == State::csi || state_ == State::ss3 || state_ == State::string);
  if (state_ == State::escape || introducer_alone) {
    if (alt_) emit(KeyPress::character(escape), keys);
    if (state_ == State::escape) {
      emit(KeyPress::character(escape), keys);
    } else if (const std::uint8_t scan = alt_scan(introducer_); scan != 0) {
      emit(KeyPress::extended(scan), keys);  // ESC [ alone is Alt+[, ESC P alone Alt+P
    }
  }
  state_ = State::ground;  // a partial sequence or string is dropped
  in_paste_ = false;       // a paste whose end never came
}

int KeyDecoder::wait_ms(std::int64_t now_ms, int idle_ms) const {
  if (!pending()) return idle_ms;
  return static_cast<int>(std::clamp<std::int64_t>(deadline_ - now_ms, 0, timeout_ms_));
}

void KeyDecoder::start_sequence(State state, std::uint8_t introducer) {
  state_ = state;
  introducer_ = introducer;
  bare_ = true;
  parameter_count_ = 0;
  overlong_ = false;
  intermediates_ = false;
}

void KeyDecoder::emit(KeyPress key, std::deque<KeyPress>& keys) const {
  if (!in_paste_) keys.push_back(key);
}

void KeyDecoder::emit_modified(std::uint8_t scan, unsigned modifiers,
                               std::deque<KeyPress>& keys) const {
  if (alt_) modifiers |= modifier_alt;
  if (const std::uint8_t code = modified_scan(scan, modifiers); code != 0) {
    emit(KeyPress::extended(code), keys);
  }
}

void KeyDecoder::take(std::uint8_t byte, std::deque<KeyPress>& keys) {
  switch (state_) {
    case State::ground:
      take_ground(byte, keys);
      return;
    case State::escape:
      take_escape(byte, keys);
      return;
    case State::csi:
    case State::ss3:
      take_sequence(byte, keys);
      return;
    case State::linux_key:
      state_ = State::ground;
      if (byte >= 'A' && byte <= 'E') {
        emit_modified(static_cast<std::uint8_t>(scan_f1 + (byte - 'A')), 0, keys);
      } else if (!is_final(byte)) {
        take_ground(byte, keys);
      }
      return;
    case State::mouse:
      // The button and the two positions, each a raw byte of value + 32: no key.
      if (--mouse_due_ == 0) state_ = State::ground;
      return;
    case State::string:
    case State::string_escape:
      take_string(byte, keys);
      return;
  }
}

void KeyDecoder::take_escape(std::uint8_t byte, std::deque<KeyPress>& keys) {
  if (byte == escape) {
    // ESC ESC: Alt for a sequence that follows (ESC ESC [ A is Alt+Up), else the first ESC
    // was the Esc key.
    if (alt_) emit(KeyPress::character(escape), keys);
    alt_ = true;
  } else if (byte == '[') {
    start_sequence(State::csi, byte);
  } else if (byte == 'O') {
    start_sequence(State::ss3, byte);
  } else if (starts_string(byte)) {
    start_sequence(State::string, byte);
    osc_ = byte == ']';
  } else {
    // Alt+key. A UTF-8 character's lead byte gives nothing, and its continuation bytes,
    // arriving on their own, are dropped as stray ones.
    state_ = State::ground;
    if (alt_) emit(KeyPress::character(escape), keys);
    if (const std::uint8_t scan = alt_scan(byte); scan != 0) {
      emit(KeyPress::extended(scan), keys);
    }
  }
}

void KeyDecoder::take_sequence(std::uint8_t byte, std::deque<KeyPress>& keys) {
  const bool was_bare = bare_;
  bare_ = false;
  if (state_ == State::csi && byte == '[' && was_bare) {
    state_ = State::linux_key;
  } else if (is_parameter(byte) && !intermediates_) {
    if (parameter_count_ < sizeof parameters_) {
      parameters_[parameter_count_++] = static_cast<char>(byte);
    } else {
      overlong_ = true;
    }
  } else if (state_ == State::csi && is_rxvt_tilde_final(byte) && plain_number()) {
    state_ = State::ground;  // rxvt's ESC [ n $: '$' ends the key, it is no intermediate here
    finish_csi(byte, keys);
  } else if (is_parameter(byte) || is_intermediate(byte)) {
    intermediates_ = true;  // no key of ours has them; consumed to the final byte
  } else if (state_ == State::csi && byte == 'M' && was_bare) {
    state_ = State::mouse;
    mouse_due_ = 3;
  } else if (is_final(byte)) {
    const State form = state_;
    state_ = State::ground;
    if (form == State::csi) {
      finish_csi(byte, keys);
    } else {
      finish_ss3(byte, keys);
    }
  } else {
    // A byte that cannot be part of a sequence cuts it: the sequence is dropped.
    state_ = State::ground;
    take_ground(byte, keys);
  }
}

bool KeyDecoder::plain_number() const {
  if (parameter_count_ == 0 || overlong_ || intermediates_) return false;
  return std::all_of(parameters_, parameters_ + parameter_count_,
                     [](char c) { return c >= '0' && c <= '9'; });
}

void KeyDecoder::take_string(std::uint8_t byte, std::deque<KeyPress>& keys) {
  bare_ = false;
  if (state_ == State::string_escape) {
    if (byte == '\\') {
      state_ = State::ground;  // ESC \ ends the string
    } else {
      // Any other ESC cuts the string and begins a sequence of its own.
      state_ = State::escape;
      alt_ = false;
      take_escape(byte, keys);
    }
  } else if (byte == escape) {
    state_ = State::string_escape;
  } else if (byte == bell && osc_) {
    state_ = State::ground;
  }
  // Every other byte is the string's text.
}

bool KeyDecoder::take_charset(std::uint8_t byte, std::deque<KeyPress>& keys) {
  const TypedCharset::Step step = charset_->take(byte);
  if (step.code >= 0) keys.push_back(KeyPress::character(static_cast<std::uint8_t>(step.code)));
  return step.taken;
}

void KeyDecoder::take_ground(std::uint8_t byte, std::deque<KeyPress>& keys) {
  if (charset_ && (byte >= 0x80 || charset_->pending()) && take_charset(byte, keys)) return;
  if (utf8_due_ > 0) {
    if (byte >= 0x80 && byte <= 0xBF) {
      take_utf8(byte, keys);
      return;
    }
    utf8_due_ = 0;  // cut short: the partial character is dropped, the byte decoded afresh
  }
  if (byte == escape) {
    state_ = State::escape;
    alt_ = false;
  } else if (byte == 0) {
    keys.push_back(KeyPress::extended(ctrl_space_scan));  // NUL: Ctrl+Space
  } else if (byte == 13 || byte == 10) {
    keys.push_back(KeyPress::character(13));
  } else if (byte == 127 || byte == 8) {
    keys.push_back(KeyPress::character(8));
  } else if (byte < 0x80) {
    keys.push_back(KeyPress::character(byte));
  } else if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_due_ = 1;
    utf8_code_ = byte & 0x1Fu;
    utf8_minimum_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_due_ = 2;
    utf8_code_ = byte & 0x0Fu;
    utf8_minimum_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_due_ = 3;
    utf8_code_ = byte & 0x07u;
    utf8_minimum_ = 0x10000;
  }
  // Other bytes (stray continuation bytes, 0xC0, 0xC1, 0xF5-0xFF) are not UTF-8: dropped.
}

void KeyDecoder::take_utf8(std::uint8_t byte, std::deque<KeyPress>& keys) {
  utf8_code_ = (utf8_code_ << 6) | (byte & 0x3Fu);
  if (--utf8_due_ > 0) return;
  const char32_t c = utf8_code_;
  if (c < utf8_minimum_ || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return;
  const int code = unicode_to_cp437(c);
  if (code >= 0x80) keys.push_back(KeyPress::character(static_cast<std::uint8_t>(code)));
}

void KeyDecoder::finish_csi(std::uint8_t final_byte, std::deque<KeyPress>& keys) {
  if (overlong_ || intermediates_) return;
  const Parameters p = parse_parameters(parameters_, parameter_count_);
  if (!p.valid) return;
  if (final_byte == '~') {
    if (p.first == paste_start || p.first == paste_end) {
      in_paste_ = p.first == paste_start;
      return;
    }
    emit_modified(scan_of_tilde(p.first), modifiers_of_parameter(p.second), keys);
  } else if (is_rxvt_tilde_final(final_byte)) {
    if (p.count == 1) emit_modified(scan_of_tilde(p.first), rxvt_tilde_modifiers(final_byte), keys);
  } else if (const std::uint8_t arrow = scan_of_rxvt_arrow(final_byte); arrow != 0) {
    if (p.count == 0) emit_modified(arrow, modifier_shift, keys);
  } else if (final_byte == 'R') {
    // ESC [ 1 ; m R would be a modified F3, but a cursor position report on row 1 looks the
    // same: neither is taken for a key.
  } else if (final_byte == 'Z') {
    if (p.count == 0 && !alt_) emit(KeyPress::extended(shift_tab_scan), keys);
  } else if (p.first == -1 || p.first == 1) {
    // ESC [ X or ESC [ 1 ; m X
    emit_modified(scan_of_letter(final_byte), modifiers_of_parameter(p.second), keys);
  }
}

void KeyDecoder::finish_ss3(std::uint8_t final_byte, std::deque<KeyPress>& keys) {
  if (overlong_ || intermediates_) return;
  const Parameters p = parse_parameters(parameters_, parameter_count_);
  if (!p.valid || p.count > 1) return;  // at most a modifier: ESC O m X
  const unsigned modifiers = modifiers_of_parameter(p.first);
  const bool alt = alt_ || (modifiers & modifier_alt) != 0;
  if (const std::uint8_t scan = scan_of_letter(final_byte); scan != 0) {
    emit_modified(scan, modifiers, keys);
  } else if (const std::uint8_t arrow = scan_of_rxvt_arrow(final_byte); arrow != 0) {
    if (p.count == 0) emit_modified(arrow, modifier_ctrl, keys);
  } else if (alt) {
    // Alt with a key of the keypad has no code of its own here.
  } else if (final_byte == 'M') {
    emit(KeyPress::character(13), keys);
  } else if (final_byte >= 'j' && final_byte <= 'y') {
    constexpr std::string_view keypad = "*+,-./0123456789";
    emit(KeyPress::character(static_cast<std::uint8_t>(keypad[final_byte - 'j'])), keys);
  }
}

}  // namespace console
