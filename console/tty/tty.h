// The only code that touches the terminal: the controlling tty in raw mode, presenting the
// screen model on it, the bell, standard output, and putting the terminal back at the end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/screen/screen.h"

namespace console {

// Takes over the terminal (raw mode, signal handling, the whole terminal cleared once, with
// the next frame presented) and resets the screen model: every cell a space in 0x07, the
// cursor at 1,1 and visible. Without a controlling terminal it writes a one-line message to
// standard error and ends the process with status 1. A background job first waits, stopped
// as the system stops any, until it is the terminal's foreground job; one that cannot be
// stopped (SIGTTOU ignored or blocked, or no shell left to continue it) ends in the same way.
void set_text_mode();

// Re-selects the 80 x 25 text screen with the same result as set_text_mode; another width is
// refused with code -1 and nothing changes.
void set_width(std::int16_t columns);

// Sounds the bell once: presents the screen first so the sound follows what is shown.
void beep();

// Writes all bytes to fd, going on after interruptions, partial writes and a descriptor that
// would block. Gives false with errno set when the descriptor refuses.
bool write_all(int fd, const char* data, std::size_t size);

// Writes the text and CR LF to standard output, in the locale's character set (each byte from
// 0x80 as its code page 437 glyph, text_in_charset). When standard output is the terminal that
// shows the screen, the text goes into the screen model as echo_text writes it instead; if
// the terminal is too small for the picture when it is given back, the lines are written
// below the size notice then, so they are seen.
void print_line_stdout(std::string_view text);

// monochrome when the terminal shows fewer than 8 colours, else colour.
AdapterKind adapter_kind();

// Sends what changed in the screen model since the last frame, in one write, then the bells
// counted since the last frame. Does nothing while no terminal is in use.
void present_screen();

// Forgets what the terminal shows, so the next frame paints all of it again: what another
// program wrote over the picture goes. Does nothing while no terminal is in use.
void repaint_whole_terminal();

// True once set_text_mode has taken over a terminal (not in headless use).
bool terminal_active();

// What one wait for terminal input gave.
struct TerminalInput {
  std::size_t count = 0;   // bytes read into the buffer; 0 when none came in time
  bool signalled = false;  // a resize, a continue after a stop or another signal ended the wait
};

// Waits up to timeout_ms for input from the terminal and reads what is there into buffer.
// A signal ends the wait at once. Resizes and continues after a stop are handled here (the
// picture is repainted). Without a terminal in use it gives nothing at once. When the terminal
// has gone away (hang-up, read error), it restores what it can and ends the process.
TerminalInput read_terminal_input(std::uint8_t* buffer, std::size_t size, int timeout_ms);

// What takes the keys typed while output waits for the terminal to take it: the bytes read
// (empty when a wait found none), giving how long the next wait may last at most, in
// milliseconds (-1: no limit), so a sequence's timeout can pass within the wait.
using InputWhileWriting = int (*)(std::string_view bytes);

// Sets what takes the keys typed while output waits (the keyboard sets it). Without one the
// wait reads no input.
void set_input_while_writing(InputWhileWriting take_input);

// Ends the process as the break key would: the terminal is put back (the final frame, its own
// settings), then the process ends by SIGINT with the default action.
[[noreturn]] void end_by_break();

// Ends the process as a hang-up of the terminal ends it: the terminal's own settings put back
// when one is in use (nothing more is written to it), then SIGHUP with the default action.
[[noreturn]] void end_by_hang_up();

// For tests and tools that drive the programs without a terminal: set_text_mode only resets
// the screen model, present_screen does nothing, beep only counts a bell, adapter_kind gives
// the model's kind (set_model_adapter_kind). With stdout_is_screen, print_line_stdout writes
// into the screen model as it would on the terminal; otherwise to standard output, the code
// page 437 bytes as they are, whatever the locale. The choice lasts for the rest of the
// process (start_program keeps it).
void use_headless_display(bool stdout_is_screen);

}  // namespace console
