#include "console/tty/display.h"

#include <string>

#include "console/runtime/runtime.h"
#include "console/tty/device.h"
#include "console/tty/stdout_text.h"
#include "console/tty/terminal_display.h"

namespace console {
namespace {

// The display in use: the terminal's unless use_display chose another. Kept across
// start_program.
constinit Display* display = &terminal_display;

}  // namespace

void ModelDisplay::select_text_mode() {}

void ModelDisplay::present() {}

void ModelDisplay::repaint_whole() {}

void ModelDisplay::beep() {
  ring_bell();
}

AdapterKind ModelDisplay::adapter_kind() {
  return model_adapter_kind();
}

void ModelDisplay::print_line(std::string_view text) {
  if (stdout_is_screen_) {
    echo_line(text);
    return;
  }
  std::string line(text);
  line += "\r\n";
  write_standard_output(line);
}

void use_display(Display& shown_by) {
  display = &shown_by;
}

void set_text_mode() {
  clear_error();
  display->select_text_mode();
  // The cleared terminal is shown with the first frame (at the next wait for a key, bell or
  // the end), so a program's start is one write.
  reset_text_screen();
}

void set_width(std::int16_t columns) {
  clear_error();
  if (columns != screen_columns) {
    raise_error(error_display);
    return;
  }
  set_text_mode();
}

void beep() {
  display->beep();
}

void print_line_stdout(std::string_view text) {
  display->print_line(text);
}

AdapterKind adapter_kind() {
  return display->adapter_kind();
}

void present_screen() {
  display->present();
}

void repaint_whole_terminal() {
  display->repaint_whole();
}

bool terminal_active() {
  return terminal_in_use();
}

}  // namespace console
