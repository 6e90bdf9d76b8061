// Key presses: the key queue and the poll that never waits. The decoder that turns terminal
// bytes into key presses is pure, so tests feed it strings and a clock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "console/input/key_press.h"
#include "console/tty/tty.h"

namespace console {

// Takes the oldest waiting key press, or gives the empty press at once when none waits.
// Before it reports that none waits, the screen is presented on the terminal and input is
// read: to spare the processor it pauses in poll(), and a key or a signal (a resize, a
// continue) ends the pause at once; it never waits for a key. The pause is 100 ms after any
// key or signal and doubles with each pause that passes in quiet, up to 1 s, so a program left
// waiting wakes at most once a second. A key whose bytes have begun to come (an Esc, which may
// start a sequence) is finished first, waiting at most the Esc timeout, so a lone Esc typed
// ahead is a waiting key like any other.
// Without a terminal it gives the queue's oldest press or the empty press at once.
KeyPress poll_key();

// Drops every key press already waiting: those queued and those whose bytes have arrived
// when the screen has been presented, without the idle pause (a key begun is finished, waiting
// at most the Esc timeout). A key pressed after that waits for the next poll_key.
void discard_waiting_keys();

// Appends a key press to the queue, as if it had been typed (tests, scripted input).
void queue_key(KeyPress key);

// Where poll_key and discard_waiting_keys read key bytes and tell the time: the terminal and
// the steady clock, unless a test gives a source on a clock of its own, so that the idle
// pause and the Esc timeout can be followed without waiting.
class KeySource {
 public:
  virtual ~KeySource() = default;
  // True while there is input to wait for (a terminal in use).
  virtual bool active() = 0;
  // Waits up to timeout_ms for input and reads what is there, as read_terminal_input does.
  virtual TerminalInput read(std::uint8_t* buffer, std::size_t size, int timeout_ms) = 0;
  // Milliseconds on a clock that never goes back.
  virtual std::int64_t now_ms() = 0;
};

// Takes key bytes and the time from source until start_program, which goes back to the
// terminal. The source must outlive that use.
void use_key_source(KeySource& source);

// Takes the oldest waiting key press, or waits for the next one (poll_key until one comes).
// While no terminal (no key source) is in use, as headless or before set_text_mode, the key
// script, if any, is asked for the keys pressed once the wait has begun. When no key can come
// any more (the terminal has gone away, or none is in use and neither the queue nor the script
// holds a key) the process ends as a hang-up ends it (end_by_hang_up).
KeyPress wait_key();

// What the user presses when a wait for a key begins with no key waiting and no key source in
// use: the keys in order, the first of which answers the wait while the rest stay queued.
// None: no key will come. (A key source gives bytes as a terminal does; a script gives keys.)
using KeyScript = std::function<std::vector<KeyPress>()>;

// Lets script press the keys of the waits while no terminal is in use (tests, and tools that
// drive a program without one). An empty script removes it; so does start_program.
void use_key_script(KeyScript script);

}  // namespace console
