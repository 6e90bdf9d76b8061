#include "console/tty/terminal_display.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/output/capabilities.h"
#include "console/output/pens.h"
#include "console/output/presenter.h"
#include "console/runtime/environment.h"
#include "console/tty/detection.h"
#include "console/tty/device.h"
#include "console/tty/process_environment.h"
#include "console/tty/signals.h"
#include "console/tty/stdout_text.h"
#include "console/tty/terminfo.h"

namespace console {

constinit TerminalDisplay terminal_display;

namespace {

// What the display knows of the terminal: the presenter that makes its frames, and what the
// terminal can show, detected once per process.
struct TerminalDisplayState {
  std::optional<Presenter> presenter;  // made when the terminal is taken over
  std::string frame;                   // reused output buffer
  // The size changed: the restore bytes are built again after the next frame, which shows the
  // size notice on a terminal too small (its rows decide where the restore leaves the cursor).
  bool restore_after_frame = false;
  // What the terminal can show, detected once per process: TERM does not change while we run.
  // Its size is the terminal's at the last take-over.
  std::optional<TerminalCapabilities> capabilities;
  // What print_line wrote into the picture, line ends included: written again below the size
  // notice at the end when the picture is not shown then.
  std::string stdout_lines;
};
TerminalDisplayState state;

// The capabilities, detected from the terminal database's entry for TERM and the environment
// the first time they are needed.
const TerminalCapabilities& capabilities() {
  if (!state.capabilities) {
    const Environment& environment = process_environment();
    const std::optional<TerminfoEntry> entry = load_terminfo(environment.term, environment);
    state.capabilities = detect_capabilities(entry ? &*entry : nullptr, environment);
  }
  return *state.capabilities;
}

// The capabilities, with the terminal's size as it is now.
const TerminalCapabilities& capabilities_at(const TerminalSize& size) {
  capabilities();
  state.capabilities->rows = size.rows;
  state.capabilities->columns = size.columns;
  return *state.capabilities;
}

// The adapter kind of a terminal that shows these colours: the pens' monochrome is the
// screen's monochrome.
AdapterKind kind_of(const TerminalCapabilities& caps) {
  return colour_kind_of(caps) == ColourKind::monochrome ? AdapterKind::monochrome
                                                        : AdapterKind::colour;
}

// Gives the signal handlers the bytes that put the terminal back as the picture stands now.
void rebuild_restore_bytes() {
  set_signal_restore_bytes(state.presenter->restore_sequence());
}

// The presenter has the terminal's size: the restore bytes are made for it now, and again
// after the next frame.
void size_known() {
  rebuild_restore_bytes();
  state.restore_after_frame = true;
}

// Takes the terminal's size into the presenter, which paints all of it with the next frame.
void read_size() {
  const TerminalSize size = terminal_size();
  state.presenter->resize(size.rows, size.columns);
  size_known();
}

// After a resize or a continue: the picture whole, at the terminal's size.
void show_again() {
  read_size();  // also marks the whole picture for repainting
  terminal_display.present();
}

void restore_at_exit() {
  restore_terminal();
}

// Takes over the terminal: opened, its presenter made for it at its size (a new presenter
// paints all of it with the first frame), raw mode on.
void take_over() {
  open_terminal();
  state.stdout_lines.clear();
  state.presenter.emplace(capabilities_at(terminal_size()));
  size_known();
  set_show_again(show_again);
  static bool exit_hook_registered = false;
  if (!exit_hook_registered) {
    exit_hook_registered = true;
    std::atexit(restore_at_exit);
  }
  start_raw_mode();
  set_model_adapter_kind(kind_of(capabilities()));
}

}  // namespace

void TerminalDisplay::select_text_mode() {
  if (!terminal_in_use()) {
    take_over();
  } else {
    state.presenter->invalidate();
  }
}

void TerminalDisplay::present() {
  if (!terminal_in_use() || terminal_gone()) return;
  state.frame.clear();
  state.presenter->render(screen_buffer(), take_damaged_rows(), cursor(), state.frame);
  const int bells = take_pending_bells();
  if (state.restore_after_frame && !state.frame.empty()) {
    rebuild_restore_bytes();
    state.restore_after_frame = false;
  }
  state.frame.append(static_cast<std::size_t>(bells), '\a');
  write_to_terminal(state.frame);
}

void TerminalDisplay::repaint_whole() {
  if (terminal_in_use()) state.presenter->invalidate();
}

void TerminalDisplay::beep() {
  if (terminal_in_use()) {
    ring_bell();
    present();
    return;
  }
  // No picture on a terminal (before set_text_mode): the bell goes to the terminal itself,
  // never into standard output, which may be a file or a pipe.
  const int fd = ::open("/dev/tty", O_WRONLY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return;
  write_all(fd, "\a", 1);
  ::close(fd);
}

AdapterKind TerminalDisplay::adapter_kind() {
  if (!state.capabilities) {
    // Before set_text_mode: ask the terminal database about the terminal we would use.
    const int fd = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    const bool have_terminal = fd >= 0 || ::isatty(1);
    if (fd >= 0) ::close(fd);
    if (!have_terminal) {
      set_model_adapter_kind(AdapterKind::colour);  // no terminal to ask
      return AdapterKind::colour;
    }
  }
  const AdapterKind kind = kind_of(capabilities());
  set_model_adapter_kind(kind);
  return kind;
}

void TerminalDisplay::print_line(std::string_view text) {
  if (terminal_in_use() && standard_output_is_terminal()) {
    echo_line(text);
    state.stdout_lines += text;
    state.stdout_lines += "\r\n";
    return;
  }
  // A file or a pipe takes the text in the locale's character set, the one typed text comes
  // in: what reads it shows the glyphs of the screen.
  std::string line = text_in_charset(text, typed_character_set(process_environment()));
  line += "\r\n";
  write_standard_output(line);
}

void restore_terminal() {
  if (!terminal_in_use()) return;
  if (!terminal_gone()) {
    terminal_display.present();
    write_to_terminal(state.presenter->restore_sequence());
    if (state.presenter->too_small()) {
      write_to_terminal(state.presenter->plain_text(state.stdout_lines));
    }
  }
  give_back_terminal();
}

void end_by_break() {
  restore_terminal();
  std::fflush(stdout);
  end_by_signal(SIGINT);
}

}  // namespace console
