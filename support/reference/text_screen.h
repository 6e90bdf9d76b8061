// A plain model of the text screen's cursor output, for checking the library against: the
// 4000-byte buffer, the cursor, the current attribute and the bells, by the rules of cursor
// output (bell, backspace, line feed, carriage return, wrap at column 80, scroll below row 25).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace reference {

inline constexpr int rows = 25;
inline constexpr int columns = 80;

struct Model {
  std::array<std::uint8_t, 4000> bytes{};
  int row = 1, column = 1;
  bool visible = true;
  std::uint8_t attribute = 0x07;
  int bells = 0;

  std::uint8_t& character_at(int r, int c) {
    return bytes[static_cast<std::size_t>(((r - 1) * columns + c - 1) * 2)];
  }
  std::uint8_t& attribute_at(int r, int c) {
    return bytes[static_cast<std::size_t>(((r - 1) * columns + c - 1) * 2 + 1)];
  }

  void blank(std::uint8_t fill) {
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
      bytes[i] = ' ';
      bytes[i + 1] = fill;
    }
  }

  // Moves the cursor one row down; below row 25 the screen moves up, the new last row filled
  // with spaces in the attribute of the cursor's cell on row 25 before the move.
  void down() {
    if (row < rows) {
      ++row;
      return;
    }
    const std::uint8_t fill = attribute_at(rows, column);
    for (std::size_t i = 0; i + 160 < bytes.size(); ++i) bytes[i] = bytes[i + 160];
    for (int c = 1; c <= columns; ++c) {
      character_at(rows, c) = ' ';
      attribute_at(rows, c) = fill;
    }
  }

  void cursor_output(std::string_view text, bool keep_colours) {
    for (const char ch : text) {
      const auto code = static_cast<std::uint8_t>(ch);
      switch (code) {
        case 7:
          ++bells;
          continue;
        case 8:
          if (column > 1) --column;
          continue;
        case 10:
          down();
          continue;
        case 13:
          column = 1;
          continue;
        default:
          break;
      }
      character_at(row, column) = code;
      if (!keep_colours && code >= 32) attribute_at(row, column) = attribute;
      if (++column > columns) {
        column = 1;
        down();
      }
    }
  }
};

}  // namespace reference
