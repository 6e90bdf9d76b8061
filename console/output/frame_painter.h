// The frame painter: sends the cells of a frame that differ from what the terminal shows,
// row by row, on a TerminalWriter. Each cell is reached by the shortest cursor movement or by
// sending a few unchanged cells again; runs of blanks are erased (EL, ECH) where that is
// shorter than sending them. After any glyph that may be drawn two columns wide the cursor is
// placed again, so such a glyph cannot shift the rest of the row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/output/capabilities.h"
#include "console/output/glyphs.h"
#include "console/output/pens.h"
#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

// How each code page 437 byte and each attribute are sent to one terminal.
struct CellTables {
  explicit CellTables(const TerminalCapabilities& capabilities);
  GlyphTable glyphs;
  // By attribute: the pen it is drawn with, how its blanks look, and whether it shows its
  // glyph (monochrome text in its own background does not).
  std::array<Pen, 256> pens;
  std::array<Pen, 256> blank_looks;
  std::array<bool, 256> shows_glyph;
  // By attribute, how its cells look: a blank, and (with the glyph's id put in) any other.
  // By code, the glyph's id. So a frame's looks come from three look-ups a cell.
  std::array<TerminalCell, 256> blank_cells;
  std::array<TerminalCell, 256> glyph_cells;
  std::array<std::uint16_t, 256> glyph_ids;
};

// A screen buffer as the terminal is to show it.
class WantedFrame {
 public:
  WantedFrame(const ScreenBuffer& buffer, const CellTables& tables);

  // How each cell is to look, row after row.
  const std::array<TerminalCell, picture_cells>& looks() const { return looks_; }
  const TerminalCell& look(int row, int column) const { return looks_[index(row, column)]; }
  // What is sent for the cell: its glyph (a space for a blank) in the pen of its attribute.
  const Glyph& glyph(int row, int column) const;
  const Pen& pen(int row, int column) const;

 private:
  static std::size_t index(int row, int column) {
    return static_cast<std::size_t>((row - 1) * screen_columns + column - 1);
  }
  const ScreenBuffer& buffer_;
  const CellTables& tables_;
  std::array<TerminalCell, picture_cells> looks_;
};

// No limit on the bytes a painting may write.
inline constexpr std::size_t no_limit = static_cast<std::size_t>(-1);

// Paints every cell of rows first_row to last_row that the writer's state does not show as
// wanted. Gives up after the first row that leaves the writer with `limit` bytes or more
// (false): a way of painting the frame that has written that much can no longer be the
// shortest, as its bytes only grow.
bool paint_differences(const WantedFrame& frame, TerminalWriter& writer, int first_row,
                       int last_row, std::size_t limit = no_limit);

}  // namespace console
