/*
 * Keeps a model of the terminal's rows and estimates what repainting them costs. order_ maps a
 * screen row to a storage slot, while cells, hashes, versions and kept costs stay with the slot.
 * Each write to a slot gives it a new version, which makes the costs measured on its old cells
 * stale.
 */
#include "console/output/picture.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace console {

bool same_row(const TerminalRow& a, const TerminalRow& b) {
  return std::memcmp(a.data(), b.data(), sizeof(TerminalRow)) == 0;
}

std::uint64_t bytes_hash(const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  std::uint64_t hash = hash_start;
  // Each step reads a whole word, so a size of 12 would read four bytes past the end.
  for (std::size_t i = 0; i < size; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, at + i, sizeof word);
    hash = hash_step(hash, word);
  }
  return hash;
}

namespace {

// Adds up repaint_cost from the changed cells, given from left to right (0-based columns).
struct CostCount {
  int cost = 0;
  // Far enough left that a first change, even in column 0, is charged as a new run.
  int last_changed = -100;
  void changed(int c) {
    // A short gap costs its distance, as the unchanged cells between are sent again; a longer one
    // costs a cursor movement of about 8 bytes plus the cell. Changes in columns 10, 12 and 20
    // cost 9 + 2 + 9 = 20.
    cost += c - last_changed <= 4 ? c - last_changed : 1 + 8;
    last_changed = c;
  }
};

}  // namespace

int repaint_cost(const TerminalRow& to, const TerminalRow& from) {
  CostCount count;
  for (int c = 0; c < screen_columns; ++c) {
    if (to[static_cast<std::size_t>(c)] != from[static_cast<std::size_t>(c)]) count.changed(c);
  }
  return count.cost;
}

RepaintCosts repaint_costs(const TerminalRow& to, const TerminalRow& from,
                           const TerminalCell& blank) {
  CostCount over_from, over_blanks;
  for (int c = 0; c < screen_columns; ++c) {
    const TerminalCell& cell = to[static_cast<std::size_t>(c)];
    if (cell != from[static_cast<std::size_t>(c)]) over_from.changed(c);
    if (cell != blank) over_blanks.changed(c);
  }
  return {over_from.cost, over_blanks.cost};
}

TerminalPicture::TerminalPicture() {
  // The order table must be filled before forget(), which finds its slots through it.
  for (std::size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<std::uint8_t>(i);
  forget();
}

void TerminalPicture::set_row(int row, const TerminalRow& looks, std::uint64_t hash) {
  if (same_row(rows_[slot(row)], looks)) return;  // the costs kept for it still hold
  rows_[slot(row)] = looks;
  hashes_[slot(row)] = hash;
  changed(slot(row));
}

void TerminalPicture::forget() {
  fill_rows(1, screen_rows, unknown_cell);
}

void TerminalPicture::fill_rows(int first, int last, const TerminalCell& look) {
  if (first > last) return;
  // An empty filled_look_ differs from every look, so the first call always builds the row and its
  // hash.
  if (filled_look_ != look) {
    filled_look_ = look;
    filled_.fill(look);
    filled_hash_ = row_hash(filled_);
  }
  for (int r = std::max(first, 1); r <= std::min(last, screen_rows); ++r) {
    rows_[slot(r)] = filled_;
    hashes_[slot(r)] = filled_hash_;
    changed(slot(r));
  }
}

void TerminalPicture::scroll(int top, int bottom, int rows, const TerminalCell& erased) {
  const auto first = order_.begin() + (top - 1);
  const auto end = order_.begin() + bottom;
  const int distance = std::min(std::abs(rows), bottom - top + 1);
  // The rows that leave the region are kept again for the ones brought in.
  if (rows > 0) {
    // Scrolling rows 1 to 5 up by 2 turns slots 0 1 2 3 4 into 2 3 4 0 1, then rows 4 and 5 are
    // filled.
    std::rotate(first, first + distance, end);
    fill_rows(bottom - distance + 1, bottom, erased);
  } else {
    std::rotate(first, end - distance, end);
    fill_rows(top, top + distance - 1, erased);
  }
}

int TerminalPicture::cost_between(int a, int b) {
  // The cost depends only on which columns differ, so a and b can be swapped and one entry serves
  // both directions.
  if (std::abs(a - b) != 1) return repaint_cost(row(a), row(b));
  const std::size_t upper = slot(std::min(a, b));
  const std::size_t lower = slot(std::max(a, b));
  PairCost& kept = pair_costs_[upper];
  // The slot below is checked too, since a scroll can put another row there without changing
  // either version.
  if (kept.cost < 0 || kept.below != lower || kept.version != versions_[upper] ||
      kept.below_version != versions_[lower]) {
    kept = PairCost{static_cast<std::uint8_t>(lower), versions_[upper], versions_[lower],
                    repaint_cost(rows_[upper], rows_[lower])};
  }
  return kept.cost;
}

int TerminalPicture::cost_over_blanks(int row, const TerminalRow& blanks) {
  BlankCost& kept = blank_costs_[slot(row)];
  const TerminalCell& blank = blanks[0];
  // Only the first cell of blanks is compared, so a row of mixed cells could get a cost kept for
  // another row.
  if (kept.cost < 0 || kept.blank != blank || kept.version != versions_[slot(row)]) {
    kept = BlankCost{blank, versions_[slot(row)], repaint_cost(rows_[slot(row)], blanks)};
  }
  return kept.cost;
}

}  // namespace console
