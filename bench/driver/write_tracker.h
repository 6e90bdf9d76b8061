// Counts, within one burst of terminal output, which cells were written: by a glyph, or by an
// erase (ED, EL, ECH, or the blank rows a scroll brings in). A cell written twice in one burst
// was sent for nothing the first time. The bytes are interpreted by the emulator (libvterm's
// state layer), which tells each glyph, erase and scroll; this keeps a mark a cell.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

struct VTerm;
struct VTermState;

namespace bench {

struct BurstWrites {
  std::int64_t glyphs = 0;            // glyphs written
  std::int64_t erased = 0;            // cells erased
  std::int64_t glyph_over_glyph = 0;  // a glyph on a cell that already got one in the burst
  std::int64_t erase_over_glyph = 0;  // an erase of a cell painted earlier in the burst
  std::int64_t glyph_over_erase = 0;  // a glyph on a cell erased earlier in the burst
  std::int64_t erase_over_erase = 0;
  // Cells written twice, of any kind.
  std::int64_t twice() const {
    return glyph_over_glyph + erase_over_glyph + glyph_over_erase + erase_over_erase;
  }
  // Of those, a painted cell painted or erased again.
  std::int64_t clobbered() const { return glyph_over_glyph + erase_over_glyph; }
  BurstWrites& operator+=(const BurstWrites& other);
};

class WriteTracker {
 public:
  // A terminal of that size, autowrap on, in UTF-8.
  WriteTracker(int rows, int columns);
  ~WriteTracker();
  WriteTracker(const WriteTracker&) = delete;
  WriteTracker& operator=(const WriteTracker&) = delete;

  // Starts a new burst: nothing counts as written. The cursor and the modes stay.
  void begin_burst();
  void feed(std::string_view bytes);
  const BurstWrites& burst() const { return burst_; }

 private:
  enum class Mark : std::uint8_t { none, erased, glyph };
  struct Callbacks;
  Mark& at(int row, int column) {  // from 0
    return marks_[static_cast<std::size_t>(row * columns_ + column)];
  }
  void mark(int row, int column, Mark how);
  // Moves the marks of the rectangle by rows up (down when negative) and columns left,
  // and counts the cells it leaves behind as erased.
  void scroll(int top, int bottom, int left, int right, int rows, int columns);

  int rows_, columns_;
  std::vector<Mark> marks_;
  BurstWrites burst_;
  VTerm* vt_ = nullptr;
  VTermState* state_ = nullptr;
};

}  // namespace bench
