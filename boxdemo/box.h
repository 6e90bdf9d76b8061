// The shadowed box: a frame of block glyphs, an optionally painted interior and a drop shadow
// made by recolouring the cells below and to the right of it.
#pragma once

#include <cstdint>

namespace boxdemo {

// Draws a box centred on the 80-column screen: frame rows top and bottom, columns
// left = (80 - wide) / 2 (16-bit, truncated) to right = left + wide, the frame in fgd on bkgd,
// the interior in background boxcolr (not painted when boxcolr is 0), and a shadow of
// attribute 0x07 on row bottom + 1 (columns left + 1 to right + 1) and in columns right + 1 and
// right + 2 (rows top + 1 to bottom + 1); shadow cells keep their characters.
//
// The frame and interior go through locate and print_text, so rows and columns beyond the
// screen land on its edge as locate clips them (rows above on row 1, rows below on row 25,
// columns on 1 or 80), and long runs wrap and scroll as print_text does. The picture is exactly
// that of drawing every row and every character; the cost is bounded by a few screenfuls for any
// numbers. The frame pieces and the interior row are strings of the string store, held in the
// procedure's own array of four while it draws; for widths of some ten thousand columns the
// store cuts them short (code 14), as it does any string that does not fit. Shadow cells off
// the screen are skipped.
//
// Leaves the colours fgd on bkgd and the cursor where the bottom edge ended (row bottom,
// column right + 1 for a box on the screen), hidden when the interior was painted.
void draw_shadow_box(std::int16_t top, std::int16_t bottom, std::int16_t wide, std::int16_t boxcolr,
                     std::int16_t fgd, std::int16_t bkgd);

}  // namespace boxdemo
