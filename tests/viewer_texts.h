// The numbered texts the tests read and page through, the same for the unit tests and the
// end-to-end tests: a line is named by its number, so a row shows which line it holds.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace viewer_texts {

// The line of the numbered files: distinct, and long enough to tell rows apart.
inline std::string numbered_line(int number) {
  return "line " + std::to_string(number) + " of the file";
}

// Lines short enough that 2000 of them fit in the viewer's store.
inline std::string short_line(int number) {
  return std::to_string(number) + "#";
}

// The lines 1 to count, each ended by end; with a width, each cut or padded with dots to it.
inline std::string numbered_lines(int count, std::size_t width = 0, std::string_view end = "\r\n") {
  std::string content;
  for (int k = 1; k <= count; ++k) {
    std::string line = numbered_line(k);
    if (width > 0) line.resize(width, '.');
    content += line;
    content += end;
  }
  return content;
}
inline std::string short_lines(int count) {
  std::string content;
  for (int k = 1; k <= count; ++k) content += short_line(k) + "\r\n";
  return content;
}

}  // namespace viewer_texts
