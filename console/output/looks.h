// Looks: how each cell of the wanted screen is to look on the terminal (a TerminalCell: the
// glyph's id and the pen), worked out from its code and attribute through tables made once
// for the terminal, and a hash of each row's looks.
#pragma once

#include <array>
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

// The looks of a screen buffer as the terminal is to show it. The looks of a row are worked
// out the first time they are asked for, so a render pays only for the rows it looks at.
class WantedLooks {
 public:
  explicit WantedLooks(const CellTables& tables) : tables_(tables) {}

  // Starts on this buffer, which must outlive the render: no row's looks are known.
  void start(const ScreenBuffer& buffer);

  // How each cell of the row is to look, and the row_hash of that, worked out together: a
  // cell is one word of the hash, so a row worked out takes no second pass for its hash
  // (make bench: instructions per PgDn).
  const TerminalRow& row(int row);
  std::uint64_t hash(int row) {
    this->row(row);
    return hashes_[static_cast<std::size_t>(row - 1)];
  }
  // The rows whose looks were worked out since start().
  RowSet rows_looked_at() const { return known_; }
  const ScreenBuffer& buffer() const { return *buffer_; }

 private:
  const CellTables& tables_;
  const ScreenBuffer* buffer_ = nullptr;
  RowSet known_;
  alignas(row_alignment) std::array<TerminalRow, screen_rows> looks_;
  std::array<std::uint64_t, screen_rows> hashes_;
};

}  // namespace console
