// Finds the scroll that saves the most when rows the picture shows come back moved up or
// down: the scroll region and the distance, judged by about the bytes each row takes to
// repaint. Rows are compared whole, by a hash of their looks and then as memory, never cell by
// cell.
#pragma once

#include <array>
#include <cstdint>

#include "console/output/picture.h"
#include "console/screen/screen.h"

namespace console {

// What the search knows of each row of the wanted screen (index 0 is row 1).
struct WantedRows {
  std::array<std::uint64_t, screen_rows> hashes{};      // row_hash of its looks
  std::array<const TerminalRow*, screen_rows> looks{};  // its looks, or a picture row of them
  std::array<bool, screen_rows> in_place{};             // the picture shows it in its place
};

// About the bytes it takes to paint each wanted row (index 0 is row 1): over what the picture
// shows there, and over a row of blanks of the fill look (one scrolled in or erased).
struct RowCosts {
  std::array<int, screen_rows> now{};
  std::array<int, screen_rows> on_blanks{};
};

struct ScrollPlan {
  int top = 0, bottom = 0;  // the scroll region, 1-based rows of the picture
  int rows = 0;             // > 0: the content moves up by that many rows; < 0: down; 0: none
  int gain = 0;             // about the bytes it saves against painting every row as it is

  // True when the row is one the plan brings back from `rows` rows further on.
  bool brings_back(int row) const;
};

// How the terminal's scroll region and pen stand before the scroll.
struct ScrollStart {
  int region_top = 0, region_bottom = 0;
  bool fill_needs_pen = false;  // the current pen does not erase to the fill: one must be set
};

// `costs` are the rows' costs with the look of a row scrolled in as the fill.
ScrollPlan plan_scroll(const WantedRows& wanted, const TerminalPicture& picture,
                       const RowCosts& costs, const ScrollStart& start);

}  // namespace console
