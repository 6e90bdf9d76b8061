#include "console/screen/screen.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "console/runtime/runtime.h"

namespace console {
namespace {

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
  RowSet damaged = RowSet::all();  // rows with a byte changed since the presenter last looked
};
ScreenState state;

const bool registered = on_start_program(reset_screen);

// Byte offset of the cell under the cursor.
int cursor_offset() {
  return (state.cursor.row - 1) * row_bytes + (state.cursor.column - 1) * 2;
}

std::uint8_t* row_of(int row) {
  return state.buffer.bytes.data() + static_cast<std::ptrdiff_t>((row - 1) * row_bytes);
}

// Stores a row of 160 bytes, marking the row when that changes it.
void store_row(int row, const std::uint8_t* bytes) {
  std::uint8_t* target = row_of(row);
  if (std::memcmp(target, bytes, row_bytes) == 0) return;
  std::memcpy(target, bytes, row_bytes);
  state.damaged.add(row);
}

// Every cell a space in the attribute.
void fill_screen(Attribute attribute) {
  std::array<std::uint8_t, row_bytes> blank_row;
  for (std::size_t i = 0; i < blank_row.size(); i += 2) {
    blank_row[i] = blank;
    blank_row[i + 1] = attribute;
  }
  for (int row = 1; row <= screen_rows; ++row) store_row(row, blank_row.data());
}

// Stores the codes in consecutive cells of one row from `column` as cursor output does: with
// keep_colours, or for a code below 32, the cell keeps the attribute it has, else it takes
// `attribute`. Marks the row when a byte changes.
void store_output(int row, int column, std::string_view codes, Attribute attribute,
                  bool keep_colours) {
  std::uint8_t* cell = row_of(row) + (column - 1) * 2;
  bool changed = false;
  for (const char c : codes) {
    const auto code = static_cast<std::uint8_t>(c);
    const bool keep = keep_colours || code < 32;
    const std::uint8_t colour = keep ? cell[1] : attribute;
    changed = changed || cell[0] != code || cell[1] != colour;
    cell[0] = code;
    cell[1] = colour;
    cell += 2;
  }
  if (changed) state.damaged.add(row);
}

// Stores the codes in consecutive cells of one row from `column`, all with one attribute, as
// one comparison and one copy: the viewer writes 25 such runs (a row each) for every key, and
// this saves the work of storing and comparing them byte by byte or cell by cell (make bench
// counts the instructions per key). Marks the row when a byte changes.
void store_text(int row, int column, std::string_view codes, Attribute attribute) {
  // The cells as 16-bit words, code in the low byte: so they lie in memory as in the buffer.
  static_assert(std::endian::native == std::endian::little);
  std::array<std::uint16_t, screen_columns> cells;
  const auto high = static_cast<std::uint16_t>(attribute << 8);
  for (std::size_t i = 0; i < codes.size(); ++i) {
    cells[i] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(codes[i]) | high);
  }
  const std::size_t size = codes.size() * 2;
  std::uint8_t* target = row_of(row) + (column - 1) * 2;
  if (std::memcmp(target, cells.data(), size) == 0) return;
  std::memcpy(target, cells.data(), size);
  state.damaged.add(row);
}

// Moves rows 2-25 up to rows 1-24 and fills row 25 with spaces in fill.
void scroll_up(Attribute fill) {
  std::uint8_t* bytes = state.buffer.bytes.data();
  std::memmove(bytes, bytes + row_bytes, static_cast<std::size_t>(screen_bytes - row_bytes));
  for (int i = screen_bytes - row_bytes; i < screen_bytes; i += 2) {
    bytes[i] = blank;
    bytes[i + 1] = fill;
  }
  state.damaged = RowSet::all();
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

bool is_control(std::uint8_t code) {
  return code == 7 || code == 8 || code == 10 || code == 13;
}

// Acts on one of the four codes that move the cursor or ring.
void control(std::uint8_t code) {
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
    default:  // 13
      state.cursor.column = 1;
      return;
  }
}

// Cursor output. keep_colours: every shown character keeps its cell's attribute (echo_text);
// otherwise codes of 32 and above take the current attribute. The characters between two
// controls are stored as runs, each up to the end of the cursor's row.
void output_text(std::string_view text, bool keep_colours) {
  while (!text.empty()) {
    const auto code = static_cast<std::uint8_t>(text.front());
    if (is_control(code)) {
      control(code);
      text.remove_prefix(1);
      continue;
    }
    const auto room = static_cast<std::size_t>(screen_columns - state.cursor.column + 1);
    std::size_t length = 1;
    while (length < text.size() && length < room &&
           !is_control(static_cast<std::uint8_t>(text[length]))) {
      ++length;
    }
    store_output(state.cursor.row, state.cursor.column, text.substr(0, length), state.attribute,
                 keep_colours);
    text.remove_prefix(length);
    if (length < room) {
      state.cursor.column += static_cast<int>(length);
    } else {
      state.cursor.column = 1;
      line_feed();
    }
  }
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
  fill_screen(default_attribute);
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
  fill_screen(state.attribute);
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
  long cell = (static_cast<long>(row) - 1) * screen_columns + (column - 1);
  const long skipped = std::max(0L, -cell);  // text before the first cell is clipped
  if (skipped >= static_cast<long>(text.size())) return;
  text.remove_prefix(static_cast<std::size_t>(skipped));
  cell += skipped;
  const auto attribute_byte = static_cast<Attribute>(attribute & 0xFF);
  // A run a row, each up to the row's end; past the last cell the text is clipped.
  while (!text.empty() && cell < cell_count) {
    const int run_row = static_cast<int>(cell / screen_columns) + 1;
    const int run_column = static_cast<int>(cell % screen_columns) + 1;
    const std::size_t length =
        std::min(text.size(), static_cast<std::size_t>(screen_columns - run_column + 1));
    store_text(run_row, run_column, text.substr(0, length), attribute_byte);
    text.remove_prefix(length);
    cell += static_cast<long>(length);
  }
}

std::int16_t screen_peek(std::int16_t offset) {
  if (offset < 0 || offset >= screen_bytes) return 0;
  return state.buffer.bytes[static_cast<std::size_t>(offset)];
}

void screen_poke(std::int16_t offset, std::int16_t value) {
  if (offset < 0 || offset >= screen_bytes) return;
  std::uint8_t& byte = state.buffer.bytes[static_cast<std::size_t>(offset)];
  const auto stored = static_cast<std::uint8_t>(value & 0xFF);
  if (byte == stored) return;
  byte = stored;
  state.damaged.add(offset / row_bytes + 1);
}

const ScreenBuffer& screen_buffer() {
  return state.buffer;
}
Cursor cursor() {
  return state.cursor;
}

RowSet take_damaged_rows() {
  const RowSet rows = state.damaged;
  state.damaged = RowSet{};
  return rows;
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
