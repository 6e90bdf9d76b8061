// What every run goes through: start, end, and the recording of failures.
#pragma once

#include <cstdint>
#include <string>

namespace console {

// Failure codes recorded by raise_error. Operating-system reasons that have no name here are
// recorded as the system gave them.
enum ErrorCode : std::int16_t {
  error_none = 0,
  error_display = -1,  // a screen mode or width the display cannot take
  error_file_not_found = 2,
  error_path_not_found = 3,
  error_too_many_open_files = 4,
  error_access_denied = 5,
  error_bad_file_number = 6,  // number outside 1-15, or not open
  error_out_of_string_space = 14,
  error_file_already_open = 55,
  error_disk_full = 61,       // standard output took fewer bytes than written
  error_input_past_end = 62,  // a line read met the end of the data
};

// Names a failure code in a few words ("file not found"); unknown codes give "error N".
const char* error_name(std::int16_t code);

// The system's reason for the errno code, begun in lower case as a message shows it after a
// colon ("no such file or directory").
std::string system_reason(int code);

// Resets all library state: empty string store, no error, colour 0x07, all file numbers free,
// empty key queue. Each module's state is reset by the hook it registered. First, a standard
// descriptor (0, 1, 2) that is closed gets /dev/null opened for reading, so no file opened
// later becomes one of them, and a write to a closed standard output or error still fails
// (EBADF).
void start_program();

// Registers a function that start_program calls to reset one module's state. Modules register
// from a static initializer in their own .cpp, so only linked modules take part. At most 16.
bool on_start_program(void (*reset)());

// Ends the process with the exit status (0 unless set_exit_status changed it). Functions
// registered with std::atexit run first; the terminal layer restores the terminal there.
[[noreturn]] void end_program();

// Sets the status end_program ends with. Only the viewer's reported failures use it.
void set_exit_status(std::uint8_t status);
std::uint8_t exit_status();

// Records a failure code; a code already recorded is kept until clear_error.
void raise_error(std::int16_t code);

// The first code recorded since the last clear_error, or 0.
std::int16_t last_error();

// Sets last_error to 0; called by the operations that begin afresh.
void clear_error();

}  // namespace console
