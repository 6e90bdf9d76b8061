// The text screen on a display: what shows the screen model (the terminal, unless a test or a
// tool installs a display of its own) and the operations a program calls on it: selecting the
// text mode, presenting the screen, the bell, standard output and the adapter kind.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/screen/screen.h"

namespace console {

// What shows the screen model. The terminal's display is in use unless use_display installs
// another; each operation below hands its work to the display in use.
class Display {
 public:
  virtual ~Display() = default;
  // set_text_mode's part beyond resetting the screen model: takes over what shows the screen,
  // or, once taken, makes the next frame paint all of it.
  virtual void select_text_mode() = 0;
  // present_screen's work.
  virtual void present() = 0;
  // repaint_whole_terminal's work.
  virtual void repaint_whole() = 0;
  // beep's work.
  virtual void beep() = 0;
  // adapter_kind's answer.
  virtual AdapterKind adapter_kind() = 0;
  // print_line_stdout's work.
  virtual void print_line(std::string_view text) = 0;
};

// A display without a terminal, for tests and tools that drive a program without one: the
// screen model is all there is. select_text_mode, present and repaint_whole do nothing, beep
// only counts a bell, adapter_kind gives the model's kind (set_model_adapter_kind). With
// stdout_is_screen, print_line writes into the screen model as it would on the terminal;
// otherwise to standard output, the code page 437 bytes as they are, whatever the locale.
class ModelDisplay final : public Display {
 public:
  explicit constexpr ModelDisplay(bool stdout_is_screen) : stdout_is_screen_(stdout_is_screen) {}
  void select_text_mode() override;
  void present() override;
  void repaint_whole() override;
  void beep() override;
  AdapterKind adapter_kind() override;
  void print_line(std::string_view text) override;

 private:
  bool stdout_is_screen_;
};

// Makes shown_by the display of the screen model for the rest of the process: start_program
// keeps it, so a test that restarts the library never takes over the terminal it runs in. The
// display must outlive that use.
void use_display(Display& shown_by);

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

// True once set_text_mode has taken over a terminal (never with a ModelDisplay).
bool terminal_active();

}  // namespace console
