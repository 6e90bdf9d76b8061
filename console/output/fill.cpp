#include "console/output/fill.h"

#include <algorithm>
#include <cstring>

namespace console {

// Only a terminal with background colour erase in colour needs the blanks counted: on any
// other the fill is the default blank.
BlankCounts::BlankCounts(const TerminalCapabilities& capabilities, const CellTables& tables)
    : tables_(tables),
      counted_(capabilities.background_colour_erase &&
               colour_kind_of(capabilities) != ColourKind::monochrome) {}

void BlankCounts::count_all(const ScreenBuffer& buffer) {
  blanks_.fill(0);
  if (counted_) count(buffer.bytes.data(), screen_rows * screen_columns, 1);
}

// Counts the blanks of `count` cells by attribute (sign -1 takes them away).
void BlankCounts::count(const std::uint8_t* cells, int count, int sign) {
  // Counted for blinking attributes too, which the fill does not look at: one look-up and no
  // branch a cell, which saves the test of the blink bit on every cell counted (make bench:
  // instructions per PgDn).
  const bool* blank_code = tables_.blank_codes.data();
  int* counts = blanks_.data();
  for (const std::uint8_t* end = cells + 2 * count; cells != end; cells += 2) {
    counts[cells[1]] += blank_code[cells[0]] ? sign : 0;
  }
}

// Counts the row's blanks in, and those it had before out, skipping the runs of four cells
// that are the same in both: on a page of short lines most of a row is the same blanks in
// both, which then are not counted in and out cell by cell (make bench: instructions per
// PgDn, lines 0-14).
void BlankCounts::count_row_changes(const std::uint8_t* now, const std::uint8_t* before) {
  constexpr int cells = 4;  // a word of 8 bytes
  for (int at = 0; at < row_bytes; at += 2 * cells) {
    if (std::memcmp(now + at, before + at, 2 * cells) == 0) continue;
    count(now + at, cells, 1);
    count(before + at, cells, -1);
  }
}

void BlankCounts::count_changes(const ScreenBuffer& wanted, const ScreenBuffer& last,
                                const std::array<int, screen_rows>& sources) {
  if (!counted_) return;
  std::array<bool, screen_rows> kept{};     // rows of `last` whose bytes are still there
  std::array<bool, screen_rows> counted{};  // rows of `wanted` whose blanks are counted
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const int source = sources[i];
    if (source >= 0 && !kept[static_cast<std::size_t>(source)]) {
      kept[static_cast<std::size_t>(source)] = true;
    } else {
      counted[i] = true;
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (counted[i] && !kept[i]) {
      count_row_changes(wanted.row(row), last.row(row));
    } else if (counted[i]) {
      count(wanted.row(row), screen_columns, 1);
    } else if (!kept[i]) {
      count(last.row(row), screen_columns, -1);
    }
  }
}

Fill BlankCounts::fill() const {
  if (!counted_) return {};
  // By background: its blanks, and the first attribute of the most of them. A screen has
  // blanks of few attributes, and the others are passed over at once, which saves the
  // look-ups of their backgrounds at every render (make bench: instructions per key).
  std::array<int, 8> by_background{};
  std::array<std::size_t, 8> most_of{};
  std::array<int, 8> most_count{};
  for (std::size_t attribute = 0; attribute < 128; ++attribute) {
    const int count = blanks_[attribute];
    if (count == 0) continue;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): colour pens only, whose backgrounds are 0-7.
    const auto background = static_cast<std::size_t>(tables_.pens[attribute].background);
    by_background[background] += count;
    if (count > most_count[background]) {
      most_of[background] = attribute;
      most_count[background] = count;
    }
  }
  const auto most = std::max_element(by_background.begin(), by_background.end());
  if (*most == 0) return {};
  const std::size_t chosen = most_of[static_cast<std::size_t>(most - by_background.begin())];
  return Fill{TerminalCell{' ', tables_.blank_pens[chosen]}, tables_.pens[chosen]};
}

}  // namespace console
