/*
 * Turns the code and attribute bytes of a screen buffer into terminal cells, through 256-entry
 * tables filled once per terminal. start() must come before the first row(), which reads through
 * the pointer it sets. A row already marked in known_ is returned as stored, so later writes to
 * the buffer go unseen until start() runs again.
 */
#include "console/output/looks.h"

#include <bit>

namespace console {

CellTables::CellTables(const TerminalCapabilities& capabilities)
    : glyphs(make_glyph_table(capabilities)) {
  const ColourKind kind = colour_kind_of(capabilities);
  for (int attribute = 0; attribute < 256; ++attribute) {
    const auto a = static_cast<std::uint8_t>(attribute);
    pens[a] = pen_of(a, kind);
    blank_pens[a] = blank_pen(pens[a]);
    shows_glyph[a] = console::shows_glyph(a, kind);
    blank_cells[a] = TerminalCell{' ', blank_pens[a]};
    glyph_cells[a] = TerminalCell{' ', pens[a]};
    glyph_ids[a] = glyphs[a].id;  // here a is a code page byte
    blank_codes[a] = glyphs[a].blank();
  }
}

void WantedLooks::start(const ScreenBuffer& buffer) {
  buffer_ = &buffer;
  known_ = RowSet{};
}

const TerminalRow& WantedLooks::row(int row) {
  TerminalRow& looks = looks_[static_cast<std::size_t>(row - 1)];
  if (known_.has(row)) return looks;
  known_.add(row);
  const std::uint8_t* cell = buffer_->row(row);
  std::uint64_t hash = hash_start;
  for (TerminalCell& look : looks) {
    const std::uint8_t code = cell[0];
    const std::uint8_t attribute = cell[1];
    const std::uint16_t id = tables_.glyph_ids[code];
    // A glyph its attribute hides gets the same cell as a real blank, so the two compare and hash
    // equal.
    if (id == ' ' || !tables_.shows_glyph[attribute]) {
      look = tables_.blank_cells[attribute];
    } else {
      look = tables_.glyph_cells[attribute];
      look.glyph = id;
    }
    // This must stay the same hash as row_hash, because the picture keeps it beside hashes made
    // that way.
    hash = hash_step(hash, std::bit_cast<std::uint64_t>(look));
    cell += 2;
  }
  hashes_[static_cast<std::size_t>(row - 1)] = hash;
  return looks;
}

}  // namespace console
