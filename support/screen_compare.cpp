/*
 * Walks the expected rows cell by cell against the emulator's screen and turns each mismatch into
 * a line of text. For each row the glyphs are decoded from UTF-8 and compared first, then the
 * attribute letters are looked up in the legend and compared with the PC attribute the screen
 * reports. Both checks report through one counter, so an empty result means that neither found
 * anything. Otherwise both pictures follow the list of differences.
 */
#include "support/screen_compare.h"

#include <algorithm>

#include "support/utf8.h"

namespace support {

std::string compare_screen(const EmulatorScreen& screen, const std::vector<std::string>& text_rows,
                           const std::vector<std::string>& attribute_rows,
                           const std::map<char, std::uint8_t>& legend, Rendering rendering) {
  std::string differences;
  int count = 0;
  // Keeps counting past the 20 it writes, so 23 differences give 20 lines and then "... 3 more".
  auto note = [&](int row, int column, const std::string& what) {
    if (++count > 20) return;
    differences +=
        "row " + std::to_string(row) + ", column " + std::to_string(column) + ": " + what + "\n";
  };
  const int rows =
      std::max(static_cast<int>(text_rows.size()), static_cast<int>(attribute_rows.size()));
  for (int row = 1; row <= rows; ++row) {
    const auto index = static_cast<std::size_t>(row - 1);
    if (index < text_rows.size()) {
      const std::vector<char32_t> expected = decode_utf8(text_rows[index]);
      for (int column = 1; column <= screen.columns(); ++column) {
        const auto at = static_cast<std::size_t>(column - 1);
        // A short row is padded with blanks: "ab" also requires every column from 3 on to be
        // blank. Attribute rows are not padded, so columns past their end go unchecked.
        const char32_t want = at < expected.size() ? expected[at] : U' ';
        const EmulatorCell got = screen.cell(row, column);
        const bool same = want == U' ' ? got.blank() : got.code == want;
        if (!same) {
          note(row, column, "expected '" + encode_utf8(want) + "', got " + describe(got));
        }
      }
    }
    if (index < attribute_rows.size()) {
      const std::string& letters = attribute_rows[index];
      for (int column = 1; column <= screen.columns() && column <= static_cast<int>(letters.size());
           ++column) {
        const char letter = letters[static_cast<std::size_t>(column - 1)];
        if (letter == ' ') continue;
        const auto found = legend.find(letter);
        if (found == legend.end()) {
          note(row, column, std::string("no attribute for the letter '") + letter + "'");
          continue;
        }
        auto got = screen.pc_attribute(row, column, rendering);
        std::uint8_t want = found->second;
        // The mask keeps the three background bits: 0x1F and 0x17 both become 0x10 and match on a
        // blank cell.
        if (got && screen.cell(row, column).blank()) {
          got = static_cast<std::uint8_t>(*got & 0x70);
          want = static_cast<std::uint8_t>(want & 0x70);
        }
        // An empty got never equals want, so a cell without a PC attribute is reported as "none".
        if (got != want) {
          note(row, column,
               "expected attribute " + attribute_hex(want) + ", got " +
                   (got ? attribute_hex(*got) : std::string("none")) + " from " +
                   describe(screen.cell(row, column)));
        }
      }
    }
  }
  if (count == 0) return {};
  if (count > 20) differences += "... " + std::to_string(count - 20) + " more\n";
  differences += "expected:\n";
  for (const std::string& row : text_rows) differences += "|" + row + "|\n";
  differences += "actual:\n";
  for (int row = 1; row <= screen.rows(); ++row) {
    differences += '|';
    differences += screen.row_text(row);
    differences += "|\n";
  }
  return differences;
}

}  // namespace support
