// Follows a terminal output stream (ECMA-48 with the usual DEC private modes, autowrap on) and
// counts, within one burst of output, which cells were written: by a glyph, or by an erase
// (ED, EL, ECH, or the blank row a scroll brings in). A cell written twice in one burst was
// sent for nothing the first time.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace bench {

struct BurstWrites {
  std::int64_t glyphs = 0;            // glyphs written
  std::int64_t erased = 0;            // cells erased
  std::int64_t glyph_over_glyph = 0;  // a glyph on a cell that already got one in the burst
  std::int64_t erase_over_glyph = 0;  // an erase of a cell painted earlier in the burst
  std::int64_t glyph_over_erase = 0;  // a glyph on a cell erased earlier in the burst
  std::int64_t erase_over_erase = 0;
  std::int64_t unknown_sequences = 0;  // sequences this tracker does not follow
  // Cells written twice, of any kind.
  std::int64_t twice() const {
    return glyph_over_glyph + erase_over_glyph + glyph_over_erase + erase_over_erase;
  }
};

class WriteTracker {
 public:
  WriteTracker(int rows, int columns);

  // Starts a new burst: nothing counts as written.
  void begin_burst();
  void feed(std::string_view bytes);
  const BurstWrites& burst() const { return burst_; }

 private:
  enum class Mark : std::uint8_t { none, erased, glyph };
  void put_glyph();
  void mark(int row, int column, Mark how);
  void erase(int row, int first_column, int last_column);
  void line_feed();
  void reverse_index();
  void scroll_up(int count);
  void scroll_down(int count);
  void control(unsigned char byte);
  void csi(char final, bool private_mode, const std::vector<int>& parameters);
  Mark& at(int row, int column) {
    return marks_[static_cast<std::size_t>(row * columns_ + column)];
  }

  int rows_, columns_;
  std::vector<Mark> marks_;
  BurstWrites burst_;
  int row_ = 0, column_ = 0;  // from 0
  bool pending_wrap_ = false;
  int top_ = 0, bottom_;  // scroll region, from 0
  int saved_row_ = 0, saved_column_ = 0;
  // Parser state.
  enum class State {
    ground,
    escape,
    escape_intermediate,
    csi,
    string,
    string_escape
  } state_ = State::ground;
  std::vector<int> parameters_;
  bool have_parameter_ = false;
  bool private_ = false;
  bool intermediate_ = false;
  int utf8_left_ = 0;  // continuation bytes still to come
};

}  // namespace bench
