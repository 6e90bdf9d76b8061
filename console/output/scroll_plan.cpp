#include "console/output/scroll_plan.h"

#include <algorithm>
#include <cstdlib>

namespace console {
namespace {

using Cells = std::array<TerminalCell, picture_cells>;

const TerminalCell* row_of(const Cells& cells, int row) {  // row from 0
  return cells.data() + static_cast<std::ptrdiff_t>(row) * screen_columns;
}

// About the bytes it takes to bring row `from` to `to`.
int repaint_cost(const TerminalCell* to, const TerminalCell* from) {
  int cost = 0;
  int last_changed = -100;
  for (int c = 0; c < screen_columns; ++c) {
    if (to[c] == from[c]) continue;
    cost += c - last_changed <= 4 ? c - last_changed : 1 + 8;
    last_changed = c;
  }
  return cost;
}

}  // namespace

RowCosts estimate_row_costs(const Cells& wanted, const TerminalState& shown,
                            const TerminalCell& fill) {
  std::array<TerminalCell, screen_columns> blank_row;
  blank_row.fill(fill);
  RowCosts costs;
  for (int r = 0; r < screen_rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    costs.now[i] = same_cells(row_of(wanted, r), row_of(shown.cells, r), screen_columns)
                       ? 0
                       : repaint_cost(row_of(wanted, r), row_of(shown.cells, r));
    costs.on_blanks[i] = repaint_cost(row_of(wanted, r), blank_row.data());
  }
  return costs;
}

ScrollPlan plan_scroll(const Cells& wanted, const TerminalState& shown, const RowCosts& costs,
                       bool fill_needs_pen) {
  constexpr int rows = screen_rows;
  const std::array<int, rows>& cost_now = costs.now;          // of each row, without scrolling
  const std::array<int, rows>& cost_blank = costs.on_blanks;  // on a row scrolled in
  int total = 0;
  for (const int cost : cost_now) total += cost;
  if (total == 0) return {};
  // moved[r][s]: wanted row r is what shown row s shows (both from 0).
  std::array<std::array<bool, rows>, rows> moved{};
  for (int r = 0; r < rows; ++r) {
    for (int s = 0; s < rows; ++s) {
      const TerminalCell* wanted_row = row_of(wanted, r);
      const TerminalCell* shown_row = row_of(shown.cells, s);
      moved[static_cast<std::size_t>(r)][static_cast<std::size_t>(s)] =
          r != s && wanted_row[0] == shown_row[0] &&
          same_cells(wanted_row, shown_row, screen_columns);
    }
  }

  // The shift and block of rows that saves the most. shift > 0: the content moved up by shift
  // rows (wanted row r is shown row r + shift); shift < 0: it moved down.
  int best_gain = 0;
  ScrollPlan best;
  for (int distance = 1; distance < rows; ++distance) {
    for (const int shift : {distance, -distance}) {
      auto matches = [&](int row) {
        const int source = row + shift;
        return source >= 0 && source < rows &&
               moved[static_cast<std::size_t>(row)][static_cast<std::size_t>(source)];
      };
      for (int r = 0; r < rows;) {
        if (!matches(r)) {
          ++r;
          continue;
        }
        const int first = r;
        while (r < rows && matches(r)) ++r;
        const int last = r - 1;
        // The scroll region and the rows it leaves blank.
        const int top = shift > 0 ? first : first + shift;
        const int bottom = shift > 0 ? last + shift : last;
        const int blank_from = shift > 0 ? last + 1 : top;
        const int blank_to = shift > 0 ? bottom : first - 1;
        int gain = 0;
        for (int row = top; row <= bottom; ++row) gain += cost_now[static_cast<std::size_t>(row)];
        for (int row = blank_from; row <= blank_to; ++row) {
          gain -= cost_blank[static_cast<std::size_t>(row)];
        }
        // The scroll itself: rendition, region, cursor, one or two bytes a row.
        const bool same_region = shown.region_top == top + 1 && shown.region_bottom == bottom + 1;
        gain -= (fill_needs_pen ? 10 : 0) + (same_region ? 0 : 7) + 6 + 2 * distance;
        if (gain > best_gain) {
          best_gain = gain;
          best = ScrollPlan{top + 1, bottom + 1, shift};
        }
      }
    }
  }
  return best;
}

}  // namespace console
