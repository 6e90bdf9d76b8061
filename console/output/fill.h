// The fill: what the erases of a frame are to leave, chosen from the wanted screen's blanks.
// Only a terminal with background colour erase, in colour, can erase to another look than the
// default blank; on any other the fill is the default blank and no blank is counted.
#pragma once

#include <array>
#include <cstdint>

#include "console/output/capabilities.h"
#include "console/output/looks.h"
#include "console/output/pens.h"
#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

// What erasing is to leave: the look most of the wanted screen's blanks have among those an
// erase can give (the default rendition's, or with background colour erase a background's
// without blink), and the pen of the attribute most of those blanks have, erased in.
struct Fill {
  TerminalCell look{' ', default_pen};
  Pen pen = default_pen;
};

// The blanks of the wanted screen by attribute, carried from one render to the next. A blank
// is a cell whose glyph is a space, without blink.
class BlankCounts {
 public:
  BlankCounts(const TerminalCapabilities& capabilities, const CellTables& tables);

  // Counts the blanks of the whole buffer afresh.
  void count_all(const ScreenBuffer& buffer);
  // Turns the counts of `last` into those of `wanted`. sources[i] is the row of `last` (from
  // 0) whose bytes row i + 1 of `wanted` holds, or -1: such a row keeps its blanks, so only
  // the other rows are counted, in and out.
  void count_changes(const ScreenBuffer& wanted, const ScreenBuffer& last,
                     const std::array<int, screen_rows>& sources);
  // The fill the counts give.
  Fill fill() const;

 private:
  void count(const std::uint8_t* cells, int count, int sign);
  void count_row_changes(const std::uint8_t* now, const std::uint8_t* before);

  const CellTables& tables_;
  const bool counted_;             // whether the blanks decide the fill on this terminal
  std::array<int, 256> blanks_{};  // those of blinking attributes are counted and not used
};

}  // namespace console
