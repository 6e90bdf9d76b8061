// The signals a run on the terminal handles, and the restore their handlers write. A signal
// whose default action ends the process puts the terminal back first and then ends it by the
// same signal; a stop (Ctrl-Z, SIGTSTP) puts the terminal back before the process stops, and a
// continue and a resize are told through a self-pipe, which the terminal's reads wait on.
// The handlers do only what is async-signal-safe: write() and tcsetattr().
#pragma once

#include <termios.h>

#include <string_view>

namespace console {

// Gives the handlers the terminal they put back and its own settings, and makes the self-pipe
// they write to (signal_wake_descriptor). Called as the terminal is taken over, before any
// handler is installed.
void prepare_signal_restore(int tty, const termios& saved);

// Sets the bytes a handler writes to the terminal before its settings (at most 256 are kept).
// Safe while the handlers are installed: the buffer not in use is filled, then made current.
void set_signal_restore_bytes(std::string_view bytes);

// While armed (raw mode is on), a handler puts the terminal back once, and disarms; disarmed,
// it leaves the terminal alone.
void arm_signal_restore();
void disarm_signal_restore();

// Installs the handlers of the signals that end the process (a signal the parent chose to
// ignore stays ignored, but for those of a fault), of SIGTSTP, SIGCONT and SIGWINCH.
void install_signal_handlers();

// The read end of the self-pipe: readable once a handler has told a resize or a continue.
// -1 when there is none.
int signal_wake_descriptor();

// What the handlers told since the last call, read from the self-pipe.
struct SignalsTold {
  bool resized = false;    // SIGWINCH: the terminal has another size
  bool continued = false;  // SIGCONT, or the return from a stop the handler took
};
SignalsTold take_signals_told();

// Ends the process by the signal with its default action: the handler is taken away and the
// signal unblocked and raised; should it not end the process, it exits with 128 + the signal.
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace console
