/*
 * Compares a 24-row window of the screen with the lines of a file, and dumps the screen for
 * messages.
 */
#include "bench/paging/screen_text.h"

namespace bench {

std::string rtrim(std::string text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
  return text;
}

bool window_shows(const support::EmulatorScreen& screen, int first_row,
                  const std::vector<std::string>& lines, int top) {
  constexpr int window_rows = 24;
  for (int i = 0; i < window_rows; ++i) {
    const auto index = static_cast<std::size_t>(top - 1 + i);
    // Lines count from 1, so top 1 starts at index 0. Rows past the end of the file must be blank.
    const std::string expected = index < lines.size() ? rtrim(lines[index]) : "";
    // Both sides are trimmed, since trailing blanks in a line look the same as empty cells.
    if (rtrim(screen.row_text(first_row + i)) != expected) return false;
  }
  return true;
}

std::string describe_screen(const support::EmulatorScreen& screen) {
  std::string text;
  for (int row = 1; row <= screen.rows(); ++row) text += "  |" + screen.row_text(row) + "|\n";
  return text;
}

}  // namespace bench
