/*
 * Cuts trailing blanks and NULs from text, and dumps a screen row by row between bars without
 * cutting them.
 */
#include "bench/driver/screen_text.h"

namespace bench {

std::string rtrim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

std::string describe_screen(const e2e::Screen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) text += "  |" + screen.row_text(row) + "|\n";
  return text;
}

}  // namespace bench
