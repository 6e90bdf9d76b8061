// The viewer's rules written out independently of the viewer, so that the fuzz target and the
// end-to-end tests check it against them: how a file's bytes are cut into lines, the label a
// file-name argument gets, where each key moves the window, and the status line.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

namespace reference {

inline constexpr std::size_t most_lines = 2000;

// The lines of a file with all of it in memory: a line ends at CR (and an LF right after it),
// a Ctrl-Z ends the data, at most 2000 lines. With ended, tells whether the data ended within
// them (else lines were left over).
inline std::vector<std::string> viewer_lines(std::string_view data, bool* ended = nullptr) {
  constexpr char ctrl_z = '\x1a';
  std::vector<std::string> lines;
  std::size_t at = 0;
  if (ended != nullptr) *ended = false;
  while (lines.size() < most_lines) {
    std::string line;
    while (at < data.size() && data[at] != '\r' && data[at] != ctrl_z) line += data[at++];
    if (at < data.size() && data[at] == '\r') {
      ++at;
      if (at < data.size() && data[at] == '\n') ++at;
    }
    lines.push_back(line);
    if (at == data.size() || data[at] == ctrl_z) {
      if (ended != nullptr) *ended = true;
      break;
    }
  }
  return lines;
}

// The label of the status line for the argument as typed: upper-cased, every "/" read as "\"
// but the slash of a "/N" switch word (at the start or after a blank or tab, and followed by
// the end, a blank or a tab); then the drive, "\", the last 8 characters of the name and at
// most 4 of the extension.
inline std::string viewer_label(std::string argument) {
  for (char& c : argument) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  const auto separator = [&](std::size_t i) { return argument[i] == ' ' || argument[i] == '\t'; };
  for (std::size_t i = 0; i < argument.size(); ++i) {
    const bool switch_word = argument.compare(i, 2, "/N") == 0 && (i == 0 || separator(i - 1)) &&
                             (i + 2 == argument.size() || separator(i + 2));
    if (argument[i] == '/' && !switch_word) argument[i] = '\\';
  }
  const std::size_t colon = argument.find(':');
  const std::string drive = colon == std::string::npos ? "" : argument.substr(0, colon + 1);
  std::string w = argument;
  if (!w.empty() && w.back() == '\\') w.pop_back();
  std::string extension;
  if (const std::size_t dot = w.rfind('.'); dot != std::string::npos) {
    extension = w.substr(dot, 4);
    w.resize(dot);
  }
  const std::size_t slash = w.rfind('\\');
  const std::string t = slash == std::string::npos ? w : w.substr(slash + 1);
  return drive + "\\" + (t.size() > 8 ? t.substr(t.size() - 8) : t) + extension;
}

// The keys that move the window; any other key leaves it.
enum class Move { none, up, down, page_up, page_down, home, end };

// The top line after the move, for a window of 24 lines over count lines.
inline int next_top(int top, int count, Move move) {
  switch (move) {
    case Move::up:
      return top > 1 ? top - 1 : top;
    case Move::down:
      return top < count ? top + 1 : top;
    case Move::page_up:
      return top > 1 ? std::max(top - 24, 1) : top;
    case Move::page_down:
      return top < count - 24 ? top + 24 : top;
    case Move::home:
      return 1;
    case Move::end:
      return count - 24 > top ? count - 24 : top;
    case Move::none:
      break;
  }
  return top;
}

// The status line's 80 bytes (code page 437) for a top line and a label.
inline std::string status_line(int top, const std::string& label) {
  std::string line = " Line: " + std::to_string(top);
  line.resize(13, ' ');
  line += "File: ";
  line += label;
  line.resize(38, ' ');
  line += "Quit: {Esc} Move: \x18 \x19  PgUp PgDn Home End ";
  return line;
}

}  // namespace reference
