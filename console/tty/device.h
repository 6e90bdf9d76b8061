// The controlling terminal as a device: taking it over (the foreground, its settings, raw
// mode), reading what it sends, writing to it, and giving it back; and the one loop that
// writes bytes to a descriptor, which the terminal, standard output and the answers to
// --help and --version share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace console {

// Opens the controlling terminal for the process's own use, once its job is the terminal's
// foreground job: a background job first waits, stopped as the system stops any, and one
// that cannot be stopped (SIGTTOU ignored or blocked, or no shell left to continue it) ends.
// Reads the terminal's settings, makes the descriptor non-blocking and gives the signal
// handlers what they restore. Without a controlling terminal, and for a background job that
// cannot wait, it writes a one-line message to standard error and ends the process with status
// 1. Nothing on the terminal changes yet.
void open_terminal();

// Installs the signal handlers and puts the opened terminal in raw mode: from now on it is in
// use until give_back_terminal.
void start_raw_mode();

// True from start_raw_mode until the terminal is given back.
bool terminal_in_use();

// True when standard output is the opened terminal: the same terminal that shows the screen.
bool standard_output_is_terminal();

// The opened terminal's size; 25 x 80 when it does not tell.
struct TerminalSize {
  int rows = 25;
  int columns = 80;
};
TerminalSize terminal_size();

// Writes the bytes to the terminal in use. The descriptor does not block: while the terminal
// takes no more (a slow link, output stopped by Ctrl-S), the keys typed are read and handed to
// the input while writing. When the terminal has gone away (hang-up, write error) it ends the
// process as a hang-up ends it. Nothing once the terminal has gone.
void write_to_terminal(std::string_view bytes);

// True once the terminal has gone away: nothing more is written to it.
bool terminal_gone();

// Gives the terminal its own settings back once what was written has been sent: it is no
// longer in use.
void give_back_terminal();

// What one wait for terminal input gave.
struct TerminalInput {
  std::size_t count = 0;   // bytes read into the buffer; 0 when none came in time
  bool signalled = false;  // a resize, a continue after a stop or another signal ended the wait
};

// Waits up to timeout_ms for input from the terminal and reads what is there into buffer.
// A signal ends the wait at once. After a continue raw mode is set again, and after a resize
// or a continue the picture is shown again (show_again). Without a terminal in use it gives
// nothing at once. When the terminal has gone away (hang-up, read error), it restores what it
// can and ends the process.
TerminalInput read_terminal_input(std::uint8_t* buffer, std::size_t size, int timeout_ms);

// What takes the keys typed while output waits for the terminal to take it: the bytes read
// (empty when a wait found none), giving how long the next wait may last at most, in
// milliseconds (-1: no limit), so a sequence's timeout can pass within the wait.
using InputWhileWriting = int (*)(std::string_view bytes);

// Sets what takes the keys typed while output waits (the keyboard sets it). Without one the
// wait reads no input.
void set_input_while_writing(InputWhileWriting take_input);

// What shows the picture again, whole and at the terminal's size, after a resize or a continue
// (the display sets it as it takes over the terminal).
using ShowAgain = void (*)();
void set_show_again(ShowAgain show_again);

// What a write does when the descriptor would block: true once it may take more, false to give
// up.
using WaitForRoom = bool (*)(int fd);

// Writes the bytes to fd, going on after interruptions and partial writes; when the
// descriptor would block, wait_for_room decides (none: give up). Gives how many were written:
// all, or fewer with errno set to the reason (0 when a write took nothing and gave none;
// EAGAIN when the wait gave up).
std::size_t write_bytes(int fd, std::string_view bytes, WaitForRoom wait_for_room);

// Writes all bytes to fd, going on after interruptions, partial writes and a descriptor that
// would block. Gives false with errno set when the descriptor refuses.
bool write_all(int fd, const char* data, std::size_t size);

// Ends the process as a hang-up of the terminal ends it: the terminal's own settings put back
// when one is in use (nothing more is written to it), then SIGHUP with the default action.
[[noreturn]] void end_by_hang_up();

}  // namespace console
