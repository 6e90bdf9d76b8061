// A test program for the terminal: draws known pictures with the console library's public
// operations only, so the end-to-end tests can read them back from a terminal emulator.
//
//   screen_probe glyphs      codes 0-255 on rows 1-4 (64 a row) in 0x07
//   screen_probe attributes  'X' in attributes 0-255 on rows 1-4 (64 a row)
//   screen_probe escapes     escape sequences and control bytes as content, one text a row
//   screen_probe keys        the bytes of each key pressed, on row 2
//   screen_probe wait        a full-screen pattern; h hides the cursor, s shows it, m moves it,
//                            b beeps
//   screen_probe lines       two lines through print_line_stdout at row 3, whose cells are 0x1E
//
// Row 25 names the mode and the adapter kind (not in wait): "probe glyphs colour: Esc ends". Esc
// ends every mode through end_program.
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"

namespace {

constexpr std::uint8_t escape_key = 27;

// The escapes mode's texts: each would change a terminal that acted on it.
constexpr std::string_view escape_texts[] = {
    "\x1b[2J\x1b[31mHELLO\x07\r\n",  // clear, colour, bell, line end
    "\x1b]0;title\x07\x1b[?1049h",   // window title, alternate screen
    "\x1b[?25l\x1b[5;5H\x1b[1;24r\x1b"
    "c",  // hide cursor, move, scroll region, full reset
    "\x1b(0qqq\x0e"
    "abc\x0f",               // line-drawing set, shift out and in
    "\x1b[5n\x1b[c\x1bZ",    // status and attribute queries
    "\x1bP1$r\x1b\\\x1b#8",  // a device control string, screen alignment
    "\x9b"
    "31m\x85\x8d\x90\x9d\x9e\x9f",     // 8-bit control bytes
    "\x08\x08\x09\x0b\x0c\x7f\x1b[K",  // backspace, tab, vertical moves, erase
};

// The wait mode's pattern, also computed by the tests.
char pattern_character(int row, int column) {
  return static_cast<char>('A' + (row * 7 + column) % 26);
}
std::uint8_t pattern_attribute(int row, int column) {
  return static_cast<std::uint8_t>((row % 8) << 4 | (column % 16));
}

std::int16_t i16(int value) {
  return static_cast<std::int16_t>(value);
}

void label(std::string_view mode) {
  const bool monochrome = console::adapter_kind() == console::AdapterKind::monochrome;
  std::string text = "probe ";
  text.append(mode).append(monochrome ? " monochrome" : " colour").append(": Esc ends");
  console::put_text_at(text, 25, 1, 0x07);
}

// Polls until a key arrives; poll_key itself never waits.
console::KeyPress next_key() {
  for (;;) {
    const console::KeyPress key = console::poll_key();
    if (!key.empty()) return key;
  }
}

bool is_escape(const console::KeyPress& key) {
  return key.length == 1 && key.bytes[0] == escape_key;
}

void wait_for_escape() {
  while (!is_escape(next_key())) {
  }
}

void draw_table(char fixed_character, bool vary_character) {
  for (int code = 0; code < 256; ++code) {
    const char character = vary_character ? static_cast<char>(code) : fixed_character;
    const int attribute = vary_character ? 0x07 : code;
    console::put_text_at(std::string_view(&character, 1), i16(1 + code / 64), i16(1 + code % 64),
                         i16(attribute));
  }
}

void run_keys() {
  console::put_text_at("keys: Esc ends", 1, 1, 0x07);
  label("keys");
  for (int count = 1;; ++count) {
    const console::KeyPress key = next_key();
    if (is_escape(key)) return;
    std::string text = std::to_string(count) + ":";
    for (std::uint8_t i = 0; i < key.length; ++i) {
      text += ' ';
      text += std::to_string(key.bytes[i]);
    }
    text.resize(80, ' ');
    console::put_text_at(text, 2, 1, 0x07);
  }
}

void run_wait() {
  for (int row = 1; row <= console::screen_rows; ++row) {
    std::string text;
    for (int column = 1; column <= console::screen_columns; ++column) {
      text += pattern_character(row, column);
    }
    console::put_text_at(text, i16(row), 1, 0x07);
    for (int column = 1; column <= console::screen_columns; ++column) {
      console::screen_poke(i16((row - 1) * 160 + (column - 1) * 2 + 1),
                           pattern_attribute(row, column));
    }
  }
  console::locate(12, 40, 1);
  for (;;) {
    const console::KeyPress key = next_key();
    if (is_escape(key)) return;
    if (key.length != 1) continue;
    if (key.bytes[0] == 'h') console::hide_cursor();
    if (key.bytes[0] == 's') console::show_cursor();
    if (key.bytes[0] == 'm') console::locate(20, 10);
    if (key.bytes[0] == 'b') console::beep();
  }
}

}  // namespace

int main(int argc, char** argv) {
  console::start_program();
  const std::string_view mode = argc > 1 ? argv[1] : "";
  if (mode != "glyphs" && mode != "attributes" && mode != "escapes" && mode != "keys" &&
      mode != "wait" && mode != "lines") {
    std::fprintf(stderr, "usage: screen_probe glyphs|attributes|escapes|keys|wait|lines\n");
    return 2;
  }
  console::set_text_mode();
  if (mode == "glyphs") {
    draw_table(0, true);
  } else if (mode == "attributes") {
    draw_table('X', false);
  } else if (mode == "escapes") {
    int row = 1;
    for (std::string_view text : escape_texts) console::put_text_at(text, i16(row++), 1, 0x07);
  } else if (mode == "lines") {
    console::put_text_at(std::string(80, ' '), 3, 1, 0x1E);
    console::locate(3, 1);
    console::print_line_stdout("hello");
    console::print_line_stdout("world");
  }
  if (mode == "keys") {
    run_keys();
  } else if (mode == "wait") {
    run_wait();
  } else {
    label(mode);
    wait_for_escape();
  }
  console::end_program();
}
