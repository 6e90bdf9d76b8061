// A simulated terminal for the presenter's tests: a strict ECMA-48 parser that fails on any
// sequence or control byte the presenter has no business sending, over a grid of cells with
// colours, a cursor and a scroll region, with or without background colour erase.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

constexpr int default_colour = -1;
constexpr std::uint32_t line_drawing_mark = 0x100;  // glyph = mark | byte sent in ACS mode

struct SimCell {
  std::uint32_t glyph = ' ';
  int foreground = default_colour;  // 0-15 ANSI, or 0x1000000 | rgb
  int background = default_colour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// A terminal that understands exactly what the presenter may send.
class SimTerminal {
 public:
  // With bce, erased cells take the pen's background (and nothing else of it: a blinking or
  // reverse pen is an error, as terminals differ there); without, an erase in any pen but the
  // default one is an error, as such terminals differ in what they show.
  SimTerminal(int rows, int columns, bool utf8, bool wide_non_ascii = false, bool bce = false);

  // Applies the bytes; what the presenter may not send is added to errors, and skipped.
  void feed(std::string_view bytes);

  const SimCell& at(int row, int column) const {  // 1-based
    return grid_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursor_row() const { return row_ + 1; }
  int cursor_column() const { return column_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  bool region_reset() const { return top_ == 0 && bottom_ == rows_ - 1; }
  bool default_rendition() const {
    return pen_.foreground == default_colour && pen_.background == default_colour && !pen_.bold &&
           !pen_.blink && !pen_.reverse;
  }
  bool line_drawing_active() const { return shifted_ ? g1_graphics_ : g0_graphics_; }
  // The row's glyphs, '?' for those outside ASCII.
  std::string text_of_row(int row) const;

  // Cells that the last feed wrote more than once, by a glyph or an erase (a scroll moves
  // cells and is not counted).
  int cells_written_twice() const {
    return static_cast<int>(
        std::count_if(writes_.begin(), writes_.end(), [](int n) { return n > 1; }));
  }

  std::vector<std::string> errors;
  int bells = 0;
  int scrolls = 0;  // rows scrolled by LF, RI, SU or SD

 private:
  void fail(const std::string& what);
  SimCell& cell(int row, int column) {
    return grid_[static_cast<std::size_t>(row * columns_ + column)];
  }
  // The cell an erase leaves now; checks that the pen gives a known result.
  SimCell erased();
  void erase(int row, int from, int to);  // columns from..to - 1
  void erase_in_display(int mode);
  void scroll_up(int count);
  void scroll_down(int count);
  void line_feed();
  void print(std::uint32_t glyph);
  // Each gives the index after what it took.
  std::size_t utf8_character(std::string_view bytes, std::size_t i);
  std::size_t escape(std::string_view bytes, std::size_t i);
  std::size_t control_sequence(std::string_view bytes, std::size_t at);
  void private_mode(char final_byte, const std::vector<int>& params);
  void control_function(char final_byte, const std::vector<int>& params);
  void sgr(const std::vector<int>& params);

  int rows_, columns_;
  bool utf8_, wide_, bce_;
  std::vector<SimCell> grid_;
  std::vector<int> writes_;  // of each cell, in the last feed
  int row_ = 0, column_ = 0;
  bool pending_wrap_ = false;
  int top_ = 0, bottom_;
  SimCell pen_;
  bool cursor_visible_ = true;
  bool g0_graphics_ = false, g1_graphics_ = false, shifted_ = false;
};

}  // namespace support
