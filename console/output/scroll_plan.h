// Finds the scroll that saves the most when rows of the picture come back moved up or down:
// the scroll region and the distance, judged by about the bytes each row takes to repaint.
#pragma once

#include <array>

#include "console/output/writer.h"

namespace console {

struct ScrollPlan {
  int top = 0, bottom = 0;  // the scroll region, 1-based rows of the picture
  int rows = 0;             // > 0: the content moves up by that many rows; < 0: down; 0: none
};

// About the bytes it takes to paint each row of the wanted picture (index 0 is row 1): over
// what the terminal shows, and over a row of blanks of the fill look (one scrolled in or
// erased). Each changed cell counts, and a cursor movement for each run of changes (runs less
// than four cells apart are one run).
struct RowCosts {
  std::array<int, screen_rows> now{};
  std::array<int, screen_rows> on_blanks{};
};
RowCosts estimate_row_costs(const std::array<TerminalCell, picture_cells>& wanted,
                            const TerminalState& shown, const TerminalCell& fill);

// `costs` are the rows' costs with the look of a row scrolled in as the fill;
// `fill_needs_pen` is true when the current pen does not erase to it (a pen must be set
// first).
ScrollPlan plan_scroll(const std::array<TerminalCell, picture_cells>& wanted,
                       const TerminalState& shown, const RowCosts& costs, bool fill_needs_pen);

}  // namespace console
