#include "boxdemo/demo.h"

#include "boxdemo/box.h"
#include "console/entry/line_entry.h"
#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"

namespace boxdemo {
namespace {

constexpr std::uint8_t key_escape = 27;
constexpr std::int16_t pattern_count = 21;

constexpr std::string_view warning_first = "Oops.... Can't run this with a monochrome monitor";
constexpr std::string_view warning_second =
    "Because all I can test is COLOR. Sorry... Press <Esc> to END";
constexpr std::string_view entry_title =
    " Enter box Size and color with commas between the numbers ";
constexpr std::string_view entry_names = "   top%, Bottom%, Wide%, boxcolr%, fgd%, bkgd%   ";
constexpr std::string_view entry_field = "                  ";  // 18 spaces
constexpr std::string_view question = " PRESS 'Y' to try another BACKGROUND and box dimensions...";
constexpr std::string_view farewell = "Hope you liked this little demo...";
constexpr std::string_view credit = "Boxes and shadows on a PC text screen";

struct DemoState {
  std::int16_t pattern = 1;  // background of the current cycle, 1-21
  // The six box numbers, as typed; passed to the box unchecked.
  std::int16_t top = 0, bottom = 0, wide = 0, boxcolr = 0, fgd = 0, bkgd = 0;
};
DemoState state;

[[maybe_unused]] const bool registered = console::on_start_program([] { state = DemoState{}; });

bool is_escape(const console::KeyPress& key) {
  return key.length == 1 && key.bytes[0] == key_escape;
}

bool is_yes(const console::KeyPress& key) {
  if (key.length != 1) return false;
  std::uint8_t code = key.bytes[0];
  if (code >= 'a' && code <= 'z') code = static_cast<std::uint8_t>(code - 'a' + 'A');
  return code == 'Y';
}

// The monochrome warning; false when the user ends the program there.
bool warn_monochrome() {
  console::set_color(0, 7);
  console::clear_screen();
  print_centered(10, warning_first);
  print_centered(12, warning_second);
  console::show_cursor();
  print_centered(14, " ");
  if (is_escape(wait_key())) {
    console::hide_cursor();
    return false;
  }
  return true;
}

// One cycle up to the box: pattern, entry lines, the six numbers, the box.
void draw_cycle() {
  console::set_color(15, 1);
  console::clear_screen();
  paint_pattern(state.pattern);

  console::set_color(11, 0);
  print_centered(1, entry_title);
  console::set_color(15, 4);
  print_centered(2, entry_names);
  console::set_color(7, 0);
  print_centered(3, entry_field);
  console::locate(3, center_column(entry_field));
  console::show_cursor();

  console::input_numbers(
      "", true, false,
      {&state.top, &state.bottom, &state.wide, &state.boxcolr, &state.fgd, &state.bkgd});
  console::hide_cursor();
  draw_shadow_box(state.top, state.bottom, state.wide, state.boxcolr, state.fgd, state.bkgd);
}

// The question after a box; true when the user asks for another one.
bool ask_again() {
  console::set_color(15, 0);
  print_centered(12, question);
  console::show_cursor();
  print_centered(14, "  ");
  console::locate(14, 40);
  return is_yes(wait_key());
}

}  // namespace

std::int16_t center_column(std::string_view text) {
  return static_cast<std::int16_t>(41 - static_cast<long>(text.size()) / 2);
}

void print_centered(std::int16_t row, std::string_view text) {
  console::locate(row, center_column(text));
  console::print_text(text);
}

console::KeyPress wait_key() {
  // Only the keys already there once the screen is shown are dropped, with no pause for more:
  // a key pressed after that, a held key's next repeat included, is the answer.
  console::discard_waiting_keys();
  return console::next_key();
}

bool wait_key_or_quit() {
  return is_escape(wait_key());
}

void paint_pattern(std::int16_t pattern) {
  for (std::int16_t row = 1; row <= 24; ++row) {
    const int code = pattern == 1 ? 96 + row : pattern == 2 ? 64 + row : 173 + pattern;
    console::StringDescriptor& line = console::repeat_byte(80, static_cast<std::uint8_t>(code));
    console::print_text(console::text_of(line));
    console::release_string(line);
  }
}

void run_demo() {
  console::set_text_mode();
  console::set_width(80);
  console::set_color(15, 1);
  console::clear_screen();
  if (console::adapter_kind() == console::AdapterKind::monochrome && !warn_monochrome()) return;

  state.pattern = 1;
  for (;;) {
    draw_cycle();
    if (wait_key_or_quit()) return;
    if (!ask_again()) break;
    state.pattern = static_cast<std::int16_t>(state.pattern % pattern_count + 1);
  }

  console::hide_cursor();
  draw_shadow_box(14, 22, 44, 4, 15, 2);
  console::set_color(14, 4);
  print_centered(16, farewell);
  console::set_color(15, 4);
  print_centered(18, credit);
  console::beep();
  if (wait_key_or_quit()) return;
  console::set_color(7, 0);
}

}  // namespace boxdemo
