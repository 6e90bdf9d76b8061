// The row painter: the bytes that paint the cells of a row that differ from what the terminal
// shows there, in the looks wanted (looks.h). Each cell is
// reached by the shortest cursor movement or by sending a few unchanged cells again; runs of
// blanks are erased (EL, ECH) where that is shorter than sending them. After any glyph that
// may be drawn two columns wide the cursor is placed again, so such a glyph cannot shift the
// rest of the row.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/output/looks.h"
#include "console/output/picture.h"
#include "console/output/writer.h"

namespace console {

// A row to paint: how its cells are to look, and the screen bytes they come from (160: code
// and attribute of each cell), which give the glyph and the pen each is sent with.
struct WantedRow {
  int row;
  const TerminalRow& looks;
  const std::uint8_t* bytes;
};

// Paints the cells of the wanted row that `shown` (what the terminal shows there now) does
// not show as wanted. Stops once the writer holds `limit` bytes: a way that has written that
// much is no longer the shortest, as its bytes only grow.
void paint_row(const CellTables& tables, const WantedRow& wanted, const TerminalRow& shown,
               TerminalWriter& writer, std::size_t limit);

}  // namespace console
