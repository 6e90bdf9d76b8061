#include "console/output/scroll_plan.h"

#include <algorithm>

namespace console {
namespace {

constexpr int rows = screen_rows;

bool all_blank(const TerminalRow& row) {
  return row[0].glyph == ' ' &&
         std::all_of(row.begin(), row.end(), [&](const TerminalCell& cell) { return cell == row[0]; });
}

}  // namespace

bool ScrollPlan::brings_back(int row) const {
  if (rows == 0 || row < top || row > bottom) return false;
  const int source = row + this->rows;
  return source >= top && source <= bottom;
}

ScrollPlan plan_scroll(const WantedRows& wanted, const TerminalPicture& picture) {
  std::array<std::uint64_t, rows> shown_keys;
  for (int s = 0; s < rows; ++s) shown_keys[static_cast<std::size_t>(s)] = picture.key(s + 1);
  // sources[r], bit s: wanted row r looks as the picture's row s (both from 0).
  std::array<std::uint32_t, rows> sources{};
  std::uint64_t shifts = 0;  // bit shift + rows: some row comes back from shift rows on
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    const std::uint64_t key = wanted.keys[i];
    for (int s = 0; s < rows; ++s) {
      if (key != shown_keys[static_cast<std::size_t>(s)] || s == r ||
          !same_row(*wanted.looks[i], picture.row(s + 1))) {
        continue;
      }
      sources[i] |= 1u << s;
      shifts |= std::uint64_t{1} << (s - r + rows);
    }
  }
  if (shifts == 0) return {};
  // A row brought back saves painting it; a row in place moved away costs it.
  std::array<int, rows> saves{};
  for (std::size_t i = 0; i < saves.size(); ++i) {
    saves[i] = sources[i] != 0 && !wanted.in_place[i] && !all_blank(*wanted.looks[i]) ? 1 : 0;
  }

  // The shift and block of rows that gain the most, the shortest distance first. shift > 0:
  // the content moved up by shift rows (wanted row r is the picture's row r + shift);
  // shift < 0: it moved down.
  int best_gain = 0;
  ScrollPlan best;
  for (int distance = 1; distance < rows; ++distance) {
    for (const int shift : {distance, -distance}) {
      if ((shifts >> (shift + rows) & 1u) == 0) continue;
      auto matches = [&](int row) {
        const int source = row + shift;
        return source >= 0 && source < rows &&
               (sources[static_cast<std::size_t>(row)] >> source & 1u) != 0;
      };
      for (int r = 0; r < rows;) {
        if (!matches(r)) {
          ++r;
          continue;
        }
        const int first = r;
        int gain = 0;
        for (; r < rows && matches(r); ++r) gain += saves[static_cast<std::size_t>(r)];
        const int last = r - 1;
        // The scroll region and the rows it leaves blank.
        const int top = shift > 0 ? first : first + shift;
        const int bottom = shift > 0 ? last + shift : last;
        const int blank_from = shift > 0 ? last + 1 : top;
        const int blank_to = shift > 0 ? bottom : first - 1;
        for (int row = blank_from; row <= blank_to; ++row) {
          gain -= wanted.in_place[static_cast<std::size_t>(row)] ? 1 : 0;
        }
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
