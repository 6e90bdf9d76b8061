// The picture as the terminal shows it: the look of each of its 25 x 80 cells, kept by the
// presenter as it applies the frames it sends, with a hash of each row so that rows compare
// whole, and about the bytes it takes to paint one row over another. Rows are 1-based. The
// rows are kept in an order table, so that a scroll moves 25 row numbers instead of 2000
// cells.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

using TerminalRow = std::array<TerminalCell, screen_columns>;

// The rows the picture, the looks and the search keep start on a boundary of this many bytes
// (alignas): the C library's compare of two rows, made for most rows at each render, then
// takes the same short path however the members around them move (make bench: instructions
// per key).
inline constexpr std::size_t row_alignment = 32;

// True when the two rows look the same: cells have no padding, so rows compare as memory.
bool same_row(const TerminalRow& a, const TerminalRow& b);

// A hash of `size` bytes, a multiple of 8: equal bytes have equal hashes. It is FNV-1a over
// 8-byte words: hash_start, then hash_step with each word in turn.
std::uint64_t bytes_hash(const void* bytes, std::size_t size);
inline constexpr std::uint64_t hash_start = 14695981039346656037u;
inline std::uint64_t hash_step(std::uint64_t hash, std::uint64_t word) {
  return (hash ^ word) * 1099511628211u;
}

// A hash of a row's looks: rows that look the same have equal hashes.
inline std::uint64_t row_hash(const TerminalRow& row) {
  return bytes_hash(row.data(), sizeof row);
}

// About the bytes it takes to turn row `from` into `to`: each changed cell, and a cursor
// movement for each run of changes (runs less than four cells apart are one run).
int repaint_cost(const TerminalRow& to, const TerminalRow& from);

// repaint_cost of a row over `from` and over a row of `blank` cells, in one pass over it
// rather than two, for each row whose looks are new (make bench: instructions per PgDn).
struct RepaintCosts {
  int over_from = 0;
  int over_blanks = 0;
};
RepaintCosts repaint_costs(const TerminalRow& to, const TerminalRow& from,
                           const TerminalCell& blank);

class TerminalPicture {
 public:
  TerminalPicture();  // every cell unknown

  const TerminalRow& row(int row) const { return rows_[slot(row)]; }
  std::uint64_t hash(int row) const { return hashes_[slot(row)]; }

  // The row's looks, and their row_hash.
  void set_row(int row, const TerminalRow& looks, std::uint64_t hash);
  // Every cell unknown.
  void forget();
  // Every cell of rows first..last the look.
  void fill_rows(int first, int last, const TerminalCell& look);
  // As a scroll of the region top..bottom by `rows` (up when positive, down when negative):
  // each row shows the one `rows` further on, and the rows brought in show `erased`.
  void scroll(int top, int bottom, int rows, const TerminalCell& erased);

  // repaint_cost between rows a and b. That of two rows next to each other is kept while
  // both stay as they are: a scroll by one row asks for the same pairs again. With the costs
  // over blanks below kept too, a line's scroll measures only the costs of the row it
  // brings in, not of every row again (make bench: instructions per Down and per Up).
  int cost_between(int a, int b);
  // repaint_cost of the row over `blanks`, a row of one blank look, kept while the row stays
  // as it is.
  int cost_over_blanks(int row, const TerminalRow& blanks);

 private:
  std::size_t slot(int row) const { return order_[static_cast<std::size_t>(row - 1)]; }
  void changed(std::size_t slot) { versions_[slot] = ++last_version_; }

  alignas(row_alignment) std::array<TerminalRow, screen_rows> rows_;
  std::array<std::uint64_t, screen_rows> hashes_;  // of each of rows_
  std::array<std::uint8_t, screen_rows> order_;    // where each row of the picture is kept
  // Costs kept, each with the versions of the rows it was measured on: a row's version
  // changes with its cells.
  std::array<std::uint32_t, screen_rows> versions_{};
  std::uint32_t last_version_ = 0;
  // The look the last rows filled got, such a row, and its hash.
  std::optional<TerminalCell> filled_look_;
  TerminalRow filled_;
  std::uint64_t filled_hash_ = 0;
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
