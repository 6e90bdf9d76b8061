// The demo's dialogue: the monochrome warning, the background patterns, the number entry, the
// shadowed box, the question whether to go again, and the closing screen.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/input/key_press.h"

namespace boxdemo {

// The start column that centres text on the 80-column screen: 41 - length / 2, so an odd
// length leaves one more free column on the left than on the right.
std::int16_t center_column(std::string_view text);

// Prints text centred on row in the current colours; the cursor stays just right of it.
void print_centered(std::int16_t row, std::string_view text);

// Discards every key already waiting when the screen is shown, without pausing for more, then
// waits for the next key (console::next_key) and gives it.
console::KeyPress wait_key();

// Waits as wait_key does. Esc gives true: the caller ends the program at once, with
// nothing drawn in between. Any other key gives false and is dropped.
bool wait_key_or_quit();

// Paints background pattern 1-21 on rows 1 to 24 in the current colours, from the cursor at
// row 1, column 1 (row 25 stays as it is).
void paint_pattern(std::int16_t pattern);

// The whole dialogue, from selecting the text screen to the closing screen. Returns when the
// program is to end; main then calls end_program.
void run_demo();

}  // namespace boxdemo
