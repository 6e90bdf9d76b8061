// Where the keyboard reads key bytes and tells the time: a seam for tests, which give input on
// a clock of their own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "console/tty/device.h"

namespace console {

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

}  // namespace console
