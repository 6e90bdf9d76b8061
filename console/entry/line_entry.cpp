#include "console/entry/line_entry.h"

#include <cstring>

#include "console/input/keyboard.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"
#include "console/tty/terminal_display.h"

namespace console {
namespace {

// Room taken from the store for the line while it is typed.
constexpr std::int32_t line_room = 257;

constexpr std::uint8_t key_break = 3;
constexpr std::uint8_t key_tab = 9;
constexpr std::uint8_t key_backspace = 8;
constexpr std::uint8_t key_enter = 13;

// Blanks the cell before the cursor, keeping its colours, and leaves the cursor on it. The cell
// before column 1 is column 80 of the row above; above row 1 there is nothing left to blank
// (the line has scrolled off the screen), so only the line loses its character.
void erase_previous_cell() {
  const Cursor at = cursor();
  auto row = static_cast<std::int16_t>(at.row);
  auto column = static_cast<std::int16_t>(at.column - 1);
  if (column < 1) {
    if (row == 1) return;
    --row;
    column = screen_columns;
  }
  // Echoing the space moves the cursor one cell on; it never reaches past row 25, column 80,
  // because the cell before the cursor is never the last one, so nothing scrolls.
  locate(row, column);
  echo_text(" ");
  locate(row, column);
}

// Reads one line into the bytes of `line` (room for `capacity` characters) and gives its length.
std::uint16_t read_line_from_keyboard(StringDescriptor& line, std::uint16_t capacity) {
  std::uint16_t length = 0;
  // A burst of refused keys (a paste or a held key at the full line) rings the bell once: it
  // ends when a key is taken or when no key waits.
  bool bell_rung = false;
  for (;;) {
    KeyPress key = poll_key();
    if (key.empty()) {
      bell_rung = false;  // no key waits: a burst has ended
      key = next_key();
    }
    if (key.length != 1) continue;  // extended keys have no meaning here
    const std::uint8_t code = key.bytes[0];
    if (code == key_enter) break;
    if (code == key_break) end_by_break();
    if (code == key_backspace) {
      if (length > 0) {
        --length;
        erase_previous_cell();
        bell_rung = false;
      }
      continue;
    }
    if (code < 32 && code != key_tab) continue;
    if (length >= capacity) {
      if (!bell_rung) beep();
      bell_rung = true;
      continue;
    }
    bell_rung = false;
    text_bytes(line)[length++] = static_cast<char>(code);
    const char shown = static_cast<char>(code);
    echo_text(std::string_view(&shown, 1));
  }
  echo_text("\r");
  return length;
}

// Index of the first byte at or after `from` that is `wanted`, or text.size().
std::size_t find_from(std::string_view text, std::size_t from, char wanted) {
  const std::size_t found = text.find(wanted, from);
  return found == std::string_view::npos ? text.size() : found;
}

}  // namespace

StringDescriptor& next_input_field(const StringDescriptor& line, std::uint16_t& unconsumed) {
  const std::string_view text = text_of(line);
  if (unconsumed > text.size()) unconsumed = static_cast<std::uint16_t>(text.size());
  std::size_t at = text.size() - unconsumed;
  std::size_t field_start = at;
  std::size_t field_end = at;
  std::size_t next = text.size();  // where the next field's characters begin

  while (at < text.size() && text[at] == ' ') ++at;
  if (at < text.size()) {
    if (text[at] == '"') {
      if (at + 1 < text.size()) {
        field_start = at + 1;
        field_end = find_from(text, field_start, '"');
        if (field_end < text.size()) {
          const std::size_t comma = find_from(text, field_end + 1, ',');
          next = comma < text.size() ? comma + 1 : text.size();
        }
      }
    } else {
      field_start = at;
      field_end = at;
      while (field_end < text.size() && text[field_end] != ',' && text[field_end] != ' ') {
        ++field_end;
      }
      const std::size_t comma = find_from(text, field_end, ',');
      next = comma < text.size() ? comma + 1 : text.size();
    }
  }
  unconsumed = static_cast<std::uint16_t>(text.size() - next);

  const auto field_length = static_cast<std::int32_t>(field_end - field_start);
  StringDescriptor& field = new_temporary(field_length);
  // Taking the room may have compacted the store and moved the line: read it again.
  if (field.length > 0) {
    std::memcpy(text_bytes(field), text_of(line).data() + field_start, field.length);
  }
  return field;
}

std::int16_t field_to_integer(std::string_view field) {
  std::size_t at = 0;
  while (at < field.size() && field[at] == ' ') ++at;
  std::uint32_t value = 0;

  if (at < field.size() && field[at] == '&') {
    // The character after "&" (normally H) is skipped unseen; every later one counts as a digit.
    for (at += 2; at < field.size(); ++at) {
      const auto code = static_cast<std::uint8_t>(field[at]);
      const auto offset = static_cast<std::uint8_t>(code - 48);
      const int digit = offset <= 9 ? offset : (offset & 31) - 7;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
  } else {
    bool negative = false;
    if (at < field.size() && (field[at] == '-' || field[at] == '+')) {
      negative = field[at] == '-';
      ++at;
    }
    for (; at < field.size() && field[at] >= '0' && field[at] <= '9'; ++at) {
      value = value * 10 + static_cast<std::uint32_t>(field[at] - '0');
    }
    if (negative) value = 0u - value;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFFu));
}

void input_numbers(std::string_view prompt, bool suppress_question_mark, bool stay_on_line,
                   std::initializer_list<std::int16_t*> targets) {
  print_text(prompt);
  if (!suppress_question_mark) print_text("?");

  StringDescriptor& typed = new_temporary(line_room);
  const std::uint16_t capacity = typed.length < max_entry_length ? typed.length : max_entry_length;
  const std::uint16_t length = read_line_from_keyboard(typed, capacity);
  shorten_string(typed, length);

  if (!stay_on_line) print_text("", true);

  // The line moves out of the ring into a descriptor of its own (its text is handed over, not
  // copied), so however many fields are taken, no later temporary can reuse its slot.
  StringDescriptor line;
  assign_string(typed, line);
  std::uint16_t unconsumed = line.length;
  for (std::int16_t* target : targets) {
    StringDescriptor& field = next_input_field(line, unconsumed);
    if (target != nullptr) *target = field_to_integer(text_of(field));
    release_string(field);
  }
  release_string(line);
}

}  // namespace console
