// The viewer's picture on the emulator's screen as its rules make it (support/reference): the
// status line for a top line and a label, then 24 rows of the lines from top on, each byte its
// code page 437 glyph, in the status and text colours. For every end-to-end test that checks
// what the viewer shows.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/reference/cp437.h"
#include "support/reference/viewer_rules.h"

namespace e2e {

inline constexpr std::uint8_t status_attribute = 0x30;
inline constexpr std::uint8_t text_attribute = 0x17;

// "" when row shows the 80 bytes of wanted (padded with blanks) as their glyphs in attribute,
// else the first difference. A byte that shows no glyph (0x00, blank, 0xFF) matches any blank.
inline std::string row_difference(const support::EmulatorScreen& screen, int row,
                                  std::string wanted, std::uint8_t attribute) {
  wanted.resize(80, ' ');
  for (int column = 1; column <= 80; ++column) {
    const auto byte = static_cast<unsigned char>(wanted[static_cast<std::size_t>(column - 1)]);
    const support::EmulatorCell cell = screen.cell(row, column);
    const bool blank_byte = byte == 0x00 || byte == 0x20 || byte == 0xFF;
    const bool same =
        blank_byte ? cell.blank() || cell.code == 0xA0 : cell.code == reference::cp437[byte];
    const auto shown = screen.pc_attribute(row, column, support::Rendering::colour16);
    if (!same || !shown || *shown != attribute) {
      char text[96];
      std::snprintf(text, sizeof text, "row %d column %d: U+%04X, wanted byte 0x%02X\n", row,
                    column, static_cast<unsigned>(cell.code), byte);
      return text;
    }
  }
  return {};
}

// "" when the screen shows the lines from top on under the status line of label, else the
// first difference.
inline std::string view_difference(const support::EmulatorScreen& screen,
                                   const std::vector<std::string>& lines, int top,
                                   const std::string& label) {
  std::string difference =
      row_difference(screen, 1, reference::status_line(top, label), status_attribute);
  for (int row = 2; row <= 25 && difference.empty(); ++row) {
    const auto index = static_cast<std::size_t>(top + row - 3);
    difference =
        row_difference(screen, row, index < lines.size() ? lines[index] : "", text_attribute);
  }
  return difference;
}

// Waits until the screen shows that view.
inline support::WaitResult wait_for_view(
    support::Session& session, const std::vector<std::string>& lines, int top,
    const std::string& label, std::chrono::milliseconds deadline = support::default_deadline) {
  return session.wait_until(
      [&](const support::EmulatorScreen& screen) {
        return view_difference(screen, lines, top, label).empty();
      },
      "the view from line " + std::to_string(top), deadline);
}

}  // namespace e2e
