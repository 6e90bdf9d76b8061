// The frame painter: how each cell of the wanted screen is to look on the terminal, and the
// bytes that paint a row's cells that differ from what the terminal shows. Each cell is
// reached by the shortest cursor movement or by sending a few unchanged cells again; runs of
// blanks are erased (EL, ECH) where that is shorter than sending them. After any glyph that
// may be drawn two columns wide the cursor is placed again, so such a glyph cannot shift the
// rest of the row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/output/capabilities.h"
#include "console/output/glyphs.h"
#include "console/output/pens.h"
#include "console/output/picture.h"
#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

// How each code page 437 byte and each attribute are sent to one terminal.
struct CellTables {
  explicit CellTables(const TerminalCapabilities& capabilities);
  GlyphTable glyphs;
  // By attribute: the pen it is drawn with, the pen its blanks show, and whether it shows its
  // glyph (monochrome text in its own background does not).
  std::array<Pen, 256> pens;
  std::array<Pen, 256> blank_pens;
  std::array<bool, 256> shows_glyph;
  // By attribute, how its cells look: a blank, and (with the glyph's id put in) any other.
  // By code, the glyph's id. So a cell's look comes from three look-ups.
  std::array<TerminalCell, 256> blank_cells;
  std::array<TerminalCell, 256> glyph_cells;
  std::array<std::uint16_t, 256> glyph_ids;
  std::array<bool, 256> blank_codes;  // by code: its glyph is a blank
};

// A screen buffer as the terminal is to show it. The looks of a row are worked out the first
// time they are asked for, so a frame pays only for the rows it looks at.
class WantedFrame {
 public:
  explicit WantedFrame(const CellTables& tables) : tables_(tables) {}

  // Starts a frame of this buffer, which must outlive it: no row's looks are known.
  void start(const ScreenBuffer& buffer);

  // How each cell of the row is to look, and the row_key of that, worked out together: a
  // cell is one word of the key (a page down takes 2 k instructions less than with a pass of
  // its own, callgrind).
  const TerminalRow& looks(int row);
  std::uint64_t key(int row) {
    looks(row);
    return keys_[static_cast<std::size_t>(row - 1)];
  }
  // The rows whose looks were worked out in this frame.
  RowSet rows_looked_at() const { return known_; }
  const ScreenBuffer& buffer() const { return *buffer_; }

 private:
  const CellTables& tables_;
  const ScreenBuffer* buffer_ = nullptr;
  RowSet known_;
  std::array<TerminalRow, screen_rows> looks_;
  std::array<std::uint64_t, screen_rows> keys_;
};

// A row to paint: how its cells are to look, and the screen bytes they come from (160: code
// and attribute of each cell), which give the glyph and the pen each is sent with.
struct WantedRow {
  int row;
  const TerminalRow& looks;
  const std::uint8_t* bytes;
};

// Paints the cells of the wanted row that `shown` (what the terminal shows there now) does
// not show as wanted. Stops once the writer holds `limit` bytes: a way of painting the frame
// that has written that much is no longer the shortest, as its bytes only grow.
void paint_row(const CellTables& tables, const WantedRow& wanted, const TerminalRow& shown,
               TerminalWriter& writer, std::size_t limit);

}  // namespace console
