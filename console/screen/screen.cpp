#include "console/screen/screen.h"

#include <algorithm>
#include <cstring>

#include "console/runtime/runtime.h"

namespace console {
namespace {

constexpr int row_bytes = screen_columns * 2;  // 160
constexpr int cell_count = screen_rows * screen_columns;
constexpr std::uint8_t blank = ' ';
constexpr Attribute default_attribute = 0x07;

ScreenBuffer blank_buffer(Attribute attribute) {
  ScreenBuffer buffer;
  for (std::size_t i = 0; i < buffer.bytes.size(); i += 2) {
    buffer.bytes[i] = blank;
    buffer.bytes[i + 1] = attribute;
  }
  return buffer;
}

struct ScreenState {
  ScreenBuffer buffer = blank_buffer(default_attribute);  // the one screen: what it holds is shown
  // Invariant: row within 1-25 and column within 1-80 at all times, so cursor output always
  // lands inside the buffer.
  Cursor cursor;
  Attribute attribute = default_attribute;  // used by clear_screen and print_text
  int pending_bells = 0;                    // bells not yet taken by the presenter
  AdapterKind adapter = AdapterKind::colour;
};
ScreenState state;

const bool registered = on_start_program(reset_screen);

// Byte offset of the cell under the cursor.
int cursor_offset() {
  return (state.cursor.row - 1) * row_bytes + (state.cursor.column - 1) * 2;
}

// Moves rows 2-25 up to rows 1-24 and fills row 25 with spaces in fill.
void scroll_up(Attribute fill) {
  std::uint8_t* bytes = state.buffer.bytes.data();
  std::memmove(bytes, bytes + row_bytes, static_cast<std::size_t>(screen_bytes - row_bytes));
  for (int i = screen_bytes - row_bytes; i < screen_bytes; i += 2) {
    bytes[i] = blank;
    bytes[i + 1] = fill;
  }
}

// One row down; on row 25 the screen scrolls instead, the new row taking the attribute of
// the cell the cursor stands on before the move.
void line_feed() {
  if (state.cursor.row < screen_rows) {
    ++state.cursor.row;
    return;
  }
  scroll_up(state.buffer.bytes[static_cast<std::size_t>(cursor_offset() + 1)]);
}

// Cursor output of one byte. keep_colours: every shown character keeps its cell's attribute
// (echo_text); otherwise codes of 32 and above take the current attribute.
void output_byte(std::uint8_t code, bool keep_colours) {
  switch (code) {
    case 7:
      ring_bell();
      return;
    case 8:
      if (state.cursor.column > 1) --state.cursor.column;
      return;
    case 10:
      line_feed();
      return;
    case 13:
      state.cursor.column = 1;
      return;
    default:
      break;
  }
  const auto offset = static_cast<std::size_t>(cursor_offset());
  state.buffer.bytes[offset] = code;
  if (!keep_colours && code >= 32) state.buffer.bytes[offset + 1] = state.attribute;
  if (state.cursor.column < screen_columns) {
    ++state.cursor.column;
    return;
  }
  state.cursor.column = 1;
  line_feed();
}

void output_text(std::string_view text, bool keep_colours) {
  for (char c : text) output_byte(static_cast<std::uint8_t>(c), keep_colours);
}

int clip(int value, int low, int high) {
  return std::clamp(value, low, high);
}

}  // namespace

std::uint8_t ScreenBuffer::character(int row, int column) const {
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns) return 0;
  return bytes[static_cast<std::size_t>((row - 1) * row_bytes + (column - 1) * 2)];
}

Attribute ScreenBuffer::attribute(int row, int column) const {
  if (row < 1 || row > screen_rows || column < 1 || column > screen_columns) return 0;
  return bytes[static_cast<std::size_t>((row - 1) * row_bytes + (column - 1) * 2 + 1)];
}

void reset_screen() {
  (void)registered;
  state = ScreenState{};
}

void reset_text_screen() {
  state.buffer = blank_buffer(default_attribute);
  state.cursor = Cursor{};
}

void set_color(std::optional<std::int16_t> foreground, std::optional<std::int16_t> background) {
  int attribute = state.attribute;
  if (foreground) {
    const int f = *foreground & 0xFF;
    attribute = (attribute & 0x70) | (f & 0x0F) | ((f & 0x10) << 3);
  }
  if (background) {
    const int b = *background & 0xFF;
    attribute = (attribute & 0x8F) | ((b & 0x07) << 4);
  }
  state.attribute = static_cast<Attribute>(attribute);
}

Attribute current_attribute() {
  return state.attribute;
}

void clear_screen() {
  state.buffer = blank_buffer(state.attribute);
  state.cursor.row = 1;
  state.cursor.column = 1;
}

void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column,
            std::optional<std::int16_t> visible) {
  if (row) state.cursor.row = clip(*row, 1, screen_rows);
  if (column) state.cursor.column = clip(*column, 1, screen_columns);
  if (visible) state.cursor.visible = *visible == 1;
}

void print_text(std::string_view text, bool end_line) {
  output_text(text, false);
  if (end_line) output_text("\r\n", false);
}

void echo_text(std::string_view text) {
  output_text(text, true);
}

void hide_cursor() {
  state.cursor.visible = false;
}
void show_cursor() {
  state.cursor.visible = true;
}

void put_text_at(std::string_view text, std::int16_t row, std::int16_t column,
                 std::int16_t attribute) {
  // Work in cells (not bytes) in a wide type: row and column may be anything an int16 holds.
  const long first_cell = (static_cast<long>(row) - 1) * screen_columns + (column - 1);
  const long length = static_cast<long>(text.size());
  const long begin = std::max(0L, -first_cell);  // first text index that lands on the screen
  const long end = std::min(length, cell_count - first_cell);
  const auto attribute_byte = static_cast<std::uint8_t>(attribute & 0xFF);
  for (long i = begin; i < end; ++i) {
    const auto offset = static_cast<std::size_t>((first_cell + i) * 2);
    state.buffer.bytes[offset] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]);
    state.buffer.bytes[offset + 1] = attribute_byte;
  }
}

std::int16_t screen_peek(std::int16_t offset) {
  if (offset < 0 || offset >= screen_bytes) return 0;
  return state.buffer.bytes[static_cast<std::size_t>(offset)];
}

void screen_poke(std::int16_t offset, std::int16_t value) {
  if (offset < 0 || offset >= screen_bytes) return;
  state.buffer.bytes[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
}

const ScreenBuffer& screen_buffer() {
  return state.buffer;
}
Cursor cursor() {
  return state.cursor;
}

int take_pending_bells() {
  const int bells = state.pending_bells;
  state.pending_bells = 0;
  return bells;
}

void ring_bell() {
  if (state.pending_bells < 1000000) ++state.pending_bells;
}

AdapterKind model_adapter_kind() {
  return state.adapter;
}
void set_model_adapter_kind(AdapterKind kind) {
  state.adapter = kind;
}

}  // namespace console
