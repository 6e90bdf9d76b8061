// The shadowed box with arbitrary numbers, over an arbitrary screen. Wherever drawing it the
// plain way (every row, every character, through a reference model of cursor output and of
// locate's clipping) costs little enough to do here, the box must leave exactly the same
// screen, cursor and colours. For any numbers it must return (the fuzzer's timeout bounds the
// time), keep the cursor on the screen, and give back all the string room it took.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "boxdemo/box.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "support/reference/text_screen.h"

namespace {

[[noreturn]] void fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "shadow box: %s (%ld)\n", what, detail);
  std::abort();
}

// The bytes a run of the store's strings gets when the store grants what it has left.
struct Room {
  std::int64_t free = console::string_store_size;
  std::int64_t take(std::int64_t wanted) {  // text bytes granted for a string of wanted bytes
    if (wanted <= 0) return 0;
    const std::int64_t grant = std::min(wanted + 2, free);
    if (grant <= 2) return 0;
    free -= grant;
    return grant - 2;
  }
};

// The box drawn the plain way on the model.
void reference_box(reference::Model& m, int top, int bottom, int wide, int boxcolr, int fgd,
                   int bkgd) {
  auto set_colour = [&](int f, bool has_f, int b) {
    if (has_f) {
      const int low = f & 0xFF;
      m.attribute =
          static_cast<std::uint8_t>((m.attribute & 0x70) | (low & 15) | ((low & 16) << 3));
    }
    const int low = b & 0xFF;
    m.attribute = static_cast<std::uint8_t>((m.attribute & 0x8F) | ((low & 7) << 4));
  };
  auto locate = [&](int row, int column) {
    m.row = std::clamp(row, 1, reference::rows);
    m.column = std::clamp(column, 1, reference::columns);
  };
  // The four strings of the procedure's array, as the store grants them.
  Room room;
  room.free -= 4 * 4 + 2;  // the array's table
  const std::int64_t block = room.take(1);
  const std::int64_t half = std::max(wide - 1, 0);
  const std::int64_t upper = room.take(half);
  const std::int64_t lower = room.take(half);
  const std::int64_t spaces = boxcolr != 0 ? room.take(wide) : 0;
  const std::string block_text(static_cast<std::size_t>(block), '\xdb');
  const std::string upper_text(static_cast<std::size_t>(upper), '\xdf');
  const std::string lower_text(static_cast<std::size_t>(lower), '\xdc');
  const std::string interior(static_cast<std::size_t>(spaces), ' ');

  set_colour(fgd, true, bkgd);
  const auto left = static_cast<std::int16_t>(static_cast<std::int16_t>(80 - wide) / 2);
  const auto right = static_cast<std::int16_t>(left + wide);
  if (boxcolr != 0) {
    set_colour(0, false, boxcolr);
    for (int row = top; row <= bottom; ++row) {
      locate(row, left);
      m.visible = false;
      m.cursor_output(interior, false);
    }
  }
  locate(top, left);
  set_colour(fgd, true, bkgd);
  m.cursor_output(block_text + upper_text + block_text, false);
  for (int row = top + 1; row <= bottom - 1; ++row) {
    locate(row, left);
    m.cursor_output(block_text, false);
    locate(row, right);
    m.cursor_output(block_text, false);
  }
  locate(bottom, left);
  m.cursor_output(block_text + lower_text + block_text, false);
  auto shade = [&](int row, int column) {
    if (row >= 1 && row <= reference::rows && column >= 1 && column <= reference::columns) {
      m.attribute_at(row, column) = 0x07;
    }
  };
  for (int i = 0; i <= wide; ++i) shade(bottom + 1, left + 1 + i);
  for (int row = top; row <= bottom; ++row) {
    shade(row + 1, right + 1);
    shade(row + 1, right + 2);
  }
}

// Numbers mostly near the screen, sometimes anywhere in 16 bits.
std::int16_t number(FuzzedDataProvider& input, int low, int high) {
  if (input.ConsumeIntegralInRange(0, 3) != 0) {
    return static_cast<std::int16_t>(input.ConsumeIntegralInRange(low, high));
  }
  return input.ConsumeIntegral<std::int16_t>();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  console::start_program();
  reference::Model model;
  model.blank(0x07);

  // Whatever the screen showed before: a few runs of cells, a cursor, a colour.
  for (int run = input.ConsumeIntegralInRange(0, 6); run > 0; --run) {
    const auto start = input.ConsumeIntegralInRange<int>(0, 1999);
    const std::string text = input.ConsumeRandomLengthString(200);
    const auto attribute = input.ConsumeIntegral<std::uint8_t>();
    console::put_text_at(text, static_cast<std::int16_t>(start / 80 + 1),
                         static_cast<std::int16_t>(start % 80 + 1), attribute);
    for (std::size_t i = 0; i < text.size() && start + static_cast<int>(i) < 2000; ++i) {
      const auto cell = static_cast<std::size_t>(start) + i;
      model.bytes[cell * 2] = static_cast<std::uint8_t>(text[i]);
      model.bytes[cell * 2 + 1] = attribute;
    }
  }
  const int row = input.ConsumeIntegralInRange(1, 25);
  const int column = input.ConsumeIntegralInRange(1, 80);
  console::locate(static_cast<std::int16_t>(row), static_cast<std::int16_t>(column), 1);
  model.row = row;
  model.column = column;

  const std::int16_t top = number(input, -3, 28);
  const std::int16_t bottom = number(input, -3, 28);
  const std::int16_t wide = number(input, -4, 84);
  const auto boxcolr = static_cast<std::int16_t>(
      input.ConsumeIntegralInRange(0, 3) == 0 ? 0 : input.ConsumeIntegral<std::int16_t>());
  const auto fgd = input.ConsumeIntegral<std::int16_t>();
  const auto bkgd = input.ConsumeIntegral<std::int16_t>();

  boxdemo::draw_shadow_box(top, bottom, wide, boxcolr, fgd, bkgd);

  const console::Cursor cursor = console::cursor();
  if (cursor.row < 1 || cursor.row > 25 || cursor.column < 1 || cursor.column > 80) {
    fail("the cursor is off the screen");
  }
  console::compact_store();
  const console::StoreFigures figures = console::store_figures();
  if (figures.used != 0 || figures.table_bytes != 0) fail("string room kept", figures.used);

  // The plain way, where it is cheap enough: rows times the characters of a row.
  const long rows_drawn = std::max(0, bottom - top + 1);
  const long cost = rows_drawn * (std::abs(static_cast<long>(wide)) + 4) + 4L * std::abs(wide);
  if (cost > 400000) return 0;
  reference_box(model, top, bottom, wide, boxcolr, fgd, bkgd);
  const console::ScreenBuffer& buffer = console::screen_buffer();
  for (std::size_t i = 0; i < model.bytes.size(); ++i) {
    if (buffer.bytes[i] != model.bytes[i]) {
      std::fprintf(stderr, "box %d %d %d %d %d %d: byte %zu is 0x%02X, expected 0x%02X\n", top,
                   bottom, wide, boxcolr, fgd, bkgd, i, buffer.bytes[i], model.bytes[i]);
      fail("the screen differs from drawing the box the plain way");
    }
  }
  if (cursor.row != model.row || cursor.column != model.column) {
    fail("the cursor differs", cursor.row * 1000L + cursor.column);
  }
  if (cursor.visible != model.visible) fail("the cursor's visibility differs");
  if (console::current_attribute() != model.attribute) fail("the colours differ");
  return 0;
}
