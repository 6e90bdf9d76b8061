#include "console/output/scroll_plan.h"

#include <bit>

namespace console {
namespace {

constexpr int rows = screen_rows;

}  // namespace

bool ScrollPlan::brings_back(int row) const {
  if (rows == 0 || row < top || row > bottom) return false;
  const int source = row + this->rows;
  return source >= top && source <= bottom;
}

namespace {

// The scroll of the rows in by_shift that saves the most, as plan_scroll says.
ScrollPlan best_scroll(const std::array<std::uint32_t, 2 * rows>& by_shift, const RowCosts& costs,
                       const ScrollStart& start) {
  // Sums of the rows' costs before each row, so a block's sum is one difference.
  std::array<int, rows + 1> now_before{}, blanks_before{};
  for (std::size_t r = 0; r < rows; ++r) {
    now_before[r + 1] = now_before[r] + costs.now[r];
    blanks_before[r + 1] = blanks_before[r] + costs.on_blanks[r];
  }
  auto sum = [](const std::array<int, rows + 1>& before, int from, int to) {  // rows from..to
    return from > to
               ? 0
               : before[static_cast<std::size_t>(to + 1)] - before[static_cast<std::size_t>(from)];
  };
  // The shift and block of rows that saves the most, the shortest distance first. shift > 0:
  // the content moved up by shift rows (wanted row r is the picture's row r + shift);
  // shift < 0: it moved down.
  int best_gain = 0;
  ScrollPlan best;
  for (int distance = 1; distance < rows; ++distance) {
    for (const int shift : {distance, -distance}) {
      // Each run of matching rows, found from the bits: first..last.
      for (std::uint32_t rest = by_shift[static_cast<std::size_t>(shift + rows)]; rest != 0;) {
        const int first = std::countr_zero(rest);
        const int last = first + std::countr_one(rest >> first) - 1;
        rest &= ~((2u << last) - 1);
        // The scroll region and the rows it leaves blank.
        const int top = shift > 0 ? first : first + shift;
        const int bottom = shift > 0 ? last + shift : last;
        const int blank_from = shift > 0 ? last + 1 : top;
        const int blank_to = shift > 0 ? bottom : first - 1;
        int gain = sum(now_before, top, bottom) - sum(blanks_before, blank_from, blank_to);
        // The scroll itself: rendition, region, cursor, one or two bytes a row.
        const bool same_region = start.region_top == top + 1 && start.region_bottom == bottom + 1;
        gain -= (start.fill_needs_pen ? 10 : 0) + (same_region ? 0 : 7) + 6 + 2 * distance;
        if (gain > best_gain) {
          best_gain = gain;
          best = ScrollPlan{top + 1, bottom + 1, shift, gain};
        }
      }
    }
  }
  return best;
}

}  // namespace

ScrollPlan plan_scroll(const WantedRows& wanted, const TerminalPicture& picture,
                       const RowCosts& costs, const ScrollStart& start) {
  int total = 0;
  for (const int cost : costs.now) total += cost;
  if (total == 0) return {};
  // by_shift[shift + rows], bit r: wanted row r has the hash of the picture's row r + shift
  // (both from 0), for r + shift != r.
  std::array<std::uint32_t, 2 * rows> by_shift{};
  std::array<std::uint64_t, rows> shown_hashes;
  for (int s = 0; s < rows; ++s) shown_hashes[static_cast<std::size_t>(s)] = picture.hash(s + 1);
  for (int r = 0; r < rows; ++r) {
    const std::uint64_t hash = wanted.hashes[static_cast<std::size_t>(r)];
    for (int s = 0; s < rows; ++s) {
      if (hash == shown_hashes[static_cast<std::size_t>(s)] && s != r) {
        by_shift[static_cast<std::size_t>(s - r + rows)] |= 1u << r;
      }
    }
  }
  // Hashes of different rows may be equal: the rows of the plan are compared as memory, and a
  // row that differs is taken out and the search made again.
  for (;;) {
    const ScrollPlan plan = best_scroll(by_shift, costs, start);
    bool confirmed = true;
    for (int row = plan.top; row <= plan.bottom && confirmed; ++row) {
      if (!plan.brings_back(row)) continue;
      const TerminalRow* looks = wanted.looks[static_cast<std::size_t>(row - 1)];
      const TerminalRow& shown = picture.row(row + plan.rows);
      if (looks != &shown && !same_row(*looks, shown)) {
        by_shift[static_cast<std::size_t>(plan.rows + rows)] &= ~(1u << (row - 1));
        confirmed = false;
      }
    }
    if (confirmed) return plan;
  }
}

}  // namespace console
