#include "console/output/scroll_plan.h"

namespace console {
namespace {

constexpr int rows = screen_rows;

}  // namespace

bool ScrollPlan::brings_back(int row) const {
  if (rows == 0 || row < top || row > bottom) return false;
  const int source = row + this->rows;
  return source >= top && source <= bottom;
}

ScrollPlan plan_scroll(const WantedRows& wanted, const TerminalPicture& picture,
                       const RowCosts& costs, const ScrollStart& start) {
  int total = 0;
  for (const int cost : costs.now) total += cost;
  if (total == 0) return {};
  // by_shift[shift + rows], bit r: wanted row r looks as the picture's row r + shift (both
  // from 0), for r + shift != r.
  std::array<std::uint32_t, 2 * rows> by_shift{};
  std::array<std::uint64_t, rows> shown_keys;
  for (int s = 0; s < rows; ++s) shown_keys[static_cast<std::size_t>(s)] = picture.key(s + 1);
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    const std::uint64_t key = wanted.keys[i];
    for (int s = 0; s < rows; ++s) {
      if (key != shown_keys[static_cast<std::size_t>(s)] || s == r ||
          !same_row(*wanted.looks[i], picture.row(s + 1))) {
        continue;
      }
      by_shift[static_cast<std::size_t>(s - r + rows)] |= 1u << r;
    }
  }

  // The shift and block of rows that saves the most, the shortest distance first. shift > 0:
  // the content moved up by shift rows (wanted row r is the picture's row r + shift);
  // shift < 0: it moved down.
  int best_gain = 0;
  ScrollPlan best;
  for (int distance = 1; distance < rows; ++distance) {
    for (const int shift : {distance, -distance}) {
      const std::uint32_t matching = by_shift[static_cast<std::size_t>(shift + rows)];
      if (matching == 0) continue;
      auto matches = [&](int row) { return (matching >> row & 1u) != 0; };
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
        for (int row = top; row <= bottom; ++row) gain += costs.now[static_cast<std::size_t>(row)];
        for (int row = blank_from; row <= blank_to; ++row) {
          gain -= costs.on_blanks[static_cast<std::size_t>(row)];
        }
        // The scroll itself: rendition, region, cursor, one or two bytes a row.
        const bool same_region = start.region_top == top + 1 && start.region_bottom == bottom + 1;
        gain -= (start.fill_needs_pen ? 10 : 0) + (same_region ? 0 : 7) + 6 + 2 * distance;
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
