// The bytes a terminal sends for keys, to type at a program on a pseudo-terminal.
#pragma once

#include <string_view>

// The byte sequences a terminal sends for keys (xterm-like, normal cursor-key mode).
namespace support::key {
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view up_ss3 = "\x1bOA";  // after keypad-transmit
inline constexpr std::string_view down_ss3 = "\x1bOB";
inline constexpr std::string_view page_up = "\x1b[5~";
inline constexpr std::string_view page_down = "\x1b[6~";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view home_tilde = "\x1b[1~";  // tmux, vt220
inline constexpr std::string_view home_ss3 = "\x1bOH";
inline constexpr std::string_view home_rxvt = "\x1b[7~";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view end_tilde = "\x1b[4~";
inline constexpr std::string_view end_ss3 = "\x1bOF";
inline constexpr std::string_view end_rxvt = "\x1b[8~";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view delete_key = "\x1b[3~";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f1_linux = "\x1b[[A";
inline constexpr std::string_view f5 = "\x1b[15~";
inline constexpr std::string_view f10 = "\x1b[21~";
inline constexpr std::string_view f11 = "\x1b[23~";
inline constexpr std::string_view f12 = "\x1b[24~";
inline constexpr std::string_view esc = "\x1b";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view ctrl_c = "\x03";
}  // namespace support::key
