// notice: a framed message in colour on the PC text screen, a wait for a key, and the end.
// A program of its own on the console library, built against an install of it:
//   g++ -std=c++20 main.cpp $(pkg-config --cflags --libs pc-text-console) -o notice
// or with CMake through find_package(PcTextConsole) (CMakeLists.txt beside this file).
#include <cstdint>
#include <string>
#include <string_view>

#include "console/input/keyboard.h"
#include "console/program/standard_options.h"
#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"

namespace {

const char* const usage =
    "Usage: notice\n"
    "       notice --help | --version\n"
    "\n"
    "Show a framed message on an 80 x 25 text screen until a key is pressed.\n";
const char* const version = "1.0";

// The box: rows 9-15, columns 21-60, and its shadow one row below and two columns right.
constexpr int top = 9, bottom = 15, left = 21, right = 60;

// Code page 437's double-line frame.
constexpr char corner_top_left = '\xC9', corner_top_right = '\xBB';
constexpr char corner_bottom_left = '\xC8', corner_bottom_right = '\xBC';
constexpr char horizontal = '\xCD', vertical = '\xBA';

struct Colours {
  std::int16_t foreground, background;  // the screen's, for clear_screen
  console::Attribute frame, inside;
  bool shadow;
};
// Yellow on red in white on blue; a monochrome display shows normal and reverse video only.
constexpr Colours in_colour{15, 1, 0x4E, 0x4F, true};
constexpr Colours in_monochrome{7, 0, 0x70, 0x70, false};

std::int16_t i16(int value) {
  return static_cast<std::int16_t>(value);
}

void draw_box(const Colours& colours) {
  const auto width = static_cast<std::size_t>(right - left - 1);
  const std::string edge(width, horizontal);
  console::put_text_at(corner_top_left + edge + corner_top_right, i16(top), i16(left),
                       colours.frame);
  for (int row = top + 1; row < bottom; ++row) {
    console::put_text_at(std::string(1, vertical), i16(row), i16(left), colours.frame);
    console::put_text_at(std::string(width, ' '), i16(row), i16(left + 1), colours.inside);
    console::put_text_at(std::string(1, vertical), i16(row), i16(right), colours.frame);
  }
  console::put_text_at(corner_bottom_left + edge + corner_bottom_right, i16(bottom), i16(left),
                       colours.frame);
}

// Recolours the cells under the shadow to dark grey on black, keeping their characters: the
// attribute byte of a cell follows its character in the screen buffer.
void cast_shadow() {
  auto darken = [](int row, int column) {
    const int offset = (row - 1) * console::row_bytes + (column - 1) * 2;
    console::screen_poke(i16(offset + 1), 0x08);
  };
  for (int row = top + 1; row <= bottom + 1; ++row) {
    darken(row, right + 1);
    darken(row, right + 2);
  }
  for (int column = left + 2; column <= right; ++column) darken(bottom + 1, column);
}

// Writes text centred between the box's sides on the row, over blanks that fill the inside.
void put_centred(int row, std::string_view text, console::Attribute attribute) {
  const int width = right - left - 1;
  std::string line(static_cast<std::size_t>(width), ' ');
  line.replace(static_cast<std::size_t>(width - static_cast<int>(text.size())) / 2, text.size(),
               text);
  console::put_text_at(line, i16(row), i16(left + 1), attribute);
}

// "You pressed:" and the key's bytes in decimal ("You pressed: 0 72" for Up), made in the
// library's string store: each operation gives a temporary, and join releases the temporaries
// it is given.
void show_key(const console::KeyPress& key, console::Attribute attribute) {
  console::StringDescriptor message;  // a string variable: its text lives in the store
  console::assign_string(console::make_string("You pressed:"), message);
  for (int i = 0; i < key.length; ++i) {
    const auto byte = static_cast<std::size_t>(i);
    console::assign_string(console::join(message, console::number_text(key.bytes[byte])), message);
  }
  put_centred(13, console::text_of(message), attribute);
}

void run() {
  console::set_text_mode();
  const Colours& colours =
      console::adapter_kind() == console::AdapterKind::colour ? in_colour : in_monochrome;
  console::set_color(colours.foreground, colours.background);
  console::clear_screen();
  console::hide_cursor();
  draw_box(colours);
  if (colours.shadow) cast_shadow();
  put_centred(11, "Hello from the console library", colours.inside);
  put_centred(13, "Press any key", colours.inside);
  // The screen reaches the terminal as the wait begins; the key ends the wait.
  show_key(console::next_key(), colours.inside);
}

}  // namespace

int main(int argc, char** argv) {
  console::start_program();
  console::set_command_line(argc, argv);
  if (!console::answer_help_or_version("notice", usage, version)) run();
  // The picture stays on the terminal, which gets its own settings back.
  console::end_program();
}
