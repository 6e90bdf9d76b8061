// A key press as the PC keyboard delivers it: a character code, or a zero byte and the scan
// code of an extended key.
#pragma once

#include <array>
#include <cstdint>

namespace console {

// PC scan codes of the extended keys the decoder delivers.
enum ScanCode : std::uint8_t {
  scan_f1 = 59,
  scan_f10 = 68,
  scan_home = 71,
  scan_up = 72,
  scan_page_up = 73,
  scan_left = 75,
  scan_right = 77,
  scan_end = 79,
  scan_down = 80,
  scan_page_down = 81,
  scan_insert = 82,
  scan_delete = 83,
  scan_f11 = 133,
  scan_f12 = 134,
};

// What poll_key gives: no bytes (no key waits), one character code (1-255), or a zero byte
// followed by a scan code (an extended key).
struct KeyPress {
  std::uint8_t length = 0;
  std::array<std::uint8_t, 2> bytes{};

  bool empty() const { return length == 0; }
  static constexpr KeyPress character(std::uint8_t code) { return KeyPress{1, {code, 0}}; }
  static constexpr KeyPress extended(std::uint8_t scan) { return KeyPress{2, {0, scan}}; }
  friend bool operator==(const KeyPress&, const KeyPress&) = default;
};

}  // namespace console
