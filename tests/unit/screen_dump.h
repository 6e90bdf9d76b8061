// Golden screens for tests: a part of the screen model as text (one line per row) and as
// attributes (two hex digits per cell), to compare with multi-line raw string literals:
//
//   EXPECT_EQ(screen_dump::text({3, 10, 5, 20}), screen_dump::golden(R"(
//   ┌─────────┐
//   │ Hello   │
//   └─────────┘
//   )"));
//
// Characters are shown as their code page 437 glyphs in UTF-8, except code 0, which shows as
// U+2400 (␀) so it is told from a space. Trailing spaces of each text row are left out, so a
// literal needs none; attribute rows are always full width.
#pragma once

#include <cstdio>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/screen/cp437.h"
#include "console/screen/screen.h"
#include "support/utf8.h"

namespace screen_dump {

// Rows top-bottom, columns left-right, all inclusive and 1-based.
struct Area {
  int top = 1;
  int left = 1;
  int bottom = console::screen_rows;
  int right = console::screen_columns;
};

// The characters of the area of a buffer, each row ended by '\n', trailing spaces left out.
inline std::string text_of(const console::ScreenBuffer& screen, Area area = {}) {
  std::string out;
  for (int row = area.top; row <= area.bottom; ++row) {
    std::string line;
    for (int column = area.left; column <= area.right; ++column) {
      const std::uint8_t code = screen.character(row, column);
      line += support::encode_utf8(code == 0 ? U'\u2400' : console::cp437_to_unicode(code));
    }
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

// The attributes of the area of a buffer, two upper-case hex digits per cell, each row ended
// by '\n'.
inline std::string attributes_of(const console::ScreenBuffer& screen, Area area = {}) {
  std::string out;
  for (int row = area.top; row <= area.bottom; ++row) {
    for (int column = area.left; column <= area.right; ++column) {
      char hex[3];
      std::snprintf(hex, sizeof hex, "%02X", screen.attribute(row, column));
      out += hex;
    }
    out += '\n';
  }
  return out;
}

// The same of the library's screen.
inline std::string text(Area area = {}) {
  return text_of(console::screen_buffer(), area);
}
inline std::string attributes(Area area = {}) {
  return attributes_of(console::screen_buffer(), area);
}

// A raw string literal written as in the examples above: the newline right after R"( is
// dropped, so the first row can start at the left margin.
inline std::string golden(std::string_view literal) {
  if (!literal.empty() && literal.front() == '\n') literal.remove_prefix(1);
  return std::string(literal);
}

// piece written times times over.
inline std::string repeated(std::string_view piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// Attribute rows written as runs, in the form attributes() gives: "1F 4E*41 1F*3" is one 1F,
// 41 times 4E, three times 1F.
inline std::string attribute_rows(const std::vector<std::string>& rows) {
  std::string out;
  for (const std::string& row : rows) {
    std::istringstream runs(row);
    std::string run;
    while (runs >> run) {
      const std::size_t star = run.find('*');
      const int times = star == std::string::npos ? 1 : std::stoi(run.substr(star + 1));
      out += repeated(run.substr(0, 2), times);
    }
    out += "\n";
  }
  return out;
}

// The rows of a set as "1,23,25", for comparing sets of rows in messages.
inline std::string rows_text(console::RowSet rows) {
  std::string text;
  for (int row = 1; row <= console::screen_rows; ++row) {
    if (!rows.has(row)) continue;
    if (!text.empty()) text += ',';
    text += std::to_string(row);
  }
  return text;
}

}  // namespace screen_dump
