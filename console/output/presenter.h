// Turns the screen model into terminal output: the bytes of one frame, computed from the
// wanted buffer and cursor against what the terminal is known to show. It does no I/O, so
// tests apply its output to a simulated terminal.
//
// The picture is the 25 x 80 buffer at the terminal's top-left. A frame works only on the rows
// that changed since the last one. It finds the scroll that saves the most, comparing rows
// whole; then it measures the ways of painting the frame: after that scroll, as it is, and
// after erasing the picture or from a row down, in the order of the bytes the rows' costs
// guess for them. Each way is measured on a copy of the terminal's settings and only on the
// rows that still differ after it, and gives up once it cannot be shorter than the shortest
// so far; the shortest (of equal ones the scroll, then as it is) is sent and applied to the
// picture. Only the picture is ever erased: EL, ED and colour in a scrolled-in row only where
// the terminal is exactly 80 columns wide, ED 0 and ED 2 only when it is also 25 rows high. The
// scroll region stays set between frames while it is the one wanted; the restore bytes reset it.
//
// Invariant: after render() the terminal shows the wanted buffer and cursor (or the size
// notice when it is too small).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/output/capabilities.h"
#include "console/output/frame_painter.h"
#include "console/output/picture.h"
#include "console/output/scroll_plan.h"
#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

// The text shown instead of the picture when the terminal is smaller than 80 x 25.
std::string size_notice_text(int rows, int columns);

class Presenter {
 public:
  explicit Presenter(const TerminalCapabilities& capabilities = {});

  // Takes a new terminal size. The next frame repaints everything (a resize may have moved
  // or wrapped what the terminal showed).
  void resize(int rows, int columns);

  // Forgets what the terminal shows: the next frame erases what lies outside the picture and
  // paints or erases every cell of the picture once.
  void invalidate();

  // Appends to out the bytes of one frame: what turns the terminal's picture into wanted,
  // then the cursor's place and visibility. `changed` holds every row whose bytes may differ
  // from the buffer of the last frame; the other rows are not looked at. Appends nothing when
  // nothing changed. On a terminal smaller than the picture it shows the size notice instead
  // (once).
  void render(const ScreenBuffer& wanted, RowSet changed, const Cursor& cursor, std::string& out);
  // The same with every row taken as changed.
  void render(const ScreenBuffer& wanted, const Cursor& cursor, std::string& out) {
    render(wanted, RowSet::all(), cursor, out);
  }

  // True while the terminal is too small for the picture.
  bool too_small() const;

  // What the last render() worked on: the rows whose looks it worked out (for the ways it
  // measured) and the rows the way it sent paints. For tests and benchmarks.
  struct Work {
    RowSet looked_at;
    RowSet painted;
  };
  Work last_work() const { return work_; }

  // The bytes that give the terminal back its own state after the last frame: default
  // rendition, no scroll region, the cursor visible at column 1 of the row below the picture,
  // or of the last row when there is no row below (nothing scrolls, the picture stays whole).
  // Safe to write from a signal handler once built.
  std::string restore_sequence() const;

  // The bytes that show text (code page 437, CR and LF acting as themselves) at the terminal's
  // cursor outside the picture, as plain glyphs in the current rendition: for lines written
  // after restore_sequence. Ends in the normal character set.
  std::string plain_text(std::string_view text) const;

 private:
  // A way of painting a frame: the scroll first when there is one, or erasing from a row
  // down, and then painting every row that does not show what is wanted.
  struct Way {
    ScrollPlan scroll;
    int erase_from = 0;  // 0: no erase
  };
  // What erasing is to leave: the look most of the frame's blanks have among those an erase
  // can give (the default rendition's, or with background colour erase a background's
  // without blink), and the pen of the attribute most of those blanks have, erased in.
  struct Fill {
    TerminalCell look{' ', default_pen};
    Pen pen = default_pen;
  };

  // What a way wrote when it was measured, and what it leaves in the rows it erased.
  struct Trial {
    TerminalSettings settings;
    std::string bytes;
    Way way;
    TerminalCell scrolled_in = unknown_cell;
    TerminalCell erased = unknown_cell;
    RowSet painted;
  };

  void first_frame(const Cursor& cursor, std::string& out);
  void erase_first_frame(const Fill& fill, TerminalWriter& writer, Trial& trial);
  // A way to measure: with the fill it erases to, its guess of the bytes (by the rows' costs),
  // and its rank among ways of equal bytes (the lowest is sent: the scroll 0, as it is 1, the
  // erase 2).
  struct Candidate {
    Way way;
    Fill fill;
    int guess = 0;
    int rank = 0;
  };
  // Measures the way and keeps it when it is the shortest so far, or as short and of a lower
  // rank. It gives up (false) once it cannot be kept. The as-is and erase ways share what the
  // first of them measured wrote for rows 1..shared_rows_ (in shared_).
  bool try_way(const Candidate& candidate, const Cursor& cursor);
  std::size_t gather_ways(std::array<Candidate, 3>& candidates);
  // Measures the first `count` candidates; best_ is then the trial to send.
  void measure_ways(std::array<Candidate, 3>& candidates, std::size_t count, const Cursor& cursor);
  // Paints rows first..last of the trial's way that do not show what is wanted; false once
  // the bytes reach `limit`.
  bool paint_rows(Trial& trial, int first, int last, TerminalWriter& writer, std::size_t limit);
  // Makes blank_row_ a row of this look.
  void set_blank_row(const TerminalCell& look);
  // Sends the character set back, then the cursor's place and visibility.
  void place_cursor(const Cursor& cursor, TerminalWriter& writer);
  // Makes the picture what the kept way leaves, and sends its bytes.
  void apply(const Trial& kept, std::string& out);
  RowCosts row_costs(const TerminalCell& fill_look);
  struct ErasePlan {
    int row = 1;   // erasing from this row down
    int cost = 0;  // about the bytes of the way: the rows above as they are, the others on blanks
  };
  ErasePlan cheapest_erase_row(const RowCosts& costs, int last_row);
  bool wants_changed(const Fill& fill, int first_row);
  Fill fill() const;
  // What differs from the last frame: nothing, only the cursor, or rows (in place or moved).
  enum class Change { none, cursor, rows };
  // Works out byte_source_, and for a change of rows wanted_rows_.
  Change compare_with_last(const ScreenBuffer& wanted, RowSet changed, const Cursor& cursor,
                           std::array<std::uint64_t, screen_rows>& keys);
  bool counts_blanks() const;
  void count_blanks(const std::uint8_t* cells, int count, int sign);
  void count_blank_changes(const ScreenBuffer& wanted, int row);
  void count_frame_blanks(const ScreenBuffer& wanted);
  void show_notice(std::string& out);
  void forget_terminal();  // what the terminal shows and how it is set are not known

  TerminalCapabilities capabilities_;
  CellTables tables_;
  TerminalSettings settings_;  // how the terminal is set
  TerminalPicture picture_;    // what it shows
  bool repaint_all_ = true;    // the picture is not known: the next frame paints every cell
  bool notice_shown_ = false;  // the size notice is on the terminal
  int notice_lines_ = 0;       // rows the notice takes
  // The last frame's input and the keys of its rows' bytes. Invariant (unless repaint_all_):
  // the picture shows last_wanted_.
  ScreenBuffer last_wanted_;
  std::array<std::uint64_t, screen_rows> last_keys_{};
  Cursor last_cursor_;
  // This frame: its looks, what is known of its rows, for each row the last frame's row that
  // held its bytes (-1: none; index 0 is row 1), and its blanks by attribute (without blink)
  // for the fill.
  WantedFrame frame_;
  WantedRows wanted_rows_;
  std::array<int, screen_rows> byte_source_{};
  std::array<int, 256> blanks_{};  // those of blinking attributes not used
  // The ways measured for a frame; the shortest is trials_[best_].
  std::array<Trial, 2> trials_;
  int best_ = -1;
  int best_rank_ = 0;
  // What the first measured of the as-is and erase ways had written after the rows they share
  // (1..shared_rows_): in which trial, how many bytes, the settings then, the rows painted.
  // Not taken when it gave up before.
  struct Shared {
    bool taken = false;
    std::size_t trial = 0;
    std::size_t size = 0;
    TerminalSettings settings;
    RowSet painted;
  };
  int shared_rows_ = 0;
  Shared shared_;
  TerminalRow blank_row_;  // a row erased or scrolled in by the way being measured
  TerminalRow fill_row_;   // a row of blanks of the fill look, for the rows' costs
  Work work_;
};

}  // namespace console
