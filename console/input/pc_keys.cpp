#include "console/input/pc_keys.h"

#include <array>

#include "console/input/key_press.h"

namespace console {
namespace {

// A key's scan code plain and with Shift, Ctrl and Alt.
struct ModifiedCodes {
  std::uint8_t plain, shift, ctrl, alt;
};

// The cursor and paging keys, Ins and Del: Shift gives the plain key.
constexpr std::array<ModifiedCodes, 10> editing_keys = {{
    {scan_home, scan_home, 119, 151},
    {scan_up, scan_up, 141, 152},
    {scan_page_up, scan_page_up, 132, 153},
    {scan_left, scan_left, 115, 155},
    {scan_right, scan_right, 116, 157},
    {scan_end, scan_end, 117, 159},
    {scan_down, scan_down, 145, 160},
    {scan_page_down, scan_page_down, 118, 161},
    {scan_insert, scan_insert, 146, 162},
    {scan_delete, scan_delete, 147, 163},
}};

// F11 and F12; F1-F10 follow a rule (below).
constexpr std::array<ModifiedCodes, 2> f11_f12 = {{
    {scan_f11, 135, 137, 139},
    {scan_f12, 136, 138, 140},
}};

std::uint8_t pick(const ModifiedCodes& codes, unsigned modifiers) {
  if ((modifiers & modifier_alt) != 0) return codes.alt;
  if ((modifiers & modifier_ctrl) != 0) return codes.ctrl;
  if ((modifiers & modifier_shift) != 0) return codes.shift;
  return codes.plain;
}

// The keys that have an Alt code, each with the two characters it types on a US keyboard
// (unshifted, shifted), row by row of the keyboard, and that code.
struct AltKey {
  char unshifted, shifted;
  std::uint8_t scan;
};
constexpr AltKey alt_keys[] = {
    {'1', '!', 120}, {'2', '@', 121}, {'3', '#', 122},    {'4', '$', 123},   {'5', '%', 124},
    {'6', '^', 125}, {'7', '&', 126}, {'8', '*', 127},    {'9', '(', 128},   {'0', ')', 129},
    {'-', '_', 130}, {'=', '+', 131}, {'q', 'Q', 16},     {'w', 'W', 17},    {'e', 'E', 18},
    {'r', 'R', 19},  {'t', 'T', 20},  {'y', 'Y', 21},     {'u', 'U', 22},    {'i', 'I', 23},
    {'o', 'O', 24},  {'p', 'P', 25},  {'[', '{', 26},     {']', '}', 27},    {'a', 'A', 30},
    {'s', 'S', 31},  {'d', 'D', 32},  {'f', 'F', 33},     {'g', 'G', 34},    {'h', 'H', 35},
    {'j', 'J', 36},  {'k', 'K', 37},  {'l', 'L', 38},     {';', ':', 39},    {'\'', '"', 40},
    {'`', '~', 41},  {'\\', '|', 43}, {'z', 'Z', 44},     {'x', 'X', 45},    {'c', 'C', 46},
    {'v', 'V', 47},  {'b', 'B', 48},  {'n', 'N', 49},     {'m', 'M', 50},    {',', '<', 51},
    {'.', '>', 52},  {'/', '?', 53},  {'\x7f', '\b', 14}, {'\t', '\t', 165}, {'\r', '\n', 28},
};

}  // namespace

unsigned modifiers_of_parameter(int parameter) {
  if (parameter <= 1) return 0;
  return static_cast<unsigned>(parameter - 1) & (modifier_shift | modifier_alt | modifier_ctrl);
}

std::uint8_t modified_scan(std::uint8_t scan, unsigned modifiers) {
  if (scan >= scan_f1 && scan <= scan_f10) {
    const int offset = scan - scan_f1;
    const ModifiedCodes codes{scan, static_cast<std::uint8_t>(84 + offset),
                              static_cast<std::uint8_t>(94 + offset),
                              static_cast<std::uint8_t>(104 + offset)};
    return pick(codes, modifiers);
  }
  for (const ModifiedCodes& codes : f11_f12) {
    if (codes.plain == scan) return pick(codes, modifiers);
  }
  for (const ModifiedCodes& codes : editing_keys) {
    if (codes.plain == scan) return pick(codes, modifiers);
  }
  return 0;
}

std::uint8_t alt_scan(std::uint8_t byte) {
  for (const AltKey& key : alt_keys) {
    if (static_cast<std::uint8_t>(key.unshifted) == byte ||
        static_cast<std::uint8_t>(key.shifted) == byte) {
      return key.scan;
    }
  }
  return 0;
}

}  // namespace console
