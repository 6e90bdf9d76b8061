// The numbered texts the viewer's tests page through, the same for the unit tests and the
// end-to-end tests: a line is named by its number, so a row shows which line it holds.
#pragma once

#include <string>

namespace viewer_texts {

// The line of the numbered files: distinct, and long enough to tell rows apart.
inline std::string numbered_line(int number) {
  return "line " + std::to_string(number) + " of the file";
}

// Lines short enough that 2000 of them fit in the viewer's store.
inline std::string short_line(int number) {
  return std::to_string(number) + "#";
}

// The lines 1 to count, each ended by CR LF.
inline std::string numbered_lines(int count) {
  std::string content;
  for (int k = 1; k <= count; ++k) content += numbered_line(k) + "\r\n";
  return content;
}
inline std::string short_lines(int count) {
  std::string content;
  for (int k = 1; k <= count; ++k) content += short_line(k) + "\r\n";
  return content;
}

}  // namespace viewer_texts
