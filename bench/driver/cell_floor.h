// The fewest bytes that turn one emulator screen into another: send only the cells that
// changed, each run of changed cells after a cursor position (CUP), with SGR only where the
// rendition changes, changed blanks at the end of a row as an erase to the end of the line
// where that is shorter, CR LF instead of a CUP to the start of the next row; plus one scroll
// (region, scroll, reset) where shifting rows makes more rows equal, or one clear of the
// screen, when either pays. A scroll brings in blank rows in the default rendition.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "support/emulator_screen.h"

namespace bench {

// A cell as it shows: the glyph and its rendition. Blank cells show no foreground.
struct ShownCell {
  std::string glyph = " ";  // UTF-8; empty cells are a space
  int width = 1;            // 2: left half of a wide glyph; 0: its right half
  support::Colour foreground, background;
  bool bold = false, blink = false, reverse = false, underline = false, italic = false;
  bool blank() const { return glyph == " " || glyph == "\u00A0"; }
};

// True when the two cells look the same on the screen.
bool looks_same(const ShownCell& a, const ShownCell& b);

class Grid {
 public:
  Grid() = default;
  explicit Grid(const support::EmulatorScreen& screen);
  Grid(int rows, int columns);  // blank cells in the default rendition

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  const ShownCell& at(int row, int column) const {  // from 0
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  ShownCell& at(int row, int column) {
    return cells_[static_cast<std::size_t>(row * columns_ + column)];
  }
  bool row_equal(const Grid& other, int row, int other_row) const;

 private:
  int rows_ = 0, columns_ = 0;
  std::vector<ShownCell> cells_;
};

struct Floor {
  std::int64_t bytes = 0;                 // the floor itself
  std::int64_t cell_bytes = 0;            // of which positions, glyphs and renditions
  int changed_cells = 0;                  // cells that differ after the scroll, if any
  int scroll_rows = 0;                    // the shift used: > 0 up, < 0 down, 0 none
  int region_top = 0, region_bottom = 0;  // 1-based, when scrolled
  bool cleared = false;                   // the screen is cleared first
};

// The floor for turning before into after (same size).
Floor floor_bytes(const Grid& before, const Grid& after);

// The bytes of the shortest SGR that changes the pen from one rendition to another (0 when
// they are the same).
int sgr_bytes(const ShownCell& from, const ShownCell& to);

}  // namespace bench
