// Finds the scroll that saves the most when rows of the picture come back moved up or down:
// the scroll region and the distance, judged by about the bytes each row takes to repaint.
#pragma once

#include <array>

#include "console/terminal_writer.h"

namespace console {

struct ScrollPlan {
  int top = 0, bottom = 0;  // the scroll region, 1-based rows of the picture
  int rows = 0;             // > 0: the content moves up by that many rows; < 0: down; 0: none
};

// `fill` is how a row scrolled in looks; `fill_needs_pen` is true when the current pen does
// not erase to it (a pen must be set first).
ScrollPlan plan_scroll(const std::array<TerminalCell, picture_cells>& wanted,
                       const TerminalState& shown, const TerminalCell& fill, bool fill_needs_pen);

}  // namespace console
