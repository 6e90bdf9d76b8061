// The terminal writer: the one place that knows escape sequences. Its primitives append a
// sequence to a frame's bytes and update, together, the value that says how the terminal is
// set (TerminalSettings: rendition, character set, cursor, scroll region). What the terminal's
// cells show is the presenter's picture (picture.h), which follows the ways it applies.
// Sequences (ECMA-48 and the common DEC private ones): CUP `ESC [ r ; c H`, CHA `ESC [ c G`,
// CR, CR LF, SGR `ESC [ ... m`, ED `ESC [ J`, `ESC [ 1 J`, `ESC [ 2 J`, EL `ESC [ K`, ECH
// `ESC [ n X`, DECSTBM `ESC [ t ; b r` / `ESC [ r`, LF and RI `ESC M` inside a scroll region,
// cursor visibility `ESC [ ? 25 h/l`, and the terminal's own line-drawing switches (terminfo
// smacs, rmacs, enacs).
//
// Erasing (ED, EL, ECH, a row scrolled in) gives blanks in the default rendition; with
// background colour erase also in a pen's background, unless the pen blinks or is reversed
// (terminals differ there). Otherwise the erased cells become unknown.
#pragma once

#include <bit>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "console/output/capabilities.h"
#include "console/output/glyphs.h"
#include "console/output/pens.h"

namespace console {

// How a cell of the picture looks on the terminal: a glyph's id (a space for a blank) and its
// pen (for a blank, the pen's blank_pen). Cells equal as values look the same. Eight bytes and
// no padding, so cells compare as one word and rows as memory.
struct TerminalCell {
  std::uint16_t glyph = ' ';
  Pen pen;
  std::uint8_t unused = 0;
  friend bool operator==(const TerminalCell& a, const TerminalCell& b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  }
};
static_assert(sizeof(TerminalCell) == 8 && std::has_unique_object_representations_v<TerminalCell>);

// A cell whose look is not known: equal to no cell the wanted screen can have.
inline constexpr TerminalCell unknown_cell{0xFFFF, {}};

// How the terminal is set. Rows and columns are 1-based; 0 is not known. Invariant: each
// field is what the terminal has, or marked not known.
struct TerminalSettings {
  std::optional<Pen> pen;             // the SGR rendition
  std::optional<bool> line_drawing;   // the line-drawing set is on
  bool line_drawing_enabled = false;  // enable_acs was sent since the last reset
  int cursor_row = 0;
  // After a glyph in the terminal's last column the cursor waits there to wrap, and after a
  // glyph that may be drawn two columns wide its column is not known.
  int cursor_column = 0;
  std::optional<bool> cursor_visible;
  int region_top = 0;  // the scroll region
  int region_bottom = 0;
};

// Appends to `out` and updates `settings` together. Both are the caller's, so a way can be
// measured on a copy of the settings and a scratch string.
class TerminalWriter {
 public:
  TerminalWriter(const TerminalCapabilities& capabilities, TerminalSettings& settings,
                 std::string& out);

  const TerminalCapabilities& capabilities() const { return capabilities_; }
  const TerminalSettings& settings() const { return settings_; }
  std::size_t size() const { return out_.size(); }

  // Moves the cursor by the shortest of CR, CHA, CR LF (never off the scroll region's bottom,
  // where LF would scroll) and CUP. Nothing when it is there.
  void move_to(int row, int column);
  void set_pen(const Pen& pen);
  void set_line_drawing(bool on);
  // Sends the glyph at the cursor, which is inside the picture.
  void put_glyph(const Glyph& glyph);
  // Sends `cells` glyphs, each drawn one column wide, whose bytes are `bytes`, at the cursor,
  // which is inside the picture, known, and has room for them on its row.
  void put_narrow_glyphs(std::string_view bytes, int cells);
  // Sends printable ASCII at the cursor.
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
  // Default rendition, no scroll region, the normal character set, the cursor home.
  void reset();

  // What a cell erased now shows, or unknown_cell when the pen does not say.
  TerminalCell erase_look() const;

 private:
  const TerminalCapabilities& capabilities_;
  const ColourKind colour_kind_;
  TerminalSettings& settings_;
  std::string& out_;
};

// Inline: the painter sends most glyphs through here, which saves a call for each glyph
// (make bench: instructions per PgDn).
inline void TerminalWriter::put_glyph(const Glyph& glyph) {
  TerminalSettings& s = settings_;
  if (glyph.length == 1) {
    out_ += glyph.bytes[0];
  } else {
    out_ += glyph.text();
  }
  const int column = s.cursor_column;
  if (glyph.narrow) {
    s.cursor_column = column == 0 || column >= capabilities_.columns ? 0 : column + 1;
  } else {
    // The terminal may have drawn it two columns wide, even wrapped it at the edge.
    s.cursor_column = 0;
    if (column == 0 || column + 1 >= capabilities_.columns) s.cursor_row = 0;
  }
}

// What a cell erased in the settings' pen shows, or unknown_cell when the pen does not say.
TerminalCell erase_look(const TerminalCapabilities& capabilities, const TerminalSettings& settings);

// Appends the SGR that sets the pen from any rendition: `ESC [ 0 ; ... m`.
void append_sgr(const Pen& pen, ColourKind kind, std::string& out);

// Appends the SGR that turns pen `from` into `to`: only the parameters that change when none
// is to be switched off (SGR parameters add to the pen), else the whole sequence from SGR 0.
// Appends nothing when the two are equal.
void append_sgr_change(const Pen& from, const Pen& to, ColourKind kind, std::string& out);

// The bytes that give the terminal back its own state after the picture: default rendition,
// the normal character set, no scroll region, the cursor visible at column 1 of the row below
// `last_row`, or of the terminal's last row when there is none (nothing scrolls).
std::string restore_bytes(const TerminalCapabilities& capabilities, int last_row);

}  // namespace console
