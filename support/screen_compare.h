// An emulator's screen held against the picture a test expects.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "support/emulator_screen.h"

namespace support {

// Compares the screen with an expected picture: rows of glyphs (UTF-8, one code point a cell;
// a space matches any blank cell) and, if given, rows of legend letters naming each cell's
// expected PC attribute (a space in an attribute row means "any"). A cell that shows a blank
// is compared by its background only, as it shows no foreground. Rows left out are not
// checked. Gives "" when all match, else the differences (at most 20) and both pictures.
std::string compare_screen(const EmulatorScreen& screen, const std::vector<std::string>& text_rows,
                           const std::vector<std::string>& attribute_rows,
                           const std::map<char, std::uint8_t>& legend, Rendering rendering);

}  // namespace support
