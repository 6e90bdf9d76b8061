// The PC text screen: 25 rows x 80 columns of two-byte cells (code page 437 character, then
// its attribute), a cursor and a current attribute. A pure model: no operation here does I/O.
// The terminal layer presents the buffer on the terminal and sounds the bells counted here.
// Every write marks the rows in which it changed a byte, so a frame looks only at those.
//
// Rows and columns are 1-based. Positions outside the screen never write outside the 4000
// bytes; what each operation does with them is stated on the operation.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace console {

inline constexpr int screen_rows = 25;
inline constexpr int screen_columns = 80;
inline constexpr int screen_bytes = screen_rows * screen_columns * 2;  // 4000

// A cell's colour byte: bits 0-3 foreground, bits 4-6 background, bit 7 blink.
using Attribute = std::uint8_t;

enum class AdapterKind { monochrome, colour };

inline constexpr int row_bytes = screen_columns * 2;  // 160

// The cell grid, row after row: the character of (row, column) at (row-1)*160 + (column-1)*2,
// its attribute at the next byte. character and attribute give 0 outside rows 1-25 and
// columns 1-80.
struct ScreenBuffer {
  std::array<std::uint8_t, screen_bytes> bytes{};

  std::uint8_t character(int row, int column) const;
  Attribute attribute(int row, int column) const;
  // The 160 bytes of a row, 1-25.
  const std::uint8_t* row(int row) const {
    return bytes.data() + static_cast<std::ptrdiff_t>((row - 1) * row_bytes);
  }
  friend bool operator==(const ScreenBuffer&, const ScreenBuffer&) = default;
};

// A set of the screen's rows, 1-25.
class RowSet {
 public:
  constexpr RowSet() = default;
  static constexpr RowSet all() { return RowSet((1u << screen_rows) - 1); }
  bool has(int row) const { return ((bits_ >> (row - 1)) & 1u) != 0; }
  void add(int row) { bits_ |= 1u << (row - 1); }
  bool empty() const { return bits_ == 0; }
  friend bool operator==(const RowSet&, const RowSet&) = default;

 private:
  explicit constexpr RowSet(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};

struct Cursor {
  int row = 1;     // 1-25
  int column = 1;  // 1-80
  bool visible = true;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};

// Resets the model as at process start: blank buffer (spaces in 0x07), cursor at 1,1 visible,
// current attribute 0x07, no bells pending. Part of start_program.
void reset_screen();

// The model side of selecting the text mode: every cell a space in 0x07, cursor at 1,1 and
// visible. The current attribute is kept.
void reset_text_screen();

// Changes the current attribute. A given foreground f sets bits 0-3 to f & 15 and bit 7 to
// bit 4 of f; a given background b sets bits 4-6 to b & 7. Only the low 8 bits count.
void set_color(std::optional<std::int16_t> foreground,
               std::optional<std::int16_t> background = std::nullopt);

// The current attribute.
Attribute current_attribute();

// Stores a space in the current attribute in every cell; the cursor goes to 1,1.
void clear_screen();

// Moves the cursor; a left-out row or column keeps the current one. visible 1 shows the
// cursor, any other given value hides it. A row outside 1-25 or a column outside 1-80 is
// clipped to the nearest edge.
void locate(std::optional<std::int16_t> row, std::optional<std::int16_t> column = std::nullopt,
            std::optional<std::int16_t> visible = std::nullopt);

// Cursor output in the current attribute: 7 bell, 8 left (not past column 1), 10 down,
// 13 to column 1; other codes are stored (codes below 32 keep their cell's attribute), the
// cursor advances and wraps at column 80; below row 25 the whole screen scrolls up one row,
// the new row filled with spaces in the attribute of the cursor's cell before the move.
// With end_line, 13 and 10 follow the text.
void print_text(std::string_view text, bool end_line = false);

// Cursor output like print_text, but every shown character keeps its cell's attribute.
void echo_text(std::string_view text);

// Hides or shows the cursor; its position is unchanged.
void hide_cursor();
void show_cursor();

// Stores the text's bytes with the low 8 bits of attribute in consecutive cells from
// (row, column), linearly through the buffer: past column 80 it goes on at the next row's
// column 1, nothing scrolls, no code acts as a control. Cells before offset 0 or after the
// last cell are skipped (clipped); the rest are written. The cursor does not move.
void put_text_at(std::string_view text, std::int16_t row, std::int16_t column,
                 std::int16_t attribute);

// The byte at offset 0-3999 of the buffer; an offset outside gives 0.
std::int16_t screen_peek(std::int16_t offset);

// Stores the low 8 bits of value at offset 0-3999; an offset outside is ignored.
void screen_poke(std::int16_t offset, std::int16_t value);

// Read access for the presenter and for tests.
const ScreenBuffer& screen_buffer();
Cursor cursor();

// The rows in which a write changed a byte since the last call (all rows after a reset);
// empties the set. A row not in it holds the bytes it held at the last call.
RowSet take_damaged_rows();

// Bells requested since the last call (code 7 in cursor output, beep); resets the count.
int take_pending_bells();
// Adds one bell to the count.
void ring_bell();

// The adapter kind the model reports; set by the terminal layer from the terminal's colours.
AdapterKind model_adapter_kind();
void set_model_adapter_kind(AdapterKind kind);

}  // namespace console
