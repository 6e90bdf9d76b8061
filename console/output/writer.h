// The terminal writer: the one value that says what the terminal shows and how it is set
// (TerminalState), and the primitives that append a sequence to a frame's bytes and update
// that value to match. The only code that knows escape sequences. Sequences (ECMA-48 and the
// common DEC private ones): CUP `ESC [ r ; c H`, CHA `ESC [ c G`, CR, CR LF, SGR (see pens.h),
// ED `ESC [ J`, `ESC [ 1 J`, `ESC [ 2 J`, EL `ESC [ K`, ECH `ESC [ n X`, DECSTBM
// `ESC [ t ; b r` / `ESC [ r`, LF and RI `ESC M` inside a scroll region, cursor visibility
// `ESC [ ? 25 h/l`, and the terminal's own line-drawing switches (terminfo smacs, rmacs,
// enacs).
//
// Erasing (ED, EL, ECH, a row scrolled in) gives blanks in the default rendition; with
// background colour erase also in a pen's background, unless the pen blinks or is reversed
// (terminals differ there). Otherwise the erased cells become unknown.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/output/capabilities.h"
#include "console/output/glyphs.h"
#include "console/output/pens.h"
#include "console/screen/screen.h"

namespace console {

inline constexpr int picture_cells = screen_rows * screen_columns;

// A cell of the picture as the terminal shows it: a glyph's id (a space for a blank) and its
// pen (for a blank, the pen's blank_look). Cells equal as values look the same. Eight bytes
// and no padding, so cells compare as one word.
struct TerminalCell {
  std::uint16_t glyph = ' ';
  Pen pen;
  std::uint8_t unused = 0;
  friend bool operator==(const TerminalCell& a, const TerminalCell& b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};
static_assert(sizeof(TerminalCell) == 8 && std::has_unique_object_representations_v<TerminalCell>);

// A cell whose look is not known: equal to no cell a frame can want.
inline constexpr TerminalCell unknown_cell{0xFFFF, {}};

// True when the rows of `length` cells at a and b look the same: as bytes, cells have no padding.
inline bool same_cells(const TerminalCell* a, const TerminalCell* b, int length) {
  return std::memcmp(a, b, sizeof(TerminalCell) * static_cast<std::size_t>(length)) == 0;
}

// What the terminal is known to show and how it is set. Rows and columns are 1-based; 0 is
// not known. Invariant: each field is what the terminal has, or marked not known.
struct TerminalState {
  std::array<TerminalCell, picture_cells> cells;  // the picture's cells, row after row
  std::optional<Pen> pen;                         // the SGR rendition
  std::optional<bool> line_drawing;               // the line-drawing set is on
  bool line_drawing_enabled = false;              // enable_acs was sent since the last reset
  int cursor_row = 0;
  // After a glyph in the terminal's last column the cursor waits there to wrap, and after a
  // glyph that may be drawn two columns wide its column is not known.
  int cursor_column = 0;
  std::optional<bool> cursor_visible;
  int region_top = 0;  // the scroll region
  int region_bottom = 0;

  TerminalState() { cells.fill(unknown_cell); }
  TerminalCell& cell(int row, int column) {
    return cells[static_cast<std::size_t>((row - 1) * screen_columns + column - 1)];
  }
  const TerminalCell& cell(int row, int column) const {
    return cells[static_cast<std::size_t>((row - 1) * screen_columns + column - 1)];
  }
};

// Appends to `out` and updates `state` together. The state and the bytes are the caller's,
// so a way of painting a frame can be tried on copies of both.
class TerminalWriter {
 public:
  TerminalWriter(const TerminalCapabilities& capabilities, TerminalState& state, std::string& out);

  const TerminalCapabilities& capabilities() const { return capabilities_; }
  const TerminalState& state() const { return state_; }
  std::size_t size() const { return out_.size(); }

  // Moves the cursor by the shortest of CR, CHA, CR LF (never off the scroll region's bottom,
  // where LF would scroll) and CUP. Nothing when it is there.
  void move_to(int row, int column);
  void set_pen(const Pen& pen);
  void set_line_drawing(bool on);
  // Sends the glyph at the cursor, which is inside the picture, and records `look` there.
  void put_glyph(const Glyph& glyph, const TerminalCell& look);
  // Sends printable ASCII at the cursor; the cells it covers become unknown.
  void put_text(std::string_view text);
  // EL: from the cursor to the end of its row (of the terminal). The cursor stays.
  void erase_to_end_of_line();
  // ECH: `count` cells from the cursor. The cursor stays.
  void erase_characters(int count);
  // ED 0, ED 1, ED 2: from the cursor to the end, from the start to the cursor, everything.
  void erase_below();
  void erase_above();
  void erase_all();
  // DECSTBM; it also homes the cursor. Nothing when the region is already set.
  void set_region(int top, int bottom);
  // Moves the region's rows up (rows > 0, LF at its bottom) or down (rows < 0, RI at its
  // top); the rows brought in are erased.
  void scroll(int rows);
  void show_cursor();
  void hide_cursor();
  // Default rendition, no scroll region, the normal character set, the cursor home. The cells
  // are left as they were recorded.
  void reset();

  TerminalCell erase_look() const;  // of an erase now, as the function below

 private:
  void erase_cells(int row, int from_column, int to_column);  // both included
  void record_erased_rows(int first_row, int last_row);

  const TerminalCapabilities& capabilities_;
  const ColourKind colour_kind_;
  TerminalState& state_;
  std::string& out_;
};

// What a cell erased in the state's pen shows, or unknown_cell when the pen does not say.
TerminalCell erase_look(const TerminalCapabilities& capabilities, const TerminalState& state);

// The bytes that give the terminal back its own state after the picture: default rendition,
// the normal character set, no scroll region, the cursor visible at column 1 of the row below
// `last_row`, or of the terminal's last row when there is none (nothing scrolls).
std::string restore_bytes(const TerminalCapabilities& capabilities, int last_row);

}  // namespace console
