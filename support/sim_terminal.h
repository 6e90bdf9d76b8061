// A simulated terminal for checking the presenter: a strict ECMA-48 parser that fails on any
// sequence or control byte the presenter has no business sending, over a grid of cells with
// colours, a cursor and a scroll region. What it understands beyond that core is set by its
// options, as a terminal's capabilities say: UTF-8, background colour erase, the colours, CHA
// and ECH, the line-drawing switches.
//
// The core: CUP, CHA, SGR 0, 1, 5, 7 and colours, ED 0, 1 and 2, EL 0, ECH, DECSTBM, CR, LF,
// RI, showing and hiding the cursor (DECTCEM), printable glyphs with autowrap. Every
// position must lie on the screen; a glyph or an erase while the cursor waits to wrap, a bell,
// SU and SD are errors.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace support {

constexpr int default_colour = -1;
constexpr std::uint32_t line_drawing_mark = 0x100;  // glyph = mark | byte sent in ACS mode
// The glyph of a cell that still shows what the terminal held before (SimOptions::old_contents).
constexpr std::uint32_t old_glyph = 0x110000;

struct SimCell {
  std::uint32_t glyph = ' ';
  int foreground = default_colour;  // 0-15 ANSI, or 0x1000000 | rgb
  int background = default_colour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// What the simulated terminal understands.
struct SimOptions {
  bool utf8 = true;             // glyphs as UTF-8; without, a byte above 127 is an error
  bool wide_non_ascii = false;  // every glyph outside ASCII takes two columns
  // With background colour erase, erased cells take the pen's background (and nothing else of
  // it: a blinking or reverse pen is an error, as terminals differ there); without, an erase in
  // any pen but the default one is an error, as such terminals differ in what they show.
  bool bce = false;
  int colours = 256;              // SGR 30-37 and 40-47 need 8 of them, SGR 90-97 need 16
  bool direct_colour = true;      // SGR 38;2 and 48;2 with red, green and blue of 0-255
  bool vga_palette_only = false;  // a direct colour outside the VGA palette is an error
  bool column_address = true;     // CHA
  bool erase_characters = true;   // ECH
  // The switches of the line-drawing set (a terminal's smacs, rmacs and enacs): each is taken
  // whole where it starts, and made of designations of G0 or G1 (ESC ( 0 or B, ESC ) 0 or B)
  // and the shifts SO and SI. Any other designation or shift is an error; with none, the
  // terminal has no line-drawing set. By default each designation and shift alone.
  std::vector<std::string> line_drawing = {"\x1b(0", "\x1b(B", "\x1b)0", "\x1b)B", "\x0e", "\x0f"};
  // Cells start with what the terminal showed before (old_glyph) rather than blanks.
  bool old_contents = false;
};

// A terminal that understands exactly what the presenter may send.
class SimTerminal {
 public:
  SimTerminal(int rows, int columns, SimOptions options);
  // The default options, with those three as given.
  SimTerminal(int rows, int columns, bool utf8, bool wide_non_ascii = false, bool bce = false);

  // Applies the bytes; what the presenter may not send is added to errors, and skipped.
  void feed(std::string_view bytes);
  // The terminal changes its size, or something else draws on it: every cell holds what it
  // held at the start, the cursor is at the top left and the scroll region the whole screen;
  // the pen, the cursor's visibility and the character sets stay.
  void resize(int rows, int columns);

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
  int scrolls = 0;  // rows scrolled by LF or RI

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
  // The bytes of the line-drawing switch that starts at i, applied (0: none starts there).
  std::size_t line_drawing_switch(std::string_view bytes, std::size_t i);
  void apply_switch(std::string_view switch_bytes);
  // Each gives the index after what it took.
  std::size_t utf8_character(std::string_view bytes, std::size_t i);
  std::size_t escape(std::string_view bytes, std::size_t i);
  std::size_t control_sequence(std::string_view bytes, std::size_t at);
  void private_mode(char final_byte, const std::vector<int>& params);
  void control_function(char final_byte, const std::vector<int>& params);
  void move_to(const std::vector<int>& params);
  void set_region(const std::vector<int>& params);
  void sgr(const std::vector<int>& params);
  // The colour of SGR 38;2 or 48;2 from params[n + 2] on, or default_colour on an error.
  int direct_colour(const std::vector<int>& params, std::size_t n);

  int rows_, columns_;
  SimOptions options_;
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
