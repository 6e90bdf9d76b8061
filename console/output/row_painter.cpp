#include "console/output/row_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace console {
namespace {

const Glyph space{};

// The bytes of the shortest erase (EL, `ESC [ K`): a run of at most that many blanks is never
// erased, as sending its spaces costs no more.
constexpr int shortest_erase = 3;

// Unchanged cells before a change that are sent again rather than moving the cursor past them.
constexpr int resend_cells = 3;

int digits(int n) {
  return n >= 10 ? 2 : 1;
}

class RowPainter {
 public:
  RowPainter(const CellTables& tables, const WantedRow& wanted, const TerminalRow& shown,
             TerminalWriter& writer)
      : tables_(tables),
        row_(wanted.row),
        wanted_(wanted.looks),
        bytes_(wanted.bytes),
        shown_(shown),
        writer_(writer) {}

  void paint(std::size_t limit) {
    limit_ = limit;
    for (int column = next_change(1); column <= screen_columns && writer_.size() < limit;
         column = next_change(column + 1)) {
      const TerminalCell& look = wanted(column);
      reach(column);
      if (!pen_fits(look)) writer_.set_pen(pen(column));
      const Glyph& glyph = this->glyph(column);
      if (glyph.blank()) {
        const int erased_to = erase_if_it_pays(column);
        if (erased_to != 0) {
          column = erased_to;
          continue;
        }
      }
      if (!charset_fits(glyph)) writer_.set_line_drawing(glyph.line_drawing);
      writer_.put_glyph(glyph);
      column = send_run(column + 1) - 1;
    }
  }

 private:
  const TerminalSettings& settings() const { return writer_.settings(); }
  // The first column from `from` on that the terminal does not show as wanted; 81 if none.
  // A change is mostly a few cells on; past those, one comparison of the rest of the row as
  // memory finds a row's end that needs nothing (the blanks after a line), which then is not
  // scanned cell by cell (make bench: instructions per PgDn).
  int next_change(int from) const {
    constexpr int near = 4;
    for (const int end = std::min(from + near, screen_columns + 1); from < end; ++from) {
      if (wanted(from) != shown(from)) return from;
    }
    if (from > screen_columns) return from;
    const auto rest = static_cast<std::size_t>(screen_columns - from + 1) * sizeof(TerminalCell);
    if (std::memcmp(&wanted(from), &shown(from), rest) == 0) return screen_columns + 1;
    while (wanted(from) == shown(from)) ++from;
    return from;
  }
  const TerminalCell& wanted(int column) const {
    return wanted_[static_cast<std::size_t>(column - 1)];
  }
  const TerminalCell& shown(int column) const {
    return shown_[static_cast<std::size_t>(column - 1)];
  }
  // What is sent for the cell: its glyph (a space for a blank) in the pen of its attribute.
  const Glyph& glyph(int column) const {
    return wanted(column).glyph == ' '
               ? space
               : tables_.glyphs[bytes_[static_cast<std::size_t>(column - 1) * 2]];
  }
  const Pen& pen(int column) const {
    return tables_.pens[bytes_[static_cast<std::size_t>(column - 1) * 2 + 1]];
  }

  // Sends the cells from `from` on that go out as plainly as the one before: with the cursor
  // on them, in the current pen and character set, one column wide, and no blank that an
  // erase might paint for less. A few unchanged cells before the next change are sent again
  // on the way, as reach() would. For these cells the general path above finds nothing to do
  // but send the glyph; a line of words then goes out in one run. Their bytes are gathered
  // here and handed to the writer at once, which saves the general path's checks and an
  // append for each cell (make bench: instructions per PgDn, lines 0-60). Gives the first
  // column not sent.
  int send_run(int from) {
    const TerminalSettings& s = settings();
    if (s.cursor_row != row_ || s.cursor_column != from) return from;
    const std::optional<RunSettings> settings_now = run_settings();
    if (!settings_now) return from;
    const RunSettings& run = *settings_now;
    std::optional<TerminalCell> erased;  // what an erase would show, asked at the first blank
    RunBytes bytes;
    std::size_t size = 0;
    int column = from;  // the first cell not sent
    // Not past the way's limit: a way that reaches it gives up.
    const std::size_t room = limit_ > writer_.size() ? limit_ - writer_.size() : 0;
    while (column <= screen_columns && size < room) {
      int change = column;  // the next cell to change; those before it are sent again
      while (change <= screen_columns && change - column <= resend_cells &&
             wanted(change) == shown(change)) {
        ++change;
      }
      if (change > screen_columns || change - column > resend_cells) break;
      const Glyph* glyph = plain_glyph(change, run);
      if (glyph == nullptr) break;
      if (glyph->blank()) {
        if (!erased) erased = writer_.erase_look();
        if (wanted(change) == *erased && blank_run(change) > shortest_erase) break;
      }
      if (!sent_plainly(column, change, run)) break;
      for (int c = column; c < change; ++c) size = add_bytes(*plain_glyph(c, run), bytes, size);
      size = add_bytes(*glyph, bytes, size);
      column = change + 1;
    }
    writer_.put_narrow_glyphs(std::string_view(bytes.data(), size), column - from);
    return column;
  }
  // How the cells of a run are sent: the pen, as a space in it and as its blank, and the
  // character set. A cell's pen is checked by comparing the whole cell, one word, with these
  // rather than through its pen (make bench: instructions per PgDn).
  struct RunSettings {
    TerminalCell in_pen;  // a space in the pen
    TerminalCell blank;   // the pen's blank
    bool line_drawing;
  };
  // The glyph sent for the cell when it can go out in the run's settings, one column wide;
  // null when it cannot. sent_plainly: every cell from..to - 1 can.
  const Glyph* plain_glyph(int column, const RunSettings& run) const {
    const TerminalCell& look = wanted(column);
    if (look.glyph == ' ') return look == run.in_pen || look == run.blank ? &space : nullptr;
    TerminalCell in_pen = run.in_pen;
    in_pen.glyph = look.glyph;
    if (look != in_pen) return nullptr;
    const Glyph& glyph = tables_.glyphs[bytes_[static_cast<std::size_t>(column - 1) * 2]];
    return glyph.narrow && glyph.line_drawing == run.line_drawing ? &glyph : nullptr;
  }
  bool sent_plainly(int from, int to, const RunSettings& run) const {
    for (int c = from; c < to; ++c) {
      if (plain_glyph(c, run) == nullptr) return false;
    }
    return true;
  }
  // The writer's pen and character set as a run's settings, when both are known.
  std::optional<RunSettings> run_settings() const {
    const TerminalSettings& s = settings();
    if (!s.pen || !s.line_drawing) return std::nullopt;
    return RunSettings{{' ', *s.pen}, {' ', blank_pen(*s.pen)}, *s.line_drawing};
  }
  // The bytes of a run: room for every cell of a row at the longest glyph, so that all of a
  // glyph's bytes are copied at once.
  using RunBytes = std::array<char, sizeof(Glyph::bytes) * screen_columns>;
  // Appends the glyph's bytes at `size` and gives the new size.
  static std::size_t add_bytes(const Glyph& glyph, RunBytes& bytes, std::size_t size) {
    std::memcpy(bytes.data() + size, glyph.bytes.data(), sizeof glyph.bytes);
    return size + glyph.length;
  }
  // True when every cell from `column` to the row's end looks as that one does: each is
  // compared with the one after it, as memory.
  bool same_to_row_end(int column) const {
    const auto rest = static_cast<std::size_t>(screen_columns - column) * sizeof(TerminalCell);
    return std::memcmp(&wanted(column), &wanted(column) + 1, rest) == 0;
  }
  // The cells from the blank at `column` on that look as it does, counted up to one more
  // than shortest_erase.
  int blank_run(int column) const {
    const TerminalCell& blank = wanted(column);
    int run = 1;
    while (run <= shortest_erase && column + run <= screen_columns &&
           wanted(column + run) == blank) {
      ++run;
    }
    return run;
  }

  // The current pen shows the cell as wanted: its own, or for a blank one whose blanks look
  // the same.
  bool pen_fits(const TerminalCell& look) const {
    const std::optional<Pen>& pen = settings().pen;
    return pen && (*pen == look.pen || (look.glyph == ' ' && blank_pen(*pen) == look.pen));
  }
  bool charset_fits(const Glyph& glyph) const {
    const std::optional<bool>& on = settings().line_drawing;
    return on && (glyph.blank() || *on == glyph.line_drawing);
  }
  // Cells from..to - 1 of the row can be sent again as they are, keeping the cursor's column
  // known and the pen and character set unchanged.
  bool resend_fits(int from, int to) const {
    const std::optional<RunSettings> run = run_settings();
    return run && sent_plainly(from, to, *run);
  }
  void resend(int from, int to) {
    for (int c = from; c < to; ++c) writer_.put_glyph(glyph(c));
  }

  // Puts the cursor on the cell: a few unchanged cells are cheaper to send again than a
  // cursor movement, on this row or after CR LF at the next one's start. The cells between
  // the cursor and the cell are unchanged: the row is painted from left to right.
  void reach(int column) {
    const TerminalSettings& s = settings();
    if (s.cursor_row == row_ && s.cursor_column > 0 && s.cursor_column < column &&
        column - s.cursor_column <= resend_cells && resend_fits(s.cursor_column, column)) {
      resend(s.cursor_column, column);
    } else if (s.cursor_row != 0 && s.cursor_row + 1 == row_ && s.cursor_row != s.region_bottom &&
               column > 1 && column - 1 <= resend_cells && resend_fits(1, column)) {
      writer_.move_to(row_, 1);
      resend(1, column);
    }
    writer_.move_to(row_, column);
  }

  // At a blank to paint, with the cursor on it and its pen set: erases the run of blanks of
  // its look from here with EL or ECH (neither moves the cursor) when that is shorter than
  // sending them. Gives the last column erased, 0 when nothing was.
  int erase_if_it_pays(int column) {
    const TerminalCell& blank = wanted(column);
    if (writer_.erase_look() != blank) return 0;
    const TerminalCapabilities& capabilities = writer_.capabilities();
    if (capabilities.columns == screen_columns && same_to_row_end(column)) {
      // EL, whose three bytes pay once a cell after the first three needs painting. Rows end
      // mostly in such a run: it is found by two compares as memory instead of cell by cell
      // (make bench: instructions per PgDn, lines 0-14).
      const int after = column + shortest_erase;
      const auto rest = static_cast<std::size_t>(screen_columns - after + 1) * sizeof(TerminalCell);
      if (after > screen_columns || std::memcmp(&wanted(after), &shown(after), rest) == 0) return 0;
      writer_.erase_to_end_of_line();
      return screen_columns;
    }
    // The run of such blanks, column..end, and its last cell that needs painting, in one pass.
    int end = column;
    int last = column;
    while (end < screen_columns && wanted(end + 1) == blank) {
      ++end;
      if (shown(end) != blank) last = end;
    }
    int next = next_change(last + 1);  // the next cell of the row to paint after it
    if (next > screen_columns) next = 0;
    const int count = last - column + 1;
    // EL erases to the terminal's edge: only where that is the picture's edge.
    const bool to_edge = end == screen_columns && capabilities.columns == screen_columns;
    if (!to_edge && !capabilities.erase_characters) return 0;
    int cost = to_edge ? shortest_erase : shortest_erase + digits(count);
    if (next != 0) cost += 3 + digits(next);  // the cursor stayed: a CHA to go on
    if (cost >= count) return 0;
    if (to_edge) {
      writer_.erase_to_end_of_line();
      return screen_columns;
    }
    writer_.erase_characters(count);
    return last;
  }

  const CellTables& tables_;
  const int row_;
  const TerminalRow& wanted_;
  const std::uint8_t* bytes_;
  const TerminalRow& shown_;
  TerminalWriter& writer_;
  std::size_t limit_ = 0;  // no more is sent once the writer holds this many bytes
};

}  // namespace

void paint_row(const CellTables& tables, const WantedRow& wanted, const TerminalRow& shown,
               TerminalWriter& writer, std::size_t limit) {
  RowPainter(tables, wanted, shown, writer).paint(limit);
}

}  // namespace console
