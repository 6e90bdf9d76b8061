/*
 * Feeds output to libvterm and keeps, for each cell, how it was last written in the current burst.
 * The state layer calls back during feed(); glyphs and erases go to mark(), which counts them and
 * compares them with the cell's earlier mark, while scrolls move the marks along with the text.
 * begin_burst() has to come before each stretch of output that is to be counted on its own.
 */
#include "bench/driver/write_tracker.h"

#include <vterm.h>

#include <algorithm>
#include <stdexcept>

namespace bench {

BurstWrites& BurstWrites::operator+=(const BurstWrites& other) {
  glyphs += other.glyphs;
  erased += other.erased;
  glyph_over_glyph += other.glyph_over_glyph;
  erase_over_glyph += other.erase_over_glyph;
  glyph_over_erase += other.glyph_over_erase;
  erase_over_erase += other.erase_over_erase;
  return *this;
}

// What the emulator's state layer tells: a glyph at a cell (its first, for a wide one), a
// rectangle erased, a rectangle scrolled. Each is taken as done.
struct WriteTracker::Callbacks {
  static int putglyph(VTermGlyphInfo*, VTermPos position, void* user) {
    static_cast<WriteTracker*>(user)->mark(position.row, position.col, Mark::glyph);
    return 1;
  }
  static int erase(VTermRect rect, int, void* user) {
    auto* tracker = static_cast<WriteTracker*>(user);
    // The rectangle's end row and end column are exclusive.
    for (int row = rect.start_row; row < rect.end_row; ++row) {
      for (int column = rect.start_col; column < rect.end_col; ++column) {
        tracker->mark(row, column, Mark::erased);
      }
    }
    return 1;
  }
  static int scrollrect(VTermRect rect, int downward, int rightward, void* user) {
    static_cast<WriteTracker*>(user)->scroll(rect.start_row, rect.end_row, rect.start_col,
                                             rect.end_col, downward, rightward);
    // Nonzero tells libvterm that the scroll is handled; on zero it would fall back to the erase
    // callback and the cells brought in would be counted again.
    return 1;
  }
};

WriteTracker::WriteTracker(int rows, int columns)
    : rows_(rows), columns_(columns), marks_(static_cast<std::size_t>(rows * columns)) {
  // libvterm keeps the pointer to this table, so it must outlive the constructor. The entries are
  // positional and must follow the order of the library's struct.
  static const VTermStateCallbacks callbacks = {
      &Callbacks::putglyph,    // putglyph
      nullptr,                 // movecursor
      &Callbacks::scrollrect,  // scrollrect
      nullptr,                 // moverect
      &Callbacks::erase,       // erase
      nullptr,                 // initpen
      nullptr,                 // setpenattr
      nullptr,                 // settermprop
      nullptr,                 // bell
      nullptr,                 // resize
      nullptr,                 // setlineinfo
  };
  vt_ = vterm_new(rows, columns);
  if (vt_ == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(vt_, 1);
  state_ = vterm_obtain_state(vt_);
  vterm_state_set_callbacks(state_, &callbacks, this);
  vterm_state_reset(state_, 1);
  begin_burst();  // the reset's own erase is no output
}

WriteTracker::~WriteTracker() {
  // This frees the state layer too, so state_ needs no release of its own.
  vterm_free(vt_);
}

void WriteTracker::begin_burst() {
  std::fill(marks_.begin(), marks_.end(), Mark::none);
  burst_ = BurstWrites{};
}

void WriteTracker::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(vt_, bytes.data(), bytes.size());
}

void WriteTracker::mark(int row, int column, Mark how) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  Mark& cell = at(row, column);
  if (how == Mark::glyph) {
    ++burst_.glyphs;
    // The old mark decides the overlap, so a first write adds none. Glyph, erase, glyph on one
    // cell gives glyphs 2, erased 1, erase_over_glyph 1 and glyph_over_erase 1.
    if (cell == Mark::glyph) ++burst_.glyph_over_glyph;
    if (cell == Mark::erased) ++burst_.glyph_over_erase;
  } else {
    ++burst_.erased;
    if (cell == Mark::glyph) ++burst_.erase_over_glyph;
    if (cell == Mark::erased) ++burst_.erase_over_erase;
  }
  cell = how;
}

void WriteTracker::scroll(int top, int bottom, int left, int right, int rows, int columns) {
  // Source and target cells overlap, so the marks are read from a copy; in place, some would be
  // overwritten before they were moved.
  const std::vector<Mark> before = marks_;
  auto was = [&](int row, int column) {
    return before[static_cast<std::size_t>(row * columns_ + column)];
  };
  for (int row = top; row < bottom; ++row) {
    for (int column = left; column < right; ++column) {
      const int from_row = row + rows, from_column = column + columns;
      const bool moved =
          from_row >= top && from_row < bottom && from_column >= left && from_column < right;
      // Scrolling rows 0 to 23 up by one gives row 0 the marks of row 1, while row 23 would come
      // from row 24 and is new. Its mark is cleared first, so that the erase counts as a first
      // write and not as one over the text that moved away.
      at(row, column) = moved ? was(from_row, from_column) : Mark::none;
      if (!moved) mark(row, column, Mark::erased);  // a blank cell brought in
    }
  }
}

}  // namespace bench
