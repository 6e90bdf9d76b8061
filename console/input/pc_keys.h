// The PC keyboard's extended codes for keys held with Shift, Ctrl or Alt.
#pragma once

#include <cstdint>

namespace console {

// The modifier keys, as bits of (the modifier parameter of a terminal's key sequence - 1).
inline constexpr unsigned modifier_shift = 1;
inline constexpr unsigned modifier_alt = 2;
inline constexpr unsigned modifier_ctrl = 4;

// The modifiers a terminal's modifier parameter names (1 or a left-out one: none). Bits above
// Ctrl (Meta, Super, the lock keys of some terminals) are not PC modifiers and are dropped.
unsigned modifiers_of_parameter(int parameter);

// The scan code a PC gives for the extended key `scan` (a cursor or paging key, Ins, Del or
// F1-F12) held with the modifiers. As on the PC, Alt counts before Ctrl and Ctrl before Shift,
// and Shift with a cursor or paging key, Ins or Del gives the plain key. Gives 0 for a scan
// code that is not one of those keys.
std::uint8_t modified_scan(std::uint8_t scan, unsigned modifiers);

// The scan code a PC gives for Alt held with the key that types `byte` on a US keyboard, with
// or without Shift (Alt+a and Alt+A alike), or 0 when that key has no Alt code: letters,
// digits, the punctuation keys, Backspace (DEL, BS), Tab and Enter (CR, LF) have one.
std::uint8_t alt_scan(std::uint8_t byte);

}  // namespace console
