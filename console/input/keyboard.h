// Key presses: the key queue and the poll that never waits. The decoder that turns terminal
// bytes into key presses is pure, so tests feed it strings and a clock.
#pragma once

#include <functional>
#include <vector>

#include "console/input/key_press.h"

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

// Gives the next key press: takes the oldest waiting one, or waits for the next one (poll_key
// until one comes). It drops no key typed ahead (discard_waiting_keys does). While no terminal
// (no key source) is in use, as with a ModelDisplay or before set_text_mode, the key script, if
// any, is asked for the keys pressed once the wait has begun. When no key can come any more
// (the terminal has gone away, or none is in use and neither the queue nor the script holds a
// key) the process ends as a hang-up ends it (end_by_hang_up).
KeyPress next_key();

// What the user presses when a wait for a key begins with no key waiting and no key source in
// use: the keys in order, the first of which answers the wait while the rest stay queued.
// None: no key will come. (A key source gives bytes as a terminal does; a script gives keys.)
using KeyScript = std::function<std::vector<KeyPress>()>;

// Lets script press the keys of the waits while no terminal is in use (tests, and tools that
// drive a program without one). An empty script removes it; so does start_program.
void use_key_script(KeyScript script);

}  // namespace console
