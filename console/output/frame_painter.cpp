#include "console/output/frame_painter.h"

#include <algorithm>

namespace console {
namespace {

const Glyph space{};

int digits(int n) {
  return n >= 10 ? 2 : 1;
}

class RowPainter {
 public:
  RowPainter(const WantedFrame& frame, TerminalWriter& writer) : frame_(frame), writer_(writer) {}

  void paint(int row) {
    for (int column = 1; column <= screen_columns; ++column) {
      const TerminalCell& look = frame_.look(row, column);
      if (look == state().cell(row, column)) continue;
      reach(row, column);
      if (!pen_fits(look)) writer_.set_pen(frame_.pen(row, column));
      const Glyph& glyph = frame_.glyph(row, column);
      if (glyph.blank()) {
        const int erased_to = erase_if_it_pays(row, column);
        if (erased_to != 0) {
          column = erased_to;
          continue;
        }
      }
      if (!charset_fits(glyph)) writer_.set_line_drawing(glyph.line_drawing);
      writer_.put_glyph(glyph, look);
    }
  }

 private:
  const TerminalState& state() const { return writer_.state(); }

  // The current pen shows the cell as wanted: its own, or for a blank one whose blanks look
  // the same.
  bool pen_fits(const TerminalCell& look) const {
    const std::optional<Pen>& pen = state().pen;
    return pen && (*pen == look.pen || (look.glyph == ' ' && blank_look(*pen) == look.pen));
  }
  bool charset_fits(const Glyph& glyph) const {
    const std::optional<bool>& on = state().line_drawing;
    return on && (glyph.blank() || *on == glyph.line_drawing);
  }
  // Cells from..to - 1 of the row can be sent again as they are, keeping the cursor's column
  // known and the pen and character set unchanged.
  bool resend_fits(int row, int from, int to) const {
    for (int c = from; c < to; ++c) {
      const Glyph& glyph = frame_.glyph(row, c);
      if (!glyph.narrow || !pen_fits(frame_.look(row, c)) || !charset_fits(glyph)) return false;
    }
    return true;
  }
  void resend(int row, int from, int to) {
    for (int c = from; c < to; ++c) writer_.put_glyph(frame_.glyph(row, c), frame_.look(row, c));
  }

  // Puts the cursor on the cell: a few unchanged cells are cheaper to send again than a
  // cursor movement, on this row or after CR LF at the next one's start. The cells between
  // the cursor and the cell are unchanged: the row is painted from left to right.
  void reach(int row, int column) {
    const TerminalState& s = state();
    if (s.cursor_row == row && s.cursor_column > 0 && s.cursor_column < column &&
        column - s.cursor_column <= 3 && resend_fits(row, s.cursor_column, column)) {
      resend(row, s.cursor_column, column);
    } else if (s.cursor_row != 0 && s.cursor_row + 1 == row && s.cursor_row != s.region_bottom &&
               column > 1 && column <= 4 && resend_fits(row, 1, column)) {
      writer_.move_to(row, 1);
      resend(row, 1, column);
    }
    writer_.move_to(row, column);
  }

  // At a blank to paint, with the cursor on it and its pen set: erases the run of blanks of
  // its look from here with EL or ECH (neither moves the cursor) when that is shorter than
  // sending them. Gives the last column erased, 0 when nothing was.
  int erase_if_it_pays(int row, int column) {
    const TerminalCell& blank = frame_.look(row, column);
    if (writer_.erase_look() != blank) return 0;
    int end = column;  // the run of such blanks
    while (end < screen_columns && frame_.look(row, end + 1) == blank) ++end;
    int last = column;  // its last cell that needs painting
    for (int c = column; c <= end; ++c) {
      if (frame_.look(row, c) != state().cell(row, c)) last = c;
    }
    int next = 0;  // the next cell of the row to paint after it
    for (int c = last + 1; c <= screen_columns && next == 0; ++c) {
      if (frame_.look(row, c) != state().cell(row, c)) next = c;
    }
    const int count = last - column + 1;
    // EL erases to the terminal's edge: only where that is the picture's edge.
    const TerminalCapabilities& capabilities = writer_.capabilities();
    const bool to_edge = end == screen_columns && capabilities.columns == screen_columns;
    if (!to_edge && !capabilities.erase_characters) return 0;
    int cost = to_edge ? 3 : 3 + digits(count);
    if (next != 0) cost += 3 + digits(next);  // the cursor stayed: a CHA to go on
    if (cost >= count) return 0;
    if (to_edge) {
      writer_.erase_to_end_of_line();
      return screen_columns;
    }
    writer_.erase_characters(count);
    return last;
  }

  const WantedFrame& frame_;
  TerminalWriter& writer_;
};

}  // namespace

CellTables::CellTables(const TerminalCapabilities& capabilities)
    : glyphs(make_glyph_table(capabilities)) {
  const ColourKind kind = colour_kind_of(capabilities);
  for (int attribute = 0; attribute < 256; ++attribute) {
    const auto a = static_cast<std::uint8_t>(attribute);
    pens[a] = pen_of(a, kind);
    blank_looks[a] = blank_look(pens[a]);
    shows_glyph[a] = console::shows_glyph(a, kind);
    blank_cells[a] = TerminalCell{' ', blank_looks[a]};
    glyph_cells[a] = TerminalCell{' ', pens[a]};
    glyph_ids[a] = glyphs[a].id;  // here a is a code page byte
  }
}

WantedFrame::WantedFrame(const ScreenBuffer& buffer, const CellTables& tables)
    : buffer_(buffer), tables_(tables) {
  for (std::size_t i = 0; i < looks_.size(); ++i) {
    const std::uint8_t attribute = buffer.bytes[i * 2 + 1];
    const std::uint16_t id = tables.glyph_ids[buffer.bytes[i * 2]];
    if (id == ' ' || !tables.shows_glyph[attribute]) {
      looks_[i] = tables.blank_cells[attribute];
    } else {
      looks_[i] = tables.glyph_cells[attribute];
      looks_[i].glyph = id;
    }
  }
}

const Glyph& WantedFrame::glyph(int row, int column) const {
  const std::size_t i = index(row, column);
  return looks_[i].glyph == ' ' ? space : tables_.glyphs[buffer_.bytes[i * 2]];
}

const Pen& WantedFrame::pen(int row, int column) const {
  return tables_.pens[buffer_.bytes[index(row, column) * 2 + 1]];
}

bool paint_differences(const WantedFrame& frame, TerminalWriter& writer, int first_row,
                       int last_row, std::size_t limit) {
  RowPainter painter(frame, writer);
  for (int row = first_row; row <= last_row; ++row) {
    const auto first = static_cast<std::size_t>((row - 1) * screen_columns);
    if (!same_cells(&frame.looks()[first], &writer.state().cells[first], screen_columns)) {
      painter.paint(row);
    }
    if (writer.size() >= limit) return false;
  }
  return true;
}

}  // namespace console
