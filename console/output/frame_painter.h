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
};

// A screen buffer as the terminal is to show it. The looks of a row are worked out the first
// time they are asked for, so a frame pays only for the rows it looks at.
class WantedFrame {
 public:
  explicit WantedFrame(const CellTables& tables) : tables_(tables) {}

  // Starts a frame of this buffer, which must outlive it: no row's looks are known.
  void start(const ScreenBuffer& buffer);

  // How each cell of the row is to look.
  const TerminalRow& looks(int row);
  // The rows whose looks were worked out in this frame.
  RowSet rows_looked_at() const { return known_; }

  // What is sent for the cell: its glyph (a space for a blank) in the pen of its attribute.
  // Only for a row whose looks were asked for.
  const Glyph& glyph(int row, int column) const;
  const Pen& pen(int row, int column) const;

 private:
  const CellTables& tables_;
  const ScreenBuffer* buffer_ = nullptr;
  RowSet known_;
  std::array<TerminalRow, screen_rows> looks_;
};

// Paints the cells of the frame's row that `shown` (what the terminal shows there now) does
// not show as wanted. Stops once the writer holds `limit` bytes: a way of painting the frame
// that has written that much is no longer the shortest, as its bytes only grow.
void paint_row(WantedFrame& frame, int row, const TerminalRow& shown, TerminalWriter& writer,
               std::size_t limit);

}  // namespace console
