// The presenter with arbitrary buffers, attributes, cursors, terminal sizes and capabilities.
//
// Every frame it renders is read by a strict ECMA-48 parser that knows only what the
// presenter says it sends (CUP, CHA, SGR, ED 0, 1 and 2, EL, ECH, DECSTBM, CR, LF and RI, cursor
// show and hide, the line-drawing switches given as capabilities) and rejects anything else:
// another control or sequence, a byte of content sent as a C0 control or DEL, invalid UTF-8, a
// C1 character U+0080-U+009F, a position outside the terminal. The parser drives a small
// terminal (autowrap, scroll region, erasing in the default background or, with bce, the
// current one), and after each frame that terminal must show the wanted buffer: every glyph,
// every colour (in the colour modes), the cursor, and blanks outside the picture. The restore
// sequence must leave the default rendition, no scroll region and a visible cursor.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/output/presenter.h"
#include "console/screen/screen.h"
#include "support/reference/cp437.h"
#include "support/reference/vga_palette.h"

namespace {

using console::Cursor;
using console::ScreenBuffer;
using console::TerminalCapabilities;

// fail prints this, so a frame must be stored here before parse or compare looks at it; the
// restore sequence is stored here for the same reason.
std::string current_output;  // the frame being parsed, for the report

// Printable ASCII is shown as it is and other bytes in hex, so ESC [ H reads <1B>[H. It ends in
// abort, which libFuzzer takes as a crash, so callers rely on it not returning.
[[noreturn]] void fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "presenter: %s (%ld)\noutput:", what, detail);
  for (const char c : current_output) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      std::fputc(byte, stderr);
    } else {
      std::fprintf(stderr, "<%02X>", byte);
    }
  }
  std::fprintf(stderr, "\n");
  std::abort();
}

// ANSI numbers have red in bit 0 and blue in bit 2, PC attributes the reverse; the two bits change
// places while green (2) and bright (8) stay. ANSI 1 becomes 4, 3 becomes 6, and 9 becomes 12.
int ansi_to_pc(int ansi) {
  return (ansi & 8) | ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2);
}

// Colours are kept as PC numbers, so compare can set them against attribute bits directly. It
// reads -1 as 7 for the foreground and 0 for the background.
struct Pen {
  int foreground = -1;  // PC colour, -1 the terminal's default
  int background = -1;
  bool bold = false, blink = false, reverse = false;
};

// What a cell holds until something is written: the terminal's old contents.
constexpr char32_t old_contents = 0x110000;

// The value lies one above U+10FFFF, the highest code parse lets through, so no printed character
// can be mistaken for a cell that was left alone.
struct Cell {
  char32_t glyph = old_contents;
  Pen pen;
  bool line_drawing = false;
};

// A terminal as far as the presenter's sequences go.
struct Terminal {
  int rows = 25, columns = 80;
  std::vector<Cell> cells;
  int row = 1, column = 1;
  bool wrap_pending = false;
  bool visible = true;
  int top = 1, bottom = 25;
  Pen pen;
  bool line_drawing = false;
  bool bce = false;  // erased cells take the pen's background, else the default one

  // Forgets the screen, cursor position and scroll region, but keeps pen, visible and
  // line_drawing. The next frame therefore starts under whatever rendition the last one left.
  void reset(int r, int c) {
    rows = r;
    columns = c;
    cells.assign(static_cast<std::size_t>(r * c), Cell{});
    row = column = 1;
    wrap_pending = false;
    top = 1;
    bottom = r;
  }
  // Rows and columns count from 1, stored row after row: with 80 columns, (2, 1) is index 80.
  // There is no range check, so callers must keep the position inside the terminal.
  Cell& at(int r, int c) { return cells[static_cast<std::size_t>((r - 1) * columns + (c - 1))]; }
  // An erased cell drops bold, blink, reverse and the foreground; with bce the background alone
  // survives from the pen.
  Cell blank() const {
    Cell cell;
    cell.glyph = ' ';
    if (bce) cell.pen.background = pen.background;
    return cell;
  }
  // Copies from the top down, so a row is read before it is overwritten. Rows outside top..bottom
  // stay put, and in a region of one row the loop does nothing and the row is just blanked.
  void scroll_up() {
    for (int r = top; r < bottom; ++r) {
      for (int c = 1; c <= columns; ++c) at(r, c) = at(r + 1, c);
    }
    for (int c = 1; c <= columns; ++c) at(bottom, c) = blank();
  }
  // Runs from the bottom up for the same reason; top-down copying would spread the first row over
  // the whole region.
  void scroll_down() {
    for (int r = bottom; r > top; --r) {
      for (int c = 1; c <= columns; ++c) at(r, c) = at(r - 1, c);
    }
    for (int c = 1; c <= columns; ++c) at(top, c) = blank();
  }
  // The column is kept, so a new line at column 1 also takes a CR. Scrolling happens at the
  // region's bottom row alone; on the terminal's last row below a region nothing moves.
  void line_feed() {
    wrap_pending = false;
    if (row == bottom) {
      scroll_up();
    } else if (row < rows) {
      ++row;
    }
  }
  // Wrapping is deferred: a character in the last column leaves the cursor there, and the wrap
  // happens when another one is printed. With 80 columns the 81st character lands in row 2, column
  // 1, yet the bottom right cell can be painted without scrolling.
  void print(char32_t glyph) {
    if (wrap_pending) {
      column = 1;
      line_feed();
    }
    Cell& cell = at(row, column);
    cell.glyph = glyph;
    cell.pen = pen;
    cell.line_drawing = line_drawing;
    if (column == columns) {
      wrap_pending = true;
    } else {
      ++column;
    }
  }
};

// Parses a number list "n;n;..." (empty items allowed); false on any other byte.
bool numbers(std::string_view text, std::vector<int>& out) {
  // An item left empty is stored as -1, which keeps it apart from an explicit 0: "5;;7" gives 5,
  // -1, 7, and an empty text gives a single -1. The list thus has at least one item on success,
  // which is why parse may read list[0] unasked.
  out.clear();
  int value = -1;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      value = (value < 0 ? 0 : value * 10) + (c - '0');
      // Checked after each digit, so value never exceeds 1000009 and the multiplication by ten
      // cannot overflow.
      if (value > 100000) return false;
    } else if (c == ';') {
      out.push_back(value);
      value = -1;
    } else {
      return false;
    }
  }
  out.push_back(value);
  return true;
}

// Parameters act from left to right on the same pen, so "0;1;33" first clears it, then sets bold
// and PC colour 6. Whatever matches no branch, including a form the capabilities do not allow,
// ends in fail.
void apply_sgr(const std::vector<int>& list, Terminal& t, const TerminalCapabilities& caps) {
  if (list.empty()) fail("an empty SGR");
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int n = list[i];
    // Both 0 and an omitted parameter (-1) reset the pen.
    if (n <= 0) {
      t.pen = Pen{};
    } else if (n == 1) {
      t.pen.bold = true;
    } else if (n == 5) {
      t.pen.blink = true;
    } else if (n == 7) {
      t.pen.reverse = true;
    } else if (n >= 30 && n <= 37) {
      t.pen.foreground = ansi_to_pc(n - 30);
    } else if (n >= 90 && n <= 97 && caps.colours >= 16) {
      // 91 gives ANSI 9, which is PC 12. With fewer than 16 colours this range is refused, since
      // brightness has to come from bold there.
      t.pen.foreground = ansi_to_pc(n - 90 + 8);
    } else if (n >= 40 && n <= 47) {
      t.pen.background = ansi_to_pc(n - 40);
    } else if ((n == 38 || n == 48) && caps.direct_colour && i + 4 < list.size() &&
               list[i + 1] == 2) {
      const std::uint32_t rgb =
          static_cast<std::uint32_t>(list[i + 2] << 16 | list[i + 3] << 8 | list[i + 4]);
      // The pen holds a PC number, so the colour is looked up in the palette; one that matches no
      // entry could not be compared later.
      int pc = -1;
      for (int k = 0; k < 16; ++k) {
        if (reference::vga_palette[static_cast<std::size_t>(k)] == rgb) pc = k;
      }
      if (pc < 0) fail("a direct colour outside the VGA palette", static_cast<long>(rgb));
      (n == 38 ? t.pen.foreground : t.pen.background) = pc;
      // Skips the 2 and the three components, and the loop's own step moves past the 38 or 48.
      i += 4;
    } else {
      fail("an SGR parameter the presenter does not use", n);
    }
  }
}

// Applies the output to the terminal, rejecting whatever the presenter does not send. When the
// presenter takes up another sequence (and names it in its header), it is added here.
void parse(std::string_view out, Terminal& t, const TerminalCapabilities& caps) {
  std::vector<int> list;
  std::size_t i = 0;
  // An empty capability must not match: it would match at every position and advance i by nothing,
  // so the loop would never end.
  auto starts = [&](const std::string& text) {
    return !text.empty() && out.substr(i, text.size()) == text;
  };
  while (i < out.size()) {
    const auto byte = static_cast<unsigned char>(out[i]);
    // The switches are tried before the general ESC branch, because that branch refuses anything
    // but CSI and RI. With UTF-8 they are not recognised, so sending one there fails.
    if (!caps.utf8 && starts(caps.enter_acs)) {
      t.line_drawing = true;
      i += caps.enter_acs.size();
      continue;
    }
    if (!caps.utf8 && starts(caps.exit_acs)) {
      t.line_drawing = false;
      i += caps.exit_acs.size();
      continue;
    }
    if (!caps.utf8 && starts(caps.enable_acs)) {
      i += caps.enable_acs.size();
      continue;
    }
    if (byte == 0x1B) {
      if (i + 1 >= out.size()) fail("ESC at the end of a frame");
      if (out[i + 1] == 'M') {  // RI
        t.wrap_pending = false;
        // RI mirrors a line feed: at the region's top row the region scrolls down, elsewhere the
        // cursor goes up, and in row 1 above a region it stays.
        if (t.row == t.top) {
          t.scroll_down();
        } else if (t.row > 1) {
          --t.row;
        }
        i += 2;
        continue;
      }
      if (out[i + 1] != '[') fail("an escape sequence other than CSI and RI", out[i + 1]);
      std::size_t j = i + 2;
      // Takes in the parameter bytes 0x30 to 0x3F. An intermediate byte such as a space ends the
      // run and is treated as the final byte, which is then refused.
      while (j < out.size() && static_cast<unsigned char>(out[j]) >= 0x30 &&
             static_cast<unsigned char>(out[j]) <= 0x3F) {
        ++j;
      }
      if (j >= out.size()) fail("an unfinished CSI");
      const char final_byte = out[j];
      const std::string_view parameters = out.substr(i + 2, j - i - 2);
      // Moved past the sequence before it is acted on, so the cases below need not touch i.
      i = j + 1;
      // Must come before numbers, which rejects the question mark.
      if (parameters == "?25") {
        if (final_byte != 'h' && final_byte != 'l') fail("a private sequence not DECTCEM");
        t.visible = final_byte == 'h';
        continue;
      }
      if (!numbers(parameters, list)) fail("CSI parameters that are not numbers");
      switch (final_byte) {
        case 'H': {
          // An omitted or zero coordinate means 1, so a bare ESC [ H goes to the top left corner.
          const int r = list[0] < 1 ? 1 : list[0];
          const int c = list.size() < 2 || list[1] < 1 ? 1 : list[1];
          if (list.size() > 2) fail("CUP with more than two parameters");
          // Real terminals clamp such a position; failing here exposes a wrong one. The detail
          // packs row and column together: row 12, column 80 is reported as 12080.
          if (r > t.rows || c > t.columns) fail("CUP outside the terminal", r * 1000 + c);
          t.row = r;
          t.column = c;
          t.wrap_pending = false;
          break;
        }
        case 'G': {
          if (!caps.column_address) fail("CHA on a terminal without it");
          const int c = list[0] < 1 ? 1 : list[0];
          if (list.size() > 1 || c > t.columns) fail("CHA outside the terminal", c);
          t.column = c;
          t.wrap_pending = false;
          break;
        }
        case 'm':
          apply_sgr(list, t, caps);
          break;
        case 'J':
          // An omitted parameter (-1) passes as 0 and erases from the cursor onwards.
          if (list.size() != 1 || list[0] > 2) fail("ED other than ED 0, 1 or 2");
          for (int r = 1; r <= t.rows; ++r) {
            for (int c = 1; c <= t.columns; ++c) {
              // Both ranges include the cursor's own cell, as ED 0 and ED 1 do. The cursor does
              // not move.
              const bool before = r < t.row || (r == t.row && c <= t.column);
              const bool after = r > t.row || (r == t.row && c >= t.column);
              if (list[0] == 2 || (list[0] == 1 ? before : after)) t.at(r, c) = t.blank();
            }
          }
          break;
        case 'K':
          if (list.size() != 1 || list[0] > 0) fail("EL other than EL 0");
          // Erases from the cursor's cell to the right edge and leaves the cursor where it is.
          for (int c = t.column; c <= t.columns; ++c) t.at(t.row, c) = t.blank();
          t.wrap_pending = false;
          break;
        case 'X': {
          if (!caps.erase_characters) fail("ECH on a terminal without it");
          const int n = list[0] < 1 ? 1 : list[0];
          if (list.size() != 1) fail("ECH with more than one parameter");
          // Stops at the right edge: at column 78 of 80 a count of 5 erases 78, 79 and 80. The
          // cursor stays, so text after it starts in the erased cells.
          for (int c = t.column; c < t.column + n && c <= t.columns; ++c)
            t.at(t.row, c) = t.blank();
          t.wrap_pending = false;
          break;
        }
        case 'r': {
          // ESC [ r without parameters gives the whole screen back. Otherwise the region needs at
          // least two rows, all on the terminal.
          if (list.size() == 1 && list[0] == -1) {
            t.top = 1;
            t.bottom = t.rows;
          } else {
            if (list.size() != 2 || list[0] < 1 || list[1] <= list[0] || list[1] > t.rows) {
              fail("a bad scroll region");
            }
            t.top = list[0];
            t.bottom = list[1];
          }
          // Setting or clearing the region homes the cursor, so a presenter that assumed it stayed
          // put would be caught by the glyph or cursor comparison.
          t.row = t.column = 1;
          t.wrap_pending = false;
          break;
        }
        default:
          fail("a CSI the presenter does not use", final_byte);
      }
      continue;
    }
    if (byte == '\n') {
      t.line_feed();
      ++i;
      continue;
    }
    if (byte == '\r') {  // to column 1, as the presenter ends a row it painted whole
      t.column = 1;
      t.wrap_pending = false;
      ++i;
      continue;
    }
    // LF, CR and ESC were handled above, so what arrives here is content. Tab, backspace and BEL
    // are refused too, as a terminal would act on them instead of showing a glyph.
    if (byte < 0x20 || byte == 0x7F) fail("a C0 control or DEL in the output", byte);
    if (!caps.utf8) {
      if (byte >= 0x80) fail("a byte above 127 without UTF-8", byte);
      t.print(byte);
      ++i;
      continue;
    }
    // One UTF-8 character.
    int length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    // Length 0 covers continuation bytes and the leads 0xC0 and 0xC1, which could only start
    // overlong forms. The size test keeps the loop below from reading past the frame.
    if (length == 0 || byte > 0xF4 || i + static_cast<std::size_t>(length) > out.size()) {
      fail("invalid UTF-8", byte);
    }
    // Keeps the lead's payload: 5, 4 or 3 bits for lengths 2, 3 and 4. E2 96 88 gives 2, then
    // 0x96, then 0x2588.
    char32_t code = length == 1 ? byte : byte & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(out[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) fail("invalid UTF-8 continuation", next);
      code = (code << 6) | (next & 0x3F);
    }
    // Indexed by length, the lowest code that needs that many bytes. E0 80 80 decodes to 0, below
    // 0x800, and is refused as overlong.
    static constexpr char32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < smallest[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      fail("overlong or invalid UTF-8", static_cast<long>(code));
    }
    if (code >= 0x80 && code <= 0x9F) fail("a C1 control in the output", static_cast<long>(code));
    t.print(code);
    i += static_cast<std::size_t>(length);
  }
}

// These characters have no ink, so compare ignores their foreground and blink, which nobody could
// see.
bool is_blank(std::uint8_t character) {
  return character == 0x00 || character == 0x20 || character == 0xFF;
}

// The terminal must show the wanted picture.
void compare(const Terminal& t, const ScreenBuffer& wanted, const Cursor& cursor,
             const TerminalCapabilities& caps) {
  // The cast is there because at is not const; compare only reads cells.
  Terminal& terminal = const_cast<Terminal&>(t);
  const bool colours = caps.colours >= 8;
  for (int r = 1; r <= t.rows; ++r) {
    for (int c = 1; c <= t.columns; ++c) {
      const Cell& cell = terminal.at(r, c);
      // On a terminal larger than the picture the margin must have been erased or painted with
      // spaces: old contents differ from a space and fail. Its colours are not checked.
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
        // The expected glyph comes from the reference table, not from the presenter, so a mistake
        // in the presenter's own mapping shows.
        const char32_t expected = reference::cp437[character];
        const bool same =
            cell.glyph == expected || (shown_blank && (cell.glyph == ' ' || cell.glyph == 0xA0));
        if (!same) fail("a wrong glyph", r * 1000 + c);
      } else if (cell.glyph == old_contents) {
        fail("a cell never painted", r * 1000 + c);
      }
      // Monochrome output has no colours to check, and a reversed cell's pen colours do not stand
      // for the attribute directly.
      if (!colours || cell.pen.reverse) continue;
      const int background = cell.pen.background < 0 ? 0 : cell.pen.background;
      // The attribute holds the foreground in bits 0 to 3, the background in bits 4 to 6 and blink
      // in bit 7. 0x9E is blinking 14 on 1.
      if (background != ((attribute >> 4) & 7)) fail("a wrong background", r * 1000 + c);
      if (is_blank(character)) continue;
      if (cell.pen.blink != ((attribute & 0x80) != 0)) fail("a wrong blink", r * 1000 + c);
      int foreground = cell.pen.foreground < 0 ? 7 : cell.pen.foreground;
      // With 8 colours, bold carries brightness: "1;33" gives PC 6, and with bold 14. With more
      // colours bold adds nothing here, so the colour itself must be the bright one.
      if (cell.pen.bold && caps.colours < 16 && !caps.direct_colour) foreground |= 8;
      if (foreground != (attribute & 15)) fail("a wrong foreground", r * 1000 + c);
    }
  }
  if (t.visible != cursor.visible) fail("the cursor's visibility");
  // A hidden cursor may be left anywhere, which spares the presenter a final move.
  if (cursor.visible && (t.row != cursor.row || t.column != cursor.column)) {
    fail("the cursor's place", t.row * 1000 + t.column);
  }
}

}  // namespace

// Drives the presenter and the model terminal in step: edits change wanted and cursor, a render
// turns them into bytes, parse applies these to the model, and compare checks the result. The
// model persists between frames, so an update that relies on a wrong idea of the screen shows up
// later.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  TerminalCapabilities caps;
  static constexpr int colour_choices[] = {2, 8, 16, 256};
  caps.colours = colour_choices[input.ConsumeIntegralInRange(0, 3)];
  // Offered from 16 colours up, so 2 and 8 colour terminals always have to use the plain SGR
  // forms.
  caps.direct_colour = caps.colours >= 16 && input.ConsumeBool();
  caps.utf8 = input.ConsumeIntegralInRange(0, 3) != 0;
  caps.column_address = input.ConsumeBool();
  caps.erase_characters = input.ConsumeBool();
  caps.background_colour_erase = input.ConsumeBool();
  if (!caps.utf8 && input.ConsumeBool()) {
    caps.enter_acs = "\x1b(0";
    caps.exit_acs = "\x1b(B";
    if (input.ConsumeBool()) caps.enable_acs = "\x1b)0";
    // Either a full table pairing characters with themselves or arbitrary text, which the
    // presenter has to survive even when it is malformed or of odd length.
    caps.acs_chars = input.ConsumeBool() ? "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~"
                                         : input.ConsumeRandomLengthString(64);
  }
  caps.rows = input.ConsumeBool() ? 25 : input.ConsumeIntegralInRange(1, 60);
  caps.columns = input.ConsumeBool() ? 80 : input.ConsumeIntegralInRange(1, 200);

  console::Presenter presenter(caps);
  Terminal terminal;
  terminal.bce = caps.background_colour_erase;
  terminal.reset(caps.rows, caps.columns);
  ScreenBuffer wanted;
  // Cells are pairs of character and attribute; the start is spaces in grey on black (0x07).
  for (std::size_t i = 0; i < wanted.bytes.size(); i += 2) {
    wanted.bytes[i] = ' ';
    wanted.bytes[i + 1] = 0x07;
  }
  Cursor cursor;

  int frames = 0;
  // The cap on frames bounds the costly work. Edits do not count towards it, but they use up
  // input, so the loop still ends.
  while (input.remaining_bytes() > 0 && frames < 40) {
    switch (input.ConsumeIntegralInRange(0, 7)) {
      case 0: {  // a run of cells
        const auto start = input.ConsumeIntegralInRange<std::size_t>(0, 1999);
        const auto count = input.ConsumeIntegralInRange<std::size_t>(1, 400);
        const auto character = input.ConsumeIntegral<std::uint8_t>();
        const auto attribute = input.ConsumeIntegral<std::uint8_t>();
        const bool varied = input.ConsumeBool();
        // A run may cross row ends but is clipped at the 2000 cells of the 25 by 80 picture. With
        // varied set, the character steps by one per cell and wraps after 255.
        for (std::size_t k = start; k < start + count && k < 2000; ++k) {
          wanted.bytes[k * 2] = varied ? static_cast<std::uint8_t>(character + k) : character;
          wanted.bytes[k * 2 + 1] = attribute;
        }
        break;
      }
      case 1: {  // raw bytes over part of the buffer
        // An odd start puts the first byte on an attribute, so characters and attributes are not
        // kept in pairs.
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
        // Rows are read from a copy, since with a negative shift the loop would otherwise read
        // rows it had just overwritten. With rows 1 to 25 and by = 1, rows 1 to 24 take the
        // contents of 2 to 25 and row 25 keeps its own.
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
        // caps has to change along with the presenter and the model, because parse and the next
        // case's reset read the size from it or the terminal.
        caps.rows = input.ConsumeBool() ? 25 : input.ConsumeIntegralInRange(1, 60);
        caps.columns = input.ConsumeBool() ? 80 : input.ConsumeIntegralInRange(1, 200);
        presenter.resize(caps.rows, caps.columns);
        terminal.reset(caps.rows, caps.columns);
        break;
      }
      case 5:  // something else drew on the terminal
        // Both sides must be told together: the model falls back to old contents, so a cell the
        // presenter wrongly believes is still on screen fails the next comparison.
        presenter.invalidate();
        terminal.reset(caps.rows, caps.columns);
        break;
      // Two of the eight choices render, so several edits often pile up between frames.
      default: {
        ++frames;
        current_output.clear();
        presenter.render(wanted, cursor, current_output);
        parse(current_output, terminal, caps);
        // When the presenter reports the terminal too small, the picture cannot be expected, but
        // the bytes still had to parse.
        if (!presenter.too_small()) compare(terminal, wanted, cursor, caps);
        break;
      }
    }
  }
  // Covers edits made after the last render, and inputs that never chose one.
  current_output.clear();
  presenter.render(wanted, cursor, current_output);
  parse(current_output, terminal, caps);
  if (!presenter.too_small()) compare(terminal, wanted, cursor, caps);

  // The way back: default rendition, no scroll region, the cursor shown.
  current_output = presenter.restore_sequence();
  const std::string restore = current_output;
  // Applied to the model as the last frame left it, so the restore has to undo the state that is
  // really in force.
  parse(restore, terminal, caps);
  if (terminal.pen.foreground != -1 || terminal.pen.background != -1 || terminal.pen.bold ||
      terminal.pen.blink || terminal.pen.reverse) {
    fail("the restore sequence leaves a rendition");
  }
  // A region equal to the whole terminal counts as none, whether it was reset or never set.
  if (terminal.top != 1 || terminal.bottom != terminal.rows) fail("a scroll region is left");
  if (!terminal.visible) fail("the cursor is left hidden");
  if (terminal.line_drawing) fail("the line-drawing set is left on");
  return 0;
}
