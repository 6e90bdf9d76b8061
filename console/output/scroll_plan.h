// Finds the scroll that makes the most rows of the picture right when rows it shows come back
// moved up or down: the scroll region and the distance. Rows are compared whole, by a key of
// their looks and then as memory, never cell by cell.
#pragma once

#include <array>
#include <cstdint>

#include "console/output/picture.h"
#include "console/screen/screen.h"

namespace console {

// What the search knows of each row of the wanted frame (index 0 is row 1).
struct WantedRows {
  std::array<std::uint64_t, screen_rows> keys{};         // row_key of its looks
  std::array<const TerminalRow*, screen_rows> looks{};  // its looks, or a picture row of them
  std::array<bool, screen_rows> in_place{};             // the picture shows it in its place
};

struct ScrollPlan {
  int top = 0, bottom = 0;  // the scroll region, 1-based rows of the picture
  int rows = 0;             // > 0: the content moves up by that many rows; < 0: down; 0: none

  // True when the row is one the plan brings back from `rows` rows further on.
  bool brings_back(int row) const;
};

// The scroll of the picture's rows that brings back the most wanted rows not in place, less
// the rows in place it moves away. A row of blanks of one look does not count as brought
// back: it is about as cheap to paint.
ScrollPlan plan_scroll(const WantedRows& wanted, const TerminalPicture& picture);

}  // namespace console
