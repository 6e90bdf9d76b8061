// The search of one frame: the bytes that turn what the terminal shows into the wanted screen.
// It compares the wanted buffer with the last render's input, plans the ways worth measuring,
// measures them, each on a copy of the terminal's settings, and keeps the shortest; the
// presenter applies that one. README.md gives the stages and their words.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "console/output/capabilities.h"
#include "console/output/fill.h"
#include "console/output/looks.h"
#include "console/output/picture.h"
#include "console/output/scroll_plan.h"
#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

// What the last render was given; the picture shows it, unless all is to be painted again.
struct LastInput {
  ScreenBuffer wanted;
  std::array<std::uint64_t, screen_rows> hashes{};  // bytes_hash of each row's bytes
  Cursor cursor;
};

// A way: how a frame turns the picture into the wanted screen. The scroll first when there is
// one, or erasing from a row down, and then painting every row that does not show what is
// wanted.
struct Way {
  ScrollPlan scroll;
  int erase_from = 0;  // 0: no erase
};

// A way measured: the bytes it wrote and the settings they leave, what it leaves in the rows
// it scrolled in or erased, and the rows it painted.
struct Trial {
  TerminalSettings settings;
  std::string bytes;
  Way way;
  TerminalCell scrolled_in = unknown_cell;
  TerminalCell erased = unknown_cell;
  RowSet painted;
};

// Sends the character set back, then the cursor's place and visibility.
void place_cursor(const Cursor& cursor, TerminalWriter& writer);

class FrameSearch {
 public:
  // Works on the presenter's knowledge of the terminal, which outlives it: it reads the
  // settings and the picture and changes neither, but for the costs the picture keeps.
  FrameSearch(const TerminalCapabilities& capabilities, const CellTables& tables,
              const TerminalSettings& settings, TerminalPicture& picture);

  // Compare: starts the search for `wanted`, which must outlive it. The rows outside
  // `changed` hold the bytes they held in `last`; for each other row it finds the row of
  // `last` that held its bytes, and sets its entry of `hashes` (last's hashes on entry) to the
  // hash of its bytes. With `all` every row is new: what the terminal shows is not known.
  // False when every row holds the bytes it held.
  bool compare(const ScreenBuffer& wanted, RowSet changed, const LastInput& last, bool all,
               std::array<std::uint64_t, screen_rows>& hashes);
  // For each row (index 0 is row 1), the row of the last input that held its bytes, from 0;
  // -1: none.
  const std::array<int, screen_rows>& sources() const { return sources_; }
  WantedLooks& looks() { return looks_; }

  // Plan and measure: the trial of the way with this fill whose frame is the shortest, the
  // cursor placed last.
  const Trial& shortest(const Fill& fill, const Cursor& cursor);
  // After a compare with `all`: every cell of the picture painted or erased exactly once.
  const Trial& first(const Fill& fill, const Cursor& cursor);

 private:
  // A way to measure: with the fill it erases to, its guess of the bytes (by the rows' costs),
  // and its rank among ways of equal bytes (the lowest is sent: the scroll 0, as it is 1, the
  // erase 2).
  struct Candidate {
    Way way;
    Fill fill;
    int guess = 0;
    int rank = 0;
  };
  struct ErasePlan {
    int row = 1;   // erasing from this row down
    int cost = 0;  // about the bytes of the way: the rows above as they are, the others on blanks
  };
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

  // Plan: the candidates worth measuring, with their guesses; gives how many.
  std::size_t plan(const Fill& fill, std::array<Candidate, 3>& candidates);
  RowCosts row_costs(const TerminalCell& fill_look);
  ErasePlan cheapest_erase_row(const RowCosts& costs, int last_row);
  bool wants_changed(const Fill& fill, int first_row);
  // Measure: the first `count` candidates; best_ is then the trial to send.
  void measure(std::array<Candidate, 3>& candidates, std::size_t count, const Cursor& cursor);
  // Measures the way and keeps it when it is the shortest so far, or as short and of a lower
  // rank. It gives up (false) once it cannot be kept. The as-is and erase ways share what the
  // first of them measured wrote for rows 1..shared_rows_ (in shared_).
  bool try_way(const Candidate& candidate, const Cursor& cursor);
  // Paints rows first..last of the trial's way that do not show what is wanted; false once
  // the bytes reach `limit`.
  bool paint_rows(Trial& trial, int first, int last, TerminalWriter& writer, std::size_t limit);
  void erase_first(const Fill& fill, TerminalWriter& writer, Trial& trial);
  // Makes blank_row_ a row of this look.
  void set_blank_row(const TerminalCell& look);

  const TerminalCapabilities& capabilities_;
  const CellTables& tables_;
  const TerminalSettings& settings_;
  TerminalPicture& picture_;
  // The wanted rows: their looks, what is known of them, their sources, and whether all are
  // new.
  WantedLooks looks_;
  WantedRows rows_;
  std::array<int, screen_rows> sources_{};
  bool all_new_ = false;
  // The ways measured; the shortest is trials_[best_].
  std::array<Trial, 2> trials_;
  int best_ = -1;
  int best_rank_ = 0;
  int shared_rows_ = 0;
  Shared shared_;
  // A row erased or scrolled in by the way being measured, and a row of blanks of the fill
  // look for the rows' costs.
  alignas(row_alignment) TerminalRow blank_row_;
  alignas(row_alignment) TerminalRow fill_row_;
};

}  // namespace console
