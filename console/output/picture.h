// The picture as the terminal shows it: the look of each of its 25 x 80 cells, kept by the
// presenter as it applies the frames it sends, with a key of each row so that rows compare
// whole, and about the bytes it takes to paint one row over another. Rows are 1-based. The
// rows are kept in an order table, so that a scroll moves 25 row numbers instead of 2000
// cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

using TerminalRow = std::array<TerminalCell, screen_columns>;

// True when the two rows look the same: cells have no padding, so rows compare as memory.
bool same_row(const TerminalRow& a, const TerminalRow& b);

// A key of `size` bytes, a multiple of 8: equal bytes have equal keys.
std::uint64_t bytes_key(const void* bytes, std::size_t size);

// A key of a row's looks: rows that look the same have equal keys.
inline std::uint64_t row_key(const TerminalRow& row) {
  return bytes_key(row.data(), sizeof row);
}

// About the bytes it takes to turn row `from` into `to`: each changed cell, and a cursor
// movement for each run of changes (runs less than four cells apart are one run).
int repaint_cost(const TerminalRow& to, const TerminalRow& from);

class TerminalPicture {
 public:
  TerminalPicture();  // every cell unknown

  const TerminalRow& row(int row) const { return rows_[slot(row)]; }
  std::uint64_t key(int row) const { return keys_[slot(row)]; }

  void set_row(int row, const TerminalRow& looks);
  // Every cell unknown.
  void forget();
  // Every cell of rows first..last the look.
  void fill_rows(int first, int last, const TerminalCell& look);
  // As a scroll of the region top..bottom by `rows` (up when positive, down when negative):
  // each row shows the one `rows` further on, and the rows brought in show `erased`.
  void scroll(int top, int bottom, int rows, const TerminalCell& erased);

  // repaint_cost between rows a and b. That of two rows next to each other is kept while
  // both stay as they are: a scroll by one row asks for the same pairs again. With the costs
  // over blanks below kept too, a line down the viewer (callgrind, lines of 0-14 characters)
  // takes 72 k instructions instead of 118 k, its row costs 10 k instead of 54 k.
  int cost_between(int a, int b);
  // repaint_cost of the row over a row of `blank` cells, kept while the row stays as it is.
  int cost_over_blanks(int row, const TerminalCell& blank);

 private:
  std::size_t slot(int row) const { return order_[static_cast<std::size_t>(row - 1)]; }
  void changed(std::size_t slot) { versions_[slot] = ++last_version_; }

  std::array<TerminalRow, screen_rows> rows_;
  std::array<std::uint64_t, screen_rows> keys_;  // of each of rows_
  std::array<std::uint8_t, screen_rows> order_;  // where each row of the picture is kept
  // Costs kept, each with the versions of the rows it was measured on: a row's version
  // changes with its cells.
  std::array<std::uint32_t, screen_rows> versions_{};
  std::uint32_t last_version_ = 0;
  struct PairCost {          // between a row and the row below it
    std::uint8_t below = 0;  // that row's slot
    std::uint32_t version = 0, below_version = 0;
    int cost = -1;
  };
  std::array<PairCost, screen_rows> pair_costs_{};
  struct BlankCost {
    TerminalCell blank = unknown_cell;
    std::uint32_t version = 0;
    int cost = -1;
  };
  std::array<BlankCost, screen_rows> blank_costs_{};
};

}  // namespace console
