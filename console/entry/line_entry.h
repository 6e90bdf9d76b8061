// Numeric line entry: one typed line of comma-separated integers read into the program's
// variables. Nothing typed is an error: missing fields give 0, extra fields are dropped, and a
// field that is not a clean number gives the value of its leading digits, or 0.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "console/runtime/string_store.h"

namespace console {

// The longest line the entry takes; one more character is refused with a beep.
inline constexpr std::uint16_t max_entry_length = 254;

// Prints the prompt (and "?" unless suppress_question_mark) at the cursor with print_text,
// reads one line from the keyboard, and stores one integer into each target in order.
//
// The line input takes keys from poll_key: characters 32-255 and Tab are added to the line and
// echoed with echo_text (each keeps its cell's colours); Backspace (8) removes the last one and
// blanks its cell, again keeping the colours, also across a row boundary; Enter (13) ends the
// line and returns the cursor to column 1 of its row; Ctrl-C (3) ends the process as the
// system's break does (end_by_break). Other control codes and extended keys are ignored. At most
// 254 characters are taken (fewer when the string store cannot hold the line); a character
// beyond that is refused with a beep, once for a burst of refused keys (a paste, a held key):
// the burst ends when a key is taken or when a poll finds no key waiting. With no key waiting the
// entry waits for one with next_key, which ends the process when no key can come any more.
//
// Unless stay_on_line, the cursor then goes to column 1 of the next row (print_text of an empty
// text with end_line, which scrolls on row 25). The line is held in the string store while the
// fields are taken and released before the entry returns.
void input_numbers(std::string_view prompt, bool suppress_question_mark, bool stay_on_line,
                   std::initializer_list<std::int16_t*> targets);

// Cuts the next field from line, of whose bytes the last `unconsumed` are not yet taken, and
// lowers `unconsumed` past the field, its separator and whatever is skipped after it. Fields end
// at a comma or a space; after a space everything up to and including the next comma is dropped.
// A field in double quotes runs to the closing quote (or the end) and keeps commas and spaces.
// Returns a temporary holding the field (empty when nothing is left).
StringDescriptor& next_input_field(const StringDescriptor& line, std::uint16_t& unconsumed);

// The value of one field: leading spaces skipped; "&" and one skipped character introduce
// unchecked hexadecimal digits; otherwise an optional sign and the run of decimal digits that
// follows it. Worked out modulo 2^32; the low 16 bits are the result, read as signed.
std::int16_t field_to_integer(std::string_view field);

}  // namespace console
