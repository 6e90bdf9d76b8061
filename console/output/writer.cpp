#include "console/output/writer.h"

#include <algorithm>

namespace console {
namespace {

void append_cup(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    out += std::to_string(row);
    if (column != 1) {
      out += ';';
      out += std::to_string(column);
    }
  }
  out += 'H';
}

}  // namespace

TerminalWriter::TerminalWriter(const TerminalCapabilities& capabilities, TerminalState& state,
                               std::string& out)
    : capabilities_(capabilities),
      colour_kind_(colour_kind_of(capabilities)),
      state_(state),
      out_(out) {}

void TerminalWriter::move_to(int row, int column) {
  TerminalState& s = state_;
  if (s.cursor_row == row && s.cursor_column == column) return;
  if (s.cursor_row == row && column == 1) {
    out_ += '\r';
  } else if (s.cursor_row == row && capabilities_.column_address) {
    out_ += "\x1b[";
    out_ += std::to_string(column);
    out_ += 'G';
  } else if (s.cursor_row != 0 && s.cursor_row + 1 == row && column == 1 && s.region_bottom != 0 &&
             s.cursor_row != s.region_bottom) {
    out_ += "\r\n";
  } else {
    append_cup(out_, row, column);
  }
  s.cursor_row = row;
  s.cursor_column = column;
}

void TerminalWriter::set_pen(const Pen& pen) {
  if (state_.pen == pen) return;
  if (state_.pen) {
    append_sgr_change(*state_.pen, pen, colour_kind_, out_);
  } else {
    append_sgr(pen, colour_kind_, out_);
  }
  state_.pen = pen;
}

void TerminalWriter::set_line_drawing(bool on) {
  if (state_.line_drawing == on) return;
  if (capabilities_.utf8) {  // never switched on: lines are characters of their own
    state_.line_drawing = false;
    return;
  }
  if (on) {
    if (!state_.line_drawing_enabled) out_ += capabilities_.enable_acs;
    state_.line_drawing_enabled = true;
    out_ += capabilities_.enter_acs;
  } else {
    out_ += capabilities_.exit_acs;
  }
  state_.line_drawing = on;
}

void TerminalWriter::put_glyph(const Glyph& glyph, const TerminalCell& look) {
  TerminalState& s = state_;
  out_ += glyph.text();
  const int column = s.cursor_column;
  if (s.cursor_row >= 1 && s.cursor_row <= screen_rows && column >= 1 && column <= screen_columns) {
    s.cell(s.cursor_row, column) = look;
  }
  if (glyph.narrow) {
    s.cursor_column = column == 0 || column >= capabilities_.columns ? 0 : column + 1;
  } else {
    // The terminal may have drawn it two columns wide, even wrapped it at the edge.
    s.cursor_column = 0;
    if (column == 0 || column + 1 >= capabilities_.columns) s.cursor_row = 0;
  }
}

void TerminalWriter::put_text(std::string_view text) {
  TerminalState& s = state_;
  out_ += text;
  const int length = static_cast<int>(text.size());
  if (s.cursor_row == 0 || s.cursor_column == 0 ||
      s.cursor_column + length > capabilities_.columns) {
    s.cells.fill(unknown_cell);
    s.cursor_row = s.cursor_column = 0;
    return;
  }
  for (int c = s.cursor_column; c < s.cursor_column + length; ++c) {
    if (s.cursor_row <= screen_rows && c <= screen_columns) s.cell(s.cursor_row, c) = unknown_cell;
  }
  s.cursor_column += length;
}

TerminalCell erase_look(const TerminalCapabilities& capabilities, const TerminalState& state) {
  if (!state.pen) return unknown_cell;
  const Pen& pen = *state.pen;
  if (pen == default_pen) return TerminalCell{' ', default_pen};
  if (!capabilities.background_colour_erase || pen.blink || pen.reverse) return unknown_cell;
  return TerminalCell{' ', blank_look(pen)};
}

TerminalCell TerminalWriter::erase_look() const {
  return console::erase_look(capabilities_, state_);
}

void TerminalWriter::erase_cells(int row, int from_column, int to_column) {
  if (row < 1 || row > screen_rows) return;
  const TerminalCell look = erase_look();
  for (int c = std::max(from_column, 1); c <= std::min(to_column, screen_columns); ++c) {
    state_.cell(row, c) = look;
  }
}

void TerminalWriter::record_erased_rows(int first_row, int last_row) {
  for (int row = std::max(first_row, 1); row <= std::min(last_row, screen_rows); ++row) {
    erase_cells(row, 1, screen_columns);
  }
}

void TerminalWriter::erase_to_end_of_line() {
  out_ += "\x1b[K";
  if (state_.cursor_row == 0 || state_.cursor_column == 0) {
    state_.cells.fill(unknown_cell);
    return;
  }
  erase_cells(state_.cursor_row, state_.cursor_column, screen_columns);
}

void TerminalWriter::erase_characters(int count) {
  out_ += "\x1b[";
  out_ += std::to_string(count);
  out_ += 'X';
  if (state_.cursor_row == 0 || state_.cursor_column == 0) {
    state_.cells.fill(unknown_cell);
    return;
  }
  erase_cells(state_.cursor_row, state_.cursor_column, state_.cursor_column + count - 1);
}

void TerminalWriter::erase_below() {
  out_ += "\x1b[J";
  if (state_.cursor_row == 0 || state_.cursor_column == 0) {
    state_.cells.fill(unknown_cell);
    return;
  }
  erase_cells(state_.cursor_row, state_.cursor_column, screen_columns);
  record_erased_rows(state_.cursor_row + 1, screen_rows);
}

void TerminalWriter::erase_above() {
  out_ += "\x1b[1J";
  if (state_.cursor_row == 0 || state_.cursor_column == 0) {
    state_.cells.fill(unknown_cell);
    return;
  }
  record_erased_rows(1, state_.cursor_row - 1);
  erase_cells(state_.cursor_row, 1, state_.cursor_column);
}

void TerminalWriter::erase_all() {
  out_ += "\x1b[2J";
  record_erased_rows(1, screen_rows);
}

void TerminalWriter::set_region(int top, int bottom) {
  if (state_.region_top == top && state_.region_bottom == bottom) return;
  out_ += "\x1b[";
  if (top != 1 || bottom != capabilities_.rows) {
    out_ += std::to_string(top);
    out_ += ';';
    out_ += std::to_string(bottom);
  }
  out_ += 'r';
  state_.region_top = top;
  state_.region_bottom = bottom;
  state_.cursor_row = 1;
  state_.cursor_column = 1;
}

void TerminalWriter::scroll(int rows) {
  TerminalState& s = state_;
  const int top = s.region_top, bottom = s.region_bottom;
  const int distance = std::abs(rows);
  if (rows > 0) {
    move_to(bottom, 1);
    out_.append(static_cast<std::size_t>(distance), '\n');
  } else {
    move_to(top, 1);
    for (int i = 0; i < distance; ++i) out_ += "\x1bM";
  }
  // Each row of the region shows the one `rows` further on, or an erased row.
  const TerminalCell look = erase_look();
  const int last = std::min(bottom, screen_rows);
  auto copy_row = [&](int row) {
    const int source = row + rows;
    for (int c = 1; c <= screen_columns; ++c) {
      s.cell(row, c) = source < top || source > bottom ? look
                       : source > screen_rows          ? unknown_cell
                                                       : s.cell(source, c);
    }
  };
  if (rows > 0) {
    for (int row = top; row <= last; ++row) copy_row(row);
  } else {
    for (int row = last; row >= top; --row) copy_row(row);
  }
}

void TerminalWriter::show_cursor() {
  if (state_.cursor_visible == true) return;
  out_ += "\x1b[?25h";
  state_.cursor_visible = true;
}

void TerminalWriter::hide_cursor() {
  if (state_.cursor_visible == false) return;
  out_ += "\x1b[?25l";
  state_.cursor_visible = false;
}

void TerminalWriter::reset() {
  TerminalState& s = state_;
  if (!capabilities_.utf8 && s.line_drawing != false) out_ += capabilities_.exit_acs;
  s.line_drawing = false;
  s.line_drawing_enabled = false;
  out_ += "\x1b[0m\x1b[r\x1b[H";
  s.pen = default_pen;
  s.cursor_row = s.cursor_column = 1;
  s.region_top = 1;
  s.region_bottom = capabilities_.rows;
}

std::string restore_bytes(const TerminalCapabilities& capabilities, int last_row) {
  std::string out = "\x1b[0m";
  if (!capabilities.utf8) out += capabilities.exit_acs;
  out += "\x1b[r\x1b[?25h";
  // Without a row below the picture the cursor stays on its last row: a line end there would
  // scroll the top row away.
  append_cup(out, std::clamp(last_row + 1, 1, std::max(capabilities.rows, 1)), 1);
  return out;
}

}  // namespace console
