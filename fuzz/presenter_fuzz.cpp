// The presenter with arbitrary buffers, attributes, cursors, terminal sizes and capabilities.
//
// Every frame it renders is read by the strict simulated terminal (support/sim_terminal.h),
// set up as the capabilities describe the terminal. It knows only what the presenter says it
// sends (CUP, CHA, SGR, ED 0, 1 and 2, EL, ECH, DECSTBM, CR, LF and RI, cursor show and hide,
// the line-drawing switches given as capabilities) and rejects anything else: another control
// or sequence, a byte of content sent as a C0 control or DEL, invalid UTF-8, a C1 character
// U+0080-U+009F, a position outside the terminal, CHA, ECH, bright or direct colours on a
// terminal without them, a direct colour outside the VGA palette. The terminal (autowrap,
// scroll region, erasing in the default background or, with bce, the current one) starts
// with contents of its own, and after each frame it must show the wanted buffer: every glyph,
// every colour (in the colour modes), the cursor, and blanks outside the picture. The restore
// sequence must leave the default rendition, no scroll region, a visible cursor and the
// line-drawing set off.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/output/presenter.h"
#include "console/screen/screen.h"
#include "support/bytes_text.h"
#include "support/reference/cp437.h"
#include "support/reference/pc_colours.h"
#include "support/sim_terminal.h"

namespace {

using console::Cursor;
using console::ScreenBuffer;
using console::TerminalCapabilities;
using support::SimCell;
using support::SimTerminal;

// fail prints this, so a frame must be stored here before parse or compare looks at it; the
// restore sequence is stored here for the same reason.
std::string current_output;  // the frame being parsed, for the report

[[noreturn]] void fail(const std::string& what, long detail = 0) {
  std::fprintf(stderr, "presenter: %s (%ld)\noutput: %s\n", what.c_str(), detail,
               support::escape_bytes(current_output).c_str());
  std::abort();
}

// The terminal as the capabilities describe it, showing what it held before the presenter.
support::SimOptions terminal_of(const TerminalCapabilities& caps) {
  support::SimOptions options;
  options.utf8 = caps.utf8;
  options.bce = caps.background_colour_erase;
  options.colours = caps.colours;
  options.direct_colour = caps.direct_colour;
  options.vga_palette_only = true;
  options.column_address = caps.column_address;
  options.erase_characters = caps.erase_characters;
  options.line_drawing.clear();
  if (!caps.utf8) {
    for (const std::string& switch_bytes : {caps.enter_acs, caps.exit_acs, caps.enable_acs}) {
      if (!switch_bytes.empty()) options.line_drawing.push_back(switch_bytes);
    }
  }
  options.old_contents = true;
  return options;
}

// Applies the output to the terminal; anything it rejects ends the run.
void apply(SimTerminal& terminal, const std::string& output) {
  terminal.feed(output);
  if (!terminal.errors.empty()) fail(terminal.errors.front());
}

// The PC colour a terminal colour shows, -1 for the terminal's default.
int pc_colour(int colour) {
  if (colour == support::default_colour) return -1;
  if ((colour & 0x1000000) != 0) return reference::vga_colour_of(colour & 0xFFFFFF);
  return reference::ansi_to_pc(colour);
}

// These characters have no ink, so compare ignores their foreground and blink, which nobody could
// see.
bool is_blank(std::uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// The terminal must show the wanted picture.
void compare(const SimTerminal& t, const ScreenBuffer& wanted, const Cursor& cursor,
             const TerminalCapabilities& caps) {
  const bool colours = caps.colours >= 8;
  for (int r = 1; r <= t.rows(); ++r) {
    for (int c = 1; c <= t.columns(); ++c) {
      const SimCell& cell = t.at(r, c);
      if (r > console::screen_rows || c > console::screen_columns) {
        if (cell.glyph != ' ') fail("a cell outside the picture is not blank", r * 1000 + c);
        continue;
      }
      const std::uint8_t character = wanted.character(r, c);
      const console::Attribute attribute = wanted.attribute(r, c);
      // Without colours a cell whose foreground equals its background shows as a blank.
      const bool shown_blank =
          is_blank(character) || (!colours && (attribute & 7) == ((attribute >> 4) & 7));
      if (caps.utf8) {
        const char32_t expected = reference::cp437[character];
        const bool same =
            cell.glyph == expected || (shown_blank && (cell.glyph == ' ' || cell.glyph == 0xA0));
        if (!same) fail("a wrong glyph", r * 1000 + c);
      } else if (cell.glyph == support::old_glyph) {
        fail("a cell never painted", r * 1000 + c);
      }
      if (!colours || cell.reverse) continue;
      const int background = std::max(pc_colour(cell.background), 0);
      if (background != ((attribute >> 4) & 7)) fail("a wrong background", r * 1000 + c);
      if (is_blank(character)) continue;
      if (cell.blink != ((attribute & 0x80) != 0)) fail("a wrong blink", r * 1000 + c);
      int foreground = pc_colour(cell.foreground) < 0 ? 7 : pc_colour(cell.foreground);
      if (cell.bold && caps.colours < 16 && !caps.direct_colour) foreground |= 8;
      if (foreground != (attribute & 15)) fail("a wrong foreground", r * 1000 + c);
    }
  }
  if (t.cursor_visible() != cursor.visible) fail("the cursor's visibility");
  if (cursor.visible && (t.cursor_row() != cursor.row || t.cursor_column() != cursor.column)) {
    fail("the cursor's place", t.cursor_row() * 1000 + t.cursor_column());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  TerminalCapabilities caps;
  static constexpr int colour_choices[] = {2, 8, 16, 256};
  caps.colours = colour_choices[input.ConsumeIntegralInRange(0, 3)];
  caps.direct_colour = caps.colours >= 16 && input.ConsumeBool();
  caps.utf8 = input.ConsumeIntegralInRange(0, 3) != 0;
  caps.column_address = input.ConsumeBool();
  caps.erase_characters = input.ConsumeBool();
  caps.background_colour_erase = input.ConsumeBool();
  if (!caps.utf8 && input.ConsumeBool()) {
    caps.enter_acs = "\x1b(0";
    caps.exit_acs = "\x1b(B";
    if (input.ConsumeBool()) caps.enable_acs = "\x1b)0";
    caps.acs_chars = input.ConsumeBool() ? "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"
                                         : input.ConsumeRandomLengthString(64);
  }
  caps.rows = input.ConsumeBool() ? 25 : input.ConsumeIntegralInRange(1, 60);
  caps.columns = input.ConsumeBool() ? 80 : input.ConsumeIntegralInRange(1, 200);

  console::Presenter presenter(caps);
  SimTerminal terminal(caps.rows, caps.columns, terminal_of(caps));
  ScreenBuffer wanted;
  for (std::size_t i = 0; i < wanted.bytes.size(); i += 2) {
    wanted.bytes[i] = ' ';
    wanted.bytes[i + 1] = 0x07;
  }
  Cursor cursor;

  int frames = 0;
  while (input.remaining_bytes() > 0 && frames < 40) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0: {  // a run of cells
        const auto start = input.ConsumeIntegralInRange<std::size_t>(0, 1999);
        const auto count = input.ConsumeIntegralInRange<std::size_t>(1, 400);
        const auto character = input.ConsumeIntegral<std::uint8_t>();
        const auto attribute = input.ConsumeIntegral<std::uint8_t>();
        const bool varied = input.ConsumeBool();
        for (std::size_t k = start; k < start + count && k < 2000; ++k) {
          wanted.bytes[k * 2] = varied ? static_cast<std::uint8_t>(character + k) : character;
          wanted.bytes[k * 2 + 1] = attribute;
        }
        break;
      }
      case 1: {  // raw bytes over part of the buffer
        const auto start = input.ConsumeIntegralInRange<std::size_t>(0, 3999);
        const std::string bytes = input.ConsumeRandomLengthString(512);
        for (std::size_t k = 0; k < bytes.size() && start + k < 4000; ++k) {
          wanted.bytes[start + k] = static_cast<std::uint8_t>(bytes[k]);
        }
        break;
      }
      case 2: {  // rows moved up or down, as scrolling text does
        const int top = input.ConsumeIntegralInRange(1, 25);
        const int bottom = input.ConsumeIntegralInRange(top, 25);
        const int by = input.ConsumeIntegralInRange(-3, 3);
        const ScreenBuffer before = wanted;
        for (int r = top; r <= bottom; ++r) {
          const int from = r + by;
          if (from < top || from > bottom) continue;
          for (int b = 0; b < 160; ++b) {
            wanted.bytes[static_cast<std::size_t>((r - 1) * 160 + b)] =
                before.bytes[static_cast<std::size_t>((from - 1) * 160 + b)];
          }
        }
        break;
      }
      case 3:
        cursor.row = input.ConsumeIntegralInRange(1, 25);
        cursor.column = input.ConsumeIntegralInRange(1, 80);
        cursor.visible = input.ConsumeBool();
        break;
      case 4: {  // the terminal changes size; what it showed is no longer known
        caps.rows = input.ConsumeBool() ? 25 : input.ConsumeIntegralInRange(1, 60);
        caps.columns = input.ConsumeBool() ? 80 : input.ConsumeIntegralInRange(1, 200);
        presenter.resize(caps.rows, caps.columns);
        terminal.resize(caps.rows, caps.columns);
        break;
      }
      case 5:  // something else drew on the terminal
        presenter.invalidate();
        terminal.resize(caps.rows, caps.columns);
        break;
      default: {
        ++frames;
        current_output.clear();
        presenter.render(wanted, cursor, current_output);
        apply(terminal, current_output);
        if (!presenter.too_small()) compare(terminal, wanted, cursor, caps);
        break;
      }
    }
  }
  current_output.clear();
  presenter.render(wanted, cursor, current_output);
  apply(terminal, current_output);
  if (!presenter.too_small()) compare(terminal, wanted, cursor, caps);

  // The way back: default rendition, no scroll region, the cursor shown.
  current_output = presenter.restore_sequence();
  apply(terminal, current_output);
  if (!terminal.default_rendition()) fail("the restore sequence leaves a rendition");
  if (!terminal.region_reset()) fail("a scroll region is left");
  if (!terminal.cursor_visible()) fail("the cursor is left hidden");
  if (terminal.line_drawing_active()) fail("the line-drawing set is left on");
  return 0;
}
