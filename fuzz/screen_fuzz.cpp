// The screen model's operations with arbitrary bytes and positions, against a plain reference
// model of the 4000-byte buffer, the cursor, the current attribute and the bell count. After
// every operation the two must agree byte for byte, and the cursor must be on the screen.
// A write outside the buffer shows as an address-sanitizer report or as a difference in the
// state that lies next to the buffer (cursor, attribute), which the comparison catches.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "support/reference/text_screen.h"

namespace {

using reference::columns;
using reference::Model;
using reference::rows;

// Shared by check and the entry point, and kept between inputs because one process runs many of
// them, so each run must reset it before the first comparison.
Model model;

// The second argument is the start of a sentence that ends in "differs from the model". The abort
// makes the fuzzer keep the input as a failure.
void fail(const char* operation, const char* what) {
  std::fprintf(stderr, "after %s: %s differs from the model\n", operation, what);
  std::abort();
}

// Not a pure comparison: it also drains the bell count on both sides, so it has to run after every
// operation.
void check(const char* operation) {
  const console::ScreenBuffer& buffer = console::screen_buffer();
  // Equal buffers end the loop before its first pass. Otherwise it walks to the first differing
  // byte, so the report gives an exact offset.
  for (std::size_t i = 0; buffer.bytes != model.bytes && i < model.bytes.size(); ++i) {
    if (buffer.bytes[i] != model.bytes[i]) {
      std::fprintf(stderr, "byte %zu is 0x%02X, expected 0x%02X\n", i, buffer.bytes[i],
                   model.bytes[i]);
      fail(operation, "the buffer");
    }
  }
  const console::Cursor cursor = console::cursor();
  // Tested against fixed bounds before the model is consulted, so a cursor off the screen is
  // caught even if the model went astray in the same way.
  if (cursor.row < 1 || cursor.row > rows || cursor.column < 1 || cursor.column > columns) {
    fail(operation, "the cursor is off the screen and");
  }
  if (cursor.row != model.row || cursor.column != model.column) {
    std::fprintf(stderr, "cursor %d,%d, expected %d,%d\n", cursor.row, cursor.column, model.row,
                 model.column);
    fail(operation, "the cursor position");
  }
  if (cursor.visible != model.visible) fail(operation, "the cursor's visibility");
  if (console::current_attribute() != model.attribute) fail(operation, "the current attribute");
  if (console::take_pending_bells() != model.bells) fail(operation, "the bell count");
  // Taking the pending bells starts the real count afresh, so the model's must restart too. Each
  // check then covers only the bells since the previous one.
  model.bells = 0;
}

// An empty result stands for an argument left out, which must leave the matching setting
// unchanged.
std::optional<std::int16_t> maybe(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return std::nullopt;
  return input.ConsumeIntegral<std::int16_t>();
}

// Positions mostly near the screen, sometimes anywhere in 16 bits.
std::int16_t position(FuzzedDataProvider& input) {
  // One range serves rows and columns alike: it reaches a few places past both edges of the 80
  // columns and well past the last row.
  if (input.ConsumeBool()) return input.ConsumeIntegralInRange<std::int16_t>(-3, 83);
  return input.ConsumeIntegral<std::int16_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  console::start_program();
  model = Model{};
  model.blank(0x07);
  check("start");

  // Choosing the operation consumes input, so the loop ends. If the bytes run out halfway through
  // an operation, its remaining values take the lowest of their ranges.
  while (input.remaining_bytes() > 0) {
    const char* name = "?";
    switch (input.ConsumeIntegralInRange(0, 11)) {
      case 0: {
        name = "set_color";
        const auto foreground = maybe(input);
        const auto background = maybe(input);
        console::set_color(foreground, background);
        if (foreground) {
          const int f = *foreground & 0xFF;
          // Bits 0-3 take the low four bits of the colour and its bit 4 moves to bit 7, while the
          // background in bits 4-6 stays. Colour 20 over 0x07 gives 0x84.
          model.attribute =
              static_cast<std::uint8_t>((model.attribute & 0x70) | (f & 15) | ((f & 16) << 3));
        }
        if (background) {
          const int b = *background & 0xFF;
          // Only three bits count, and bit 7 stays with the foreground. Background 9 over 0x84
          // gives 0x94.
          model.attribute = static_cast<std::uint8_t>((model.attribute & 0x8F) | ((b & 7) << 4));
        }
        break;
      }
      case 1:
        name = "clear_screen";
        console::clear_screen();
        // Blanks with the current attribute, whereas reset_text_screen uses 0x07 whatever the
        // colours are.
        model.blank(model.attribute);
        model.row = model.column = 1;
        break;
      case 2: {
        name = "locate";
        const std::optional<std::int16_t> row =
            input.ConsumeBool() ? std::nullopt : std::optional<std::int16_t>(position(input));
        const std::optional<std::int16_t> column =
            input.ConsumeBool() ? std::nullopt : std::optional<std::int16_t>(position(input));
        const auto visible = input.ConsumeBool()
                                 ? std::nullopt
                                 : std::optional<std::int16_t>(input.ConsumeIntegralInRange(-1, 2));
        console::locate(row, column, visible);
        if (row) model.row = std::clamp<int>(*row, 1, rows);
        if (column) model.column = std::clamp<int>(*column, 1, columns);
        // Only 1 shows the cursor; -1, 0 and 2 all hide it.
        if (visible) model.visible = *visible == 1;
        break;
      }
      case 3: {
        name = "print_text";
        const std::string text = input.ConsumeRandomLengthString(300);
        const bool end_line = input.ConsumeBool();
        console::print_text(text, end_line);
        // The line end goes through the same cursor output as the text, so it can wrap or scroll
        // as the text does.
        model.cursor_output(end_line ? text + "\r\n" : text, false);
        break;
      }
      case 4: {
        name = "echo_text";
        const std::string text = input.ConsumeRandomLengthString(300);
        console::echo_text(text);
        model.cursor_output(text, true);
        break;
      }
      case 5:
        name = "hide_cursor";
        console::hide_cursor();
        model.visible = false;
        break;
      case 6:
        name = "show_cursor";
        console::show_cursor();
        model.visible = true;
        break;
      case 7: {
        name = "put_text_at";
        const std::int16_t row = position(input);
        const std::int16_t column = position(input);
        const auto attribute = input.ConsumeIntegral<std::int16_t>();
        const std::string text = input.ConsumeRandomLengthString(4100);
        console::put_text_at(text, row, column, attribute);
        // Cells are numbered from 0 across the rows, so a column off the edge runs into the
        // neighbouring row: row 2, column 0 is cell 79, the last of row 1. The sum is made in long
        // to keep extreme positions from overflowing.
        long cell = (static_cast<long>(row) - 1) * columns + (column - 1);
        for (const char ch : text) {
          if (cell >= 0 && cell < rows * columns) {
            model.bytes[static_cast<std::size_t>(cell * 2)] = static_cast<std::uint8_t>(ch);
            model.bytes[static_cast<std::size_t>(cell * 2 + 1)] =
                static_cast<std::uint8_t>(attribute & 0xFF);
          }
          // Advances for skipped characters too: text starting at cell -1 loses its first
          // character and puts the second in cell 0. The cursor does not move.
          ++cell;
        }
        break;
      }
      case 8: {
        name = "screen_poke";
        const std::int16_t offset = input.ConsumeBool()
                                        ? input.ConsumeIntegralInRange<std::int16_t>(-4, 4004)
                                        : input.ConsumeIntegral<std::int16_t>();
        const auto value = input.ConsumeIntegral<std::int16_t>();
        console::screen_poke(offset, value);
        if (offset >= 0 && offset < 4000) {
          // Only the low byte is stored, so 300 writes 44. Offsets outside the 4000 bytes change
          // nothing.
          model.bytes[static_cast<std::size_t>(offset)] = static_cast<std::uint8_t>(value & 0xFF);
        }
        break;
      }
      case 9: {
        name = "screen_peek";
        const std::int16_t offset = input.ConsumeBool()
                                        ? input.ConsumeIntegralInRange<std::int16_t>(-4, 4004)
                                        : input.ConsumeIntegral<std::int16_t>();
        // Bytes widen without a sign, so 0xFF must read as 255, and an offset outside the buffer
        // reads as 0.
        const std::int16_t expected =
            offset >= 0 && offset < 4000 ? model.bytes[static_cast<std::size_t>(offset)] : 0;
        if (console::screen_peek(offset) != expected) fail(name, "the byte read");
        break;
      }
      case 10:
        name = "reset_text_screen";
        console::reset_text_screen();
        model.blank(0x07);
        model.row = model.column = 1;
        model.visible = true;
        break;
      case 11:
        name = "ring_bell";
        console::ring_bell();
        ++model.bells;
        break;
    }
    // Checking before the next operation lets a failure name the one that caused it.
    check(name);
  }
  return 0;
}
