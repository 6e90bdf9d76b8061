#include "bench/driver/cell_floor.h"

#include <algorithm>
#include <limits>

namespace bench {
namespace {

int digits(int value) {
  int count = 1;
  while (value >= 10) {
    value /= 10;
    ++count;
  }
  return count;
}

// CUP in its shortest form: ESC [ H for the home cell, ESC [ r H for column 1.
int cup_bytes(int row, int column) {
  if (row == 1 && column == 1) return 3;
  if (column == 1) return 3 + digits(row);
  return 4 + digits(row) + digits(column);
}

// Placing the cursor at a cell (from 0): CUP, or CR and line feeds to column 1 of a row
// just below the last cell sent.
int move_bytes(int cursor_row, int row, int column) {
  const int cup = cup_bytes(row + 1, column + 1);
  if (column != 0 || cursor_row < 0 || row <= cursor_row) return cup;
  return std::min(cup, 1 + row - cursor_row);
}

// The SGR parameters that select a colour, as text.
std::string colour_parameter(const support::Colour& colour, bool foreground) {
  using Kind = support::Colour::Kind;
  if (colour.kind == Kind::default_colour) return foreground ? "39" : "49";
  if (colour.kind == Kind::indexed) {
    const int index = colour.index;
    if (index < 8) return std::to_string((foreground ? 30 : 40) + index);
    if (index < 16) return std::to_string((foreground ? 90 : 100) + index - 8);
    return std::string(foreground ? "38;5;" : "48;5;") + std::to_string(index);
  }
  return std::string(foreground ? "38;2;" : "48;2;") + std::to_string(colour.red) + ";" +
         std::to_string(colour.green) + ";" + std::to_string(colour.blue);
}

bool same_rendition(const ShownCell& a, const ShownCell& b) {
  return a.foreground == b.foreground && a.background == b.background && a.bold == b.bold &&
         a.blink == b.blink && a.reverse == b.reverse && a.underline == b.underline &&
         a.italic == b.italic;
}

// The pen is right for writing the cell: all of it for a glyph, what a blank shows for a blank.
bool pen_fits(const ShownCell& pen, const ShownCell& cell) {
  if (cell.blank()) {
    return pen.background == cell.background && pen.reverse == cell.reverse &&
           pen.underline == cell.underline && (!pen.reverse || pen.foreground == cell.foreground);
  }
  return same_rendition(pen, cell);
}

// The state of painting: whether the cursor follows on from the last cell sent, and the pen.
struct Painting {
  bool in_run = false;
  int cursor_row = -1;     // the row of the last cell sent; -1 before any
  int cursor_column = -1;  // the column after the last cell sent, on cursor_row
  ShownCell pen;
  bool pen_known = false;  // before the first cell the pen is taken as already right
  int changed = 0;
};

// Bytes to send the cells of after's row in [from, to) that differ from what the source shows.
// A run of changed cells starts with a cursor movement (CUP, or CR LF to the next row), or,
// on the row of the last cell sent, with a column movement (CHA) or by sending again the
// unchanged cells in between when they take the pen as it is and that is shorter. SGR only
// where the pen does not fit.
std::int64_t paint_cells(const Grid& after, int row, const Grid& source, int source_row,
                         const ShownCell* fill, int from, int to, Painting& state) {
  std::int64_t bytes = 0;
  for (int column = from; column < to; ++column) {
    const ShownCell& wanted = after.at(row, column);
    if (wanted.width == 0) continue;  // drawn with the glyph to its left
    const ShownCell& shown = fill != nullptr ? *fill : source.at(source_row, column);
    bool differs = !looks_same(wanted, shown);
    if (!differs && wanted.width == 2 && column + 1 < after.columns()) {
      differs = !looks_same(after.at(row, column + 1),
                            fill != nullptr ? *fill : source.at(source_row, column + 1));
    }
    if (!differs) {
      state.in_run = false;
      continue;
    }
    ++state.changed;
    if (!state.in_run) {
      std::int64_t move = move_bytes(state.cursor_row, row, column);
      if (state.cursor_row == row && state.cursor_column >= 0 && state.cursor_column < column) {
        move = std::min<std::int64_t>(move, 3 + digits(column + 1));  // CHA
        std::int64_t resend = 0;
        for (int between = state.cursor_column; between < column && resend < move; ++between) {
          const ShownCell& cell = after.at(row, between);
          if (cell.width == 0) continue;
          if (!state.pen_known || !pen_fits(state.pen, cell)) {
            resend = move;
            break;
          }
          resend += static_cast<std::int64_t>(cell.glyph.size());
        }
        move = std::min(move, resend);
      }
      bytes += move;
    }
    state.in_run = true;
    state.cursor_row = row;
    state.cursor_column = column + std::max(1, wanted.width);
    if (!state.pen_known) {
      state.pen = wanted;
      state.pen_known = true;
    } else if (!pen_fits(state.pen, wanted)) {
      bytes += sgr_bytes(state.pen, wanted);
      state.pen = wanted;
    }
    bytes += static_cast<std::int64_t>(wanted.glyph.size());
  }
  return bytes;
}

// Bytes to paint the changed cells of after's row over what the source row shows. Where the
// row ends in blanks of one look and some of them changed, erasing to the end of the line
// (EL, three bytes) stands in for them when that is shorter.
std::int64_t paint_row(const Grid& after, int row, const Grid& source, int source_row,
                       const ShownCell* fill, Painting& state) {
  const int columns = after.columns();
  int tail = columns;
  while (tail > 0 && after.at(row, tail - 1).blank() &&
         looks_same(after.at(row, tail - 1), after.at(row, columns - 1))) {
    --tail;
  }
  std::int64_t bytes = paint_cells(after, row, source, source_row, fill, 0, tail, state);
  if (tail == columns) return bytes;
  Painting by_cells = state;
  const std::int64_t cell_bytes =
      paint_cells(after, row, source, source_row, fill, tail, columns, by_cells);
  if (by_cells.changed == state.changed) {
    state = by_cells;
    return bytes;  // nothing in the tail changed
  }
  // Erasing: place the cursor on the first changed blank of the tail, unless it is there.
  Painting by_erase = state;
  Painting probe;
  probe.pen_known = true;
  int first = tail;
  for (; first < columns; ++first) {
    Painting one = probe;
    if (paint_cells(after, row, source, source_row, fill, first, first + 1, one) > 0) break;
  }
  std::int64_t erase_bytes = 3;
  if (!(by_erase.in_run && first == tail))
    erase_bytes += move_bytes(by_erase.cursor_row, row, first);
  by_erase.cursor_row = row;
  by_erase.cursor_column = first;
  const ShownCell& blank = after.at(row, columns - 1);
  if (!by_erase.pen_known) {
    by_erase.pen = blank;
    by_erase.pen_known = true;
  } else if (!pen_fits(by_erase.pen, blank)) {
    erase_bytes += sgr_bytes(by_erase.pen, blank);
    by_erase.pen = blank;
  }
  by_erase.changed = by_cells.changed;
  by_erase.in_run = false;
  if (erase_bytes < cell_bytes) {
    state = by_erase;
    return bytes + erase_bytes;
  }
  state = by_cells;
  return bytes + cell_bytes;
}

// A scroll of the region top..bottom (rows from 0) that moves its content up by k rows (down
// when negative): after row i shows before row i + k, and a shift by the whole height empties
// the region.
struct Scroll {
  int k = 0, top = 0, bottom = 0;
  std::int64_t bytes = std::numeric_limits<std::int64_t>::max();  // the estimate, to rank
};

// The bytes of the scroll: the region (none for the whole screen), then SU or SD.
int scroll_bytes(const Scroll& scroll, int rows) {
  const bool whole = scroll.top == 0 && scroll.bottom == rows - 1;
  const int k = std::abs(scroll.k);
  return (whole ? 0 : 4 + digits(scroll.top + 1) + digits(scroll.bottom + 1) + 3) +
         (k == 1 ? 3 : 3 + digits(k));
}

// The before row that after row i is painted over after the scroll (none: as it is), or rows
// for a blank row brought in.
int source_row(int i, const Scroll* scroll, int rows) {
  if (scroll == nullptr || i < scroll->top || i > scroll->bottom) return i;
  const int j = i + scroll->k;
  return j >= scroll->top && j <= scroll->bottom ? j : rows;
}

// Rows brought in by a scroll or left by a clear take the pen's background (background colour
// erase): the look of most row ends of the new picture's rows first..last that are blank.
ShownCell fill_for(const Grid& after, int first, int last) {
  ShownCell fill;
  int best_count = 0;
  for (int i = first; i <= last; ++i) {
    const ShownCell& candidate = after.at(i, after.columns() - 1);
    if (!candidate.blank()) continue;
    int count = 0;
    for (int other = first; other <= last; ++other) {
      if (looks_same(candidate, after.at(other, after.columns() - 1))) ++count;
    }
    if (count > best_count) {
      best_count = count;
      fill = candidate;
    }
  }
  fill.glyph.assign(1, ' ');
  return fill;
}

// The cost of each after row painted over each before row (or over a blank row, index rows),
// with a fresh pen: what the scrolls are first ranked by.
using RowCosts = std::vector<std::vector<std::int64_t>>;
RowCosts row_costs(const Grid& before, const Grid& after) {
  const int rows = after.rows();
  RowCosts cost(static_cast<std::size_t>(rows),
                std::vector<std::int64_t>(static_cast<std::size_t>(rows + 1)));
  for (int i = 0; i < rows; ++i) {
    const ShownCell fill = fill_for(after, i, i);
    for (int j = 0; j <= rows; ++j) {
      Painting state;
      cost[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)] =
          paint_row(after, i, before, j, j == rows ? &fill : nullptr, state);
    }
  }
  return cost;
}

// The few scrolls with the best estimate from the row costs, best first.
std::vector<Scroll> best_scrolls(const RowCosts& cost, int rows) {
  std::vector<Scroll> best;
  constexpr std::size_t kept = 4;
  for (int top = 0; top < rows; ++top) {
    for (int bottom = top + 1; bottom < rows; ++bottom) {
      const int height = bottom - top + 1;
      for (int k = -height; k <= height; ++k) {
        if (k == 0) continue;
        Scroll scroll{k, top, bottom, 0};
        scroll.bytes = scroll_bytes(scroll, rows);
        for (int i = 0; i < rows; ++i) {
          const auto j = static_cast<std::size_t>(source_row(i, &scroll, rows));
          scroll.bytes += cost[static_cast<std::size_t>(i)][j];
        }
        if (best.size() < kept || scroll.bytes < best.back().bytes) {
          if (best.size() == kept) best.pop_back();
          best.insert(
              std::upper_bound(best.begin(), best.end(), scroll,
                               [](const Scroll& a, const Scroll& b) { return a.bytes < b.bytes; }),
              scroll);
        }
      }
    }
  }
  return best;
}

// The exact floor with the pen carried from row to row: after a scroll, after a clear, or
// neither; the rows brought in blank in the pen's colour or in the default one.
Floor exact_floor(const Grid& before, const Grid& after, const Scroll* scroll, bool clear,
                  bool coloured_fill) {
  const int rows = after.rows();
  Floor result;
  Painting state;
  std::int64_t bytes = clear ? 4 : 0;  // ESC [ 2 J
  ShownCell fill = fill_for(after, 0, rows - 1);
  if (scroll != nullptr) {
    bytes += scroll_bytes(*scroll, rows);
    result.scroll_rows = scroll->k;
    result.region_top = scroll->top + 1;
    result.region_bottom = scroll->bottom + 1;
    fill = fill_for(after, scroll->top, scroll->bottom);
  }
  if (!coloured_fill) fill = ShownCell{};
  if (coloured_fill && (clear || scroll != nullptr)) {
    state.pen = fill;  // set before the erase; the first pen is free
    state.pen_known = true;
  }
  for (int i = 0; i < rows; ++i) {
    const int j = clear ? rows : source_row(i, scroll, rows);
    const std::int64_t row_bytes =
        paint_row(after, i, before, j, j == rows ? &fill : nullptr, state);
    result.cell_bytes += row_bytes;
    bytes += row_bytes;
  }
  result.bytes = bytes;
  result.changed_cells = state.changed;
  result.cleared = clear;
  return result;
}

}  // namespace

bool looks_same(const ShownCell& a, const ShownCell& b) {
  if (a.blank() && b.blank()) {
    return a.background == b.background && a.reverse == b.reverse && a.underline == b.underline &&
           (!a.reverse || a.foreground == b.foreground);
  }
  return a.glyph == b.glyph && a.width == b.width && same_rendition(a, b);
}

int sgr_bytes(const ShownCell& from, const ShownCell& to) {
  if (same_rendition(from, to)) return 0;
  const bool plain = to.foreground.kind == support::Colour::Kind::default_colour &&
                     to.background.kind == support::Colour::Kind::default_colour && !to.bold &&
                     !to.blink && !to.reverse && !to.underline && !to.italic;
  if (plain) return 3;  // ESC [ m
  const bool reset = (from.bold && !to.bold) || (from.blink && !to.blink) ||
                     (from.reverse && !to.reverse) || (from.underline && !to.underline) ||
                     (from.italic && !to.italic);
  std::vector<std::string> parameters;
  if (reset) parameters.emplace_back("0");
  auto flag = [&](bool was, bool is, const char* code) {
    if (is && (reset || !was)) parameters.emplace_back(code);
  };
  flag(from.bold, to.bold, "1");
  flag(from.italic, to.italic, "3");
  flag(from.underline, to.underline, "4");
  flag(from.blink, to.blink, "5");
  flag(from.reverse, to.reverse, "7");
  using Kind = support::Colour::Kind;
  if (reset ? to.foreground.kind != Kind::default_colour : !(from.foreground == to.foreground))
    parameters.push_back(colour_parameter(to.foreground, true));
  if (reset ? to.background.kind != Kind::default_colour : !(from.background == to.background))
    parameters.push_back(colour_parameter(to.background, false));
  int bytes = 3;  // ESC [ ... m
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    bytes += static_cast<int>(parameters[i].size()) + (i > 0 ? 1 : 0);
  }
  return bytes;
}

Grid::Grid(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

Grid::Grid(const support::EmulatorScreen& screen) : Grid(screen.rows(), screen.columns()) {
  for (int row = 0; row < rows_; ++row) {
    for (int column = 0; column < columns_; ++column) {
      const support::EmulatorCell cell = screen.cell(row + 1, column + 1);
      ShownCell& shown = at(row, column);
      shown.glyph = cell.code == 0 ? std::string(" ") : cell.text;
      shown.width = cell.width;
      shown.foreground = cell.foreground;
      shown.background = cell.background;
      shown.bold = cell.bold;
      shown.blink = cell.blink;
      shown.reverse = cell.reverse;
      shown.underline = cell.underline;
      shown.italic = cell.italic;
    }
  }
}

bool Grid::row_equal(const Grid& other, int row, int other_row) const {
  for (int column = 0; column < columns_; ++column) {
    if (!looks_same(at(row, column), other.at(other_row, column))) return false;
  }
  return true;
}

Floor floor_bytes(const Grid& before, const Grid& after) {
  const std::vector<Scroll> scrolls = best_scrolls(row_costs(before, after), after.rows());
  Floor floor = exact_floor(before, after, nullptr, false, false);
  for (bool coloured : {false, true}) {
    const Floor cleared = exact_floor(before, after, nullptr, true, coloured);
    if (cleared.bytes < floor.bytes) floor = cleared;
    for (const Scroll& scroll : scrolls) {
      const Floor scrolled = exact_floor(before, after, &scroll, false, coloured);
      if (scrolled.bytes < floor.bytes) floor = scrolled;
    }
  }
  return floor;
}

}  // namespace bench
