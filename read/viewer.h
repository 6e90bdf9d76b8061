// The viewer: shows a text file on the 80 x 25 text screen, a status line on row 1 and a window
// of 24 lines on rows 2 to 25, moved with the cursor and paging keys until Esc.
//
// The viewer's state is module-level, as a program's variables are: the line store, the label
// pieces and the window's position. console::start_program empties all of it, so each run (and
// each test) starts clean. Every text lives in the console string store.
#pragma once

#include <array>
#include <cstdint>

#include "console/input/key_press.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace viewer {

inline constexpr std::int16_t line_slots = 2000;  // lines the store can hold
inline constexpr std::int16_t window_rows = 24;   // rows 2 to 25 show the file
inline constexpr std::int16_t no_more_room = -1;  // line_count when lines were left unread

// Key codes: a character code, or 256 times the scan code of an extended key (Up 0x4800).
inline constexpr std::int32_t key_escape = 27;
constexpr std::int32_t extended_key_code(console::ScanCode scan) {
  return 256 * static_cast<std::int32_t>(scan);
}

// Store bytes kept free while loading, so that every screen and the closing banner can still
// be composed in full once the file is in. See load_lines.
extern const std::uint16_t screen_room;

// The credit text in the middle line of the closing banner: exactly 62 characters.
extern const char* const banner_credit;

// The 2000 text slots of the file's lines, filled once by load_lines and never changed after.
using LineStore = std::array<console::StringDescriptor, line_slots>;

// Slot k - 1 holds line k of the file; empty slots are empty lines. Never destroyed: the
// string store ends with the process, so the slots are not released one by one at the end.
extern LineStore& line_store;

// Lines stored, 1 to 2000; no_more_room (-1) when all 2000 slots were filled and the file
// still had data. Never 0 once load_lines has run.
extern std::int16_t line_count;

// The line shown on row 2; at least 1.
extern std::int16_t top_line;

// Colours of the window rows and of the status line, chosen once by choose_colours.
extern std::int16_t text_attribute;
extern std::int16_t status_attribute;

// True when the argument carried the "/N" switch: no closing banner.
extern bool no_banner;

// The label pieces and the label shown in the status line.
extern console::StringDescriptor drive_part;
extern console::StringDescriptor name_part;
extern console::StringDescriptor extension_part;
extern console::StringDescriptor file_label;

// Computes drive_part, name_part, extension_part and file_label from the upper-cased argument,
// switch and all: the drive up to its first ":", a backslash and the last 8 characters of the
// name after the last backslash, and the extension from the last dot, cut to 4 characters.
void split_file_name(console::StringDescriptor& argument);

// The 1-based position of the "/N" switch in the upper-cased argument, or 0. The switch is a
// word of its own: at the start or after a blank or tab, and followed by the end, a blank or a
// tab.
std::int16_t find_switch(console::StringDescriptor& argument);

// Takes the switch off the argument: sets no_banner and cuts the argument before the switch
// and the blank or tab that sets it apart, which leaves the file name to open. Other blanks and
// tabs at the end of the name, with or without the switch, are kept: they may belong to it.
void cut_switch(console::StringDescriptor& argument);

// Reads every "/" of the upper-cased argument as "\", the separator the label knows, except
// the slash of a "/N" switch word, so a Linux path labels its file's name.
void read_slashes_as_backslashes(console::StringDescriptor& argument);

// Takes the argument as typed: the label from it upper-cased with its slashes read as
// backslashes, switch and all, then the switch (no_banner). Cuts typed to the file name to
// open, as typed: without the switch and the blank or tab before it.
void take_argument(console::StringDescriptor& typed);

// Opens the file for loading and sets line_count to 1. The name is tried as given first; when
// no such file exists, open_for_input tries it without its trailing blanks and looks it up as
// on DOS, and a name that ends in tabs is tried once more without its trailing blanks and tabs.
// Gives 0, or the code with which the file could not be opened (nothing can be loaded then).
std::int16_t open_lines(console::Operand file_name);

// Loads the lines of the file opened by open_lines, in order, until line last is stored (at
// most 2000) or loading has finished, and sets line_count to the lines stored. Loading finishes
// at the end of the data (the file's end or a Ctrl-Z), at a read that fails (the lines read
// before it stay), when the next line would leave less than screen_room bytes of the store
// free, or with all 2000 slots filled: line_count is then no_more_room if data was left.
void load_lines_through(std::int16_t last);

// Opens the file and fills line_store: open_lines, then load_lines_through all 2000 slots.
// Gives what open_lines gave.
std::int16_t load_lines(console::Operand file_name);

// The top line after a key: the key rules of the window for a file of count lines (a count of
// -1 moves as 2000 would). Keys without a rule leave top unchanged.
std::int16_t next_top_line(std::int16_t top, std::int16_t count, std::int32_t key_code);

// Waits for the next key press (console::next_key) and gives its key code: the first byte plus
// 256 times the second (0 for an ordinary key).
std::int32_t read_key_code();

// Chooses text_attribute and status_attribute by the adapter kind; monochrome also beeps once.
void choose_colours();

// Draws the status line and the 24 rows of the window, each exactly 80 cells.
void draw_screen();

// Writes the three lines of the closing banner to standard output. Gives 0, or the code of
// the first write that failed.
std::int16_t print_banner();

// The whole run of the viewer, from the argument to the closing banner. Returns instead of
// ending the process; a failure that was reported has set the exit status to 1. A file that
// cannot be opened, or whose read fails before the terminal is taken, ends the run there; a
// read that fails later, or a file cut short by the 2000 lines or the string store, is said
// so on standard error at the end.
void run_viewer();

}  // namespace viewer
