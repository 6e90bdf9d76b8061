// Key presses: the key queue and the poll that never waits. The decoder that turns terminal
// bytes into key presses is pure, so tests feed it strings and a clock.
#pragma once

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

}  // namespace console
