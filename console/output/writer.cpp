/*
 * Turns requests about the cursor, rendition, character set and scroll region into escape
 * sequences, and keeps the settings in step with the bytes appended, so that a setting already in
 * force is not sent again. The settings describe the terminal once it has taken in those bytes, so
 * the two must be kept together. A cursor row of 0 or an empty pen means not known, and the next
 * move or pen is then sent whole. Erasing and scrolling act with the pen and region in force, so
 * these are set first.
 */
#include "console/output/writer.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace console {
namespace {

// The VGA palette in PC order.
constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// An SGR sequence being made, on the stack: the longest, with both colours direct, has 45
// bytes.
struct SgrText {
  std::array<char, 64> bytes;
  std::size_t length = 0;

  void add(char c) { bytes[length++] = c; }
  void add(std::string_view text) {
    for (const char c : text) add(c);
  }
  void add_number(int value) {  // 0-255
    char* at = bytes.data() + length;
    length = static_cast<std::size_t>(std::to_chars(at, bytes.data() + bytes.size(), value).ptr -
                                      bytes.data());
  }
  // Starts a parameter: after ESC [ when it is the first.
  void next_parameter() { length == 0 ? add("\x1b[") : add(';'); }
  std::string_view text() const { return {bytes.data(), length}; }
};

// `38;2;r;g;b` or `48;2;r;g;b` for an ANSI colour.
void add_rgb(SgrText& sgr, int introducer, int ansi) {
  // Swapping red and blue is its own inverse, so the table serves here too: ANSI 9 becomes 1, then
  // 4, then 12, which is 0xFF5555.
  const int pc = ansi_of_pc[static_cast<std::size_t>(ansi & 7)] | (ansi & 8);  // the swap undone
  const std::uint32_t rgb = vga_palette[static_cast<std::size_t>(pc)];
  sgr.add_number(introducer);
  sgr.add(";2;");
  sgr.add_number(static_cast<int>((rgb >> 16) & 0xFF));
  sgr.add(';');
  sgr.add_number(static_cast<int>((rgb >> 8) & 0xFF));
  sgr.add(';');
  sgr.add_number(static_cast<int>(rgb & 0xFF));
}

void add_foreground(SgrText& sgr, int ansi, ColourKind kind) {
  if (kind == ColourKind::direct) {
    add_rgb(sgr, 38, ansi);
  } else {
    sgr.add_number(ansi < 8 ? 30 + ansi : 90 + ansi - 8);
  }
}

void add_background(SgrText& sgr, int ansi, ColourKind kind) {
  if (kind == ColourKind::direct) {
    add_rgb(sgr, 48, ansi);
  } else {
    // Holds for colours 0-7 only: 8 would give 48, which introduces a direct colour.
    sgr.add_number(40 + ansi);
  }
}

SgrText whole_sgr(const Pen& pen, ColourKind kind) {
  SgrText sgr;
  sgr.add("\x1b[0");
  if (pen.bold) sgr.add(";1");
  if (pen.blink) sgr.add(";5");
  if (pen.reverse) sgr.add(";7");
  if (pen.foreground != Pen::default_colour) {
    sgr.add(';');
    add_foreground(sgr, pen.foreground, kind);
  }
  if (pen.background != Pen::default_colour) {
    sgr.add(';');
    add_background(sgr, pen.background, kind);
  }
  sgr.add('m');
  return sgr;
}

// Appends the number in decimal.
void append_number(std::string& out, int value) {
  char digits[12];
  const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
  out.append(digits, static_cast<std::size_t>(end - digits));
}

void append_cup(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    append_number(out, row);
    if (column != 1) {
      out += ';';
      append_number(out, column);
    }
  }
  out += 'H';
}

}  // namespace

TerminalWriter::TerminalWriter(const TerminalCapabilities& capabilities, TerminalSettings& settings,
                               std::string& out)
    : capabilities_(capabilities),
      colour_kind_(colour_kind_of(capabilities)),
      settings_(settings),
      out_(out) {}

void TerminalWriter::move_to(int row, int column) {
  TerminalSettings& s = settings_;
  if (s.cursor_row == row && s.cursor_column == column) return;
  // The row stays known while the column is 0 after a glyph in the last column, so a carriage
  // return or an absolute column still lands right.
  if (s.cursor_row == row && column == 1) {
    out_ += '\r';
  } else if (s.cursor_row == row && capabilities_.column_address) {
    out_ += "\x1b[";
    append_number(out_, column);
    // A line feed on the region's last row would scroll, so the region's bottom must be known and
    // the cursor not on it.
    out_ += 'G';
  } else if (s.cursor_row != 0 && s.cursor_row + 1 == row && column == 1 && s.region_bottom != 0 &&
             s.cursor_row != s.region_bottom) {
    out_ += "\r\n";
  } else {
    append_cup(out_, row, column);
  }
  s.cursor_row = row;
  s.cursor_column = column;
}

void TerminalWriter::set_pen(const Pen& pen) {
  if (settings_.pen == pen) return;
  if (settings_.pen) {
    append_sgr_change(*settings_.pen, pen, colour_kind_, out_);
  } else {
    append_sgr(pen, colour_kind_, out_);
  }
  settings_.pen = pen;
}

void TerminalWriter::set_line_drawing(bool on) {
  if (settings_.line_drawing == on) return;
  if (capabilities_.utf8) {  // never switched on: lines are characters of their own
    settings_.line_drawing = false;
    return;
  }
  if (on) {
    if (!settings_.line_drawing_enabled) out_ += capabilities_.enable_acs;
    settings_.line_drawing_enabled = true;
    out_ += capabilities_.enter_acs;
  } else {
    out_ += capabilities_.exit_acs;
  }
  settings_.line_drawing = on;
}

// Cells are counted apart from bytes because a UTF-8 glyph can take several. The column must be
// known and the run must fit in the row.
void TerminalWriter::put_narrow_glyphs(std::string_view bytes, int cells) {
  if (cells == 0) return;
  out_ += bytes;
  // After a glyph in the terminal's last column the cursor waits there to wrap.
  const int last = settings_.cursor_column + cells - 1;
  // On 80 columns, 3 cells from column 78 end in column 80 and store 0, which matches no column
  // asked for later; 2 cells store 80.
  settings_.cursor_column = last >= capabilities_.columns ? 0 : last + 1;
}

void TerminalWriter::put_text(std::string_view text) {
  TerminalSettings& s = settings_;
  out_ += text;
  const int length = static_cast<int>(text.size());
  // Each byte counts as one column. Text that runs past the last column may wrap, so the row is
  // forgotten too: on 80 columns, 3 bytes from column 78 make 81.
  if (s.cursor_row == 0 || s.cursor_column == 0 ||
      s.cursor_column + length > capabilities_.columns) {
    s.cursor_row = s.cursor_column = 0;
    return;
  }
  s.cursor_column += length;
}

TerminalCell erase_look(const TerminalCapabilities& capabilities,
                        const TerminalSettings& settings) {
  if (!settings.pen) return unknown_cell;
  const Pen& pen = *settings.pen;
  if (pen == default_pen) return TerminalCell{' ', default_pen};
  if (!capabilities.background_colour_erase || pen.blink || pen.reverse) return unknown_cell;
  return TerminalCell{' ', blank_pen(pen)};
}

TerminalCell TerminalWriter::erase_look() const {
  return console::erase_look(capabilities_, settings_);
}

// This and the erases below leave the cursor where it is, so no setting changes. The blanks get
// the look erase_look works out for the pen in force.
void TerminalWriter::erase_to_end_of_line() {
  out_ += "\x1b[K";
}

void TerminalWriter::erase_characters(int count) {
  out_ += "\x1b[";
  append_number(out_, count);
  out_ += 'X';
}

void TerminalWriter::erase_below() {
  out_ += "\x1b[J";
}

void TerminalWriter::erase_above() {
  out_ += "\x1b[1J";
}

void TerminalWriter::erase_all() {
  out_ += "\x1b[2J";
}

void TerminalWriter::set_region(int top, int bottom) {
  if (settings_.region_top == top && settings_.region_bottom == bottom) return;
  out_ += "\x1b[";
  if (top != 1 || bottom != capabilities_.rows) {
    append_number(out_, top);
    out_ += ';';
    append_number(out_, bottom);
  }
  out_ += 'r';
  settings_.region_top = top;
  settings_.region_bottom = bottom;
  // The terminal moves the cursor home when it takes a region; without this the next move_to could
  // leave out a move it needs.
  settings_.cursor_row = 1;
  settings_.cursor_column = 1;
}

// A line feed on the region's last row moves its content up, and ESC M on its first row moves it
// down. With region 3-10 and rows = 2, rows 5-10 come to 3-8 and 9-10 are left blank. The cursor
// stays put, so its stored place remains right.
void TerminalWriter::scroll(int rows) {
  if (rows > 0) {
    move_to(settings_.region_bottom, 1);
    out_.append(static_cast<std::size_t>(rows), '\n');
  } else {
    move_to(settings_.region_top, 1);
    for (int i = 0; i < -rows; ++i) out_ += "\x1bM";
  }
}

void TerminalWriter::show_cursor() {
  if (settings_.cursor_visible == true) return;
  out_ += "\x1b[?25h";
  settings_.cursor_visible = true;
}

void TerminalWriter::hide_cursor() {
  if (settings_.cursor_visible == false) return;
  out_ += "\x1b[?25l";
  settings_.cursor_visible = false;
}

// Sends the pen, region and cursor without looking at the settings, so it works from an unknown
// state. The cursor's visibility is left as it was.
void TerminalWriter::reset() {
  TerminalSettings& s = settings_;
  if (!capabilities_.utf8 && s.line_drawing != false) out_ += capabilities_.exit_acs;
  s.line_drawing = false;
  s.line_drawing_enabled = false;
  out_ += "\x1b[0m\x1b[r\x1b[H";
  s.pen = default_pen;
  s.cursor_row = s.cursor_column = 1;
  s.region_top = 1;
  s.region_bottom = capabilities_.rows;
}

// Takes no settings, so the bytes hold for any state. The region is reset before the cursor is
// placed because that reset moves it home.
std::string restore_bytes(const TerminalCapabilities& capabilities, int last_row) {
  std::string out = "\x1b[0m";
  if (!capabilities.utf8) out += capabilities.exit_acs;
  out += "\x1b[r\x1b[?25h";
  // Without a row below the picture the cursor stays on its last row: a line end there would
  // scroll the top row away.
  append_cup(out, std::clamp(last_row + 1, 1, std::max(capabilities.rows, 1)), 1);
  return out;
}

void append_sgr(const Pen& pen, ColourKind kind, std::string& out) {
  out += whole_sgr(pen, kind).text();
}

void append_sgr_change(const Pen& from, const Pen& to, ColourKind kind, std::string& out) {
  // Equal pens must stop here: ESC [ comes with the first parameter, so without one a bare m would
  // be printed.
  if (from == to) return;
  // The short form can only add; taking off an attribute or going back to a default colour needs
  // the 0. Without direct colours, red to bold red gives ESC[1m, and bold red to red gives
  // ESC[0;31m.
  const bool switches_off =
      (from.bold && !to.bold) || (from.blink && !to.blink) || (from.reverse && !to.reverse) ||
      (from.foreground != Pen::default_colour && to.foreground == Pen::default_colour) ||
      (from.background != Pen::default_colour && to.background == Pen::default_colour);
  if (switches_off) {
    append_sgr(to, kind, out);
    return;
  }
  // Only the parameters that change: always shorter than the whole, which adds "0;".
  SgrText parts;
  if (to.bold && !from.bold) {
    parts.next_parameter();
    parts.add('1');
  }
  if (to.blink && !from.blink) {
    parts.next_parameter();
    parts.add('5');
  }
  if (to.reverse && !from.reverse) {
    parts.next_parameter();
    parts.add('7');
  }
  // A foreground that differs cannot be the default here, since that case went to the whole
  // sequence; add_foreground has no parameter for it.
  if (to.foreground != from.foreground) {
    parts.next_parameter();
    add_foreground(parts, to.foreground, kind);
  }
  if (to.background != from.background) {
    parts.next_parameter();
    add_background(parts, to.background, kind);
  }
  parts.add('m');
  out += parts.text();
}

}  // namespace console
