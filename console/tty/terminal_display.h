// The display on the terminal, the one in use unless a test installs another: it takes the
// terminal over, presents each frame on it, knows what the terminal can show, and puts the
// terminal back at the end.
#pragma once

#include <string_view>

#include "console/screen/screen.h"
#include "console/tty/display.h"

namespace console {

class TerminalDisplay final : public Display {
 public:
  // Takes over the terminal the first time; after that, makes the next frame paint all of it.
  void select_text_mode() override;
  // Renders what changed since the last frame (the presenter) and writes it, with the bells
  // rung since, in one write. Nothing while no terminal is in use or once it has gone.
  void present() override;
  void repaint_whole() override;
  // On the terminal in use: the bell after what is shown. Before set_text_mode it goes to the
  // terminal itself, never into standard output, which may be a file or a pipe.
  void beep() override;
  // By the terminal's colours (fewer than 8: monochrome), asked of the terminal database before
  // set_text_mode too; colour when there is no terminal to ask. The screen model keeps it.
  AdapterKind adapter_kind() override;
  // Into the screen model when standard output is the terminal in use (and kept, to be written
  // below the size notice should the terminal be too small at the end); else to standard
  // output in the locale's character set.
  void print_line(std::string_view text) override;
};

// The terminal's display.
extern TerminalDisplay terminal_display;

// Puts the terminal back when one is in use: the final frame and the restore sequence, then
// the terminal's own settings. Also registered with std::atexit as the terminal is taken.
void restore_terminal();

// Ends the process as the break key would: the terminal is put back (the final frame, its own
// settings), then the process ends by SIGINT with the default action.
[[noreturn]] void end_by_break();

}  // namespace console
