#include "console/output/pens.h"

#include <array>
#include <string_view>

namespace console {
namespace {

// PC colour number to ANSI colour number and back: bits 0 and 2 swapped.
constexpr std::array<std::int8_t, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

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
    if (value >= 100) add(static_cast<char>('0' + value / 100));
    if (value >= 10) add(static_cast<char>('0' + value / 10 % 10));
    add(static_cast<char>('0' + value % 10));
  }
  // Starts a parameter: after ESC [ when it is the first.
  void next_parameter() { length == 0 ? add("\x1b[") : add(';'); }
  std::string_view text() const { return {bytes.data(), length}; }
};

// `38;2;r;g;b` or `48;2;r;g;b` for an ANSI colour.
void add_rgb(SgrText& sgr, int introducer, int ansi) {
  const int pc = ansi_of_pc[static_cast<std::size_t>(ansi & 7)] | (ansi & 8);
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

}  // namespace

ColourKind colour_kind_of(const TerminalCapabilities& capabilities) {
  if (capabilities.colours < 8) return ColourKind::monochrome;
  if (capabilities.direct_colour) return ColourKind::direct;
  return capabilities.colours >= 16 ? ColourKind::sixteen : ColourKind::eight_with_bold;
}

Pen pen_of(std::uint8_t attribute, ColourKind kind) {
  const int foreground = attribute & 15;
  const int background = (attribute >> 4) & 7;
  Pen pen;
  pen.blink = (attribute & 0x80) != 0;
  if (kind == ColourKind::monochrome) {
    pen.reverse = background == 7;
    pen.bold = (foreground & 8) != 0;
    return pen;
  }
  const std::int8_t ansi = ansi_of_pc[static_cast<std::size_t>(foreground & 7)];
  if (kind == ColourKind::eight_with_bold) {
    pen.foreground = ansi;
    pen.bold = foreground >= 8;
  } else {
    pen.foreground = static_cast<std::int8_t>(foreground >= 8 ? ansi + 8 : ansi);
  }
  pen.background = ansi_of_pc[static_cast<std::size_t>(background)];
  return pen;
}

bool shows_glyph(std::uint8_t attribute, ColourKind kind) {
  return kind != ColourKind::monochrome || (attribute & 15) != ((attribute >> 4) & 7);
}

Pen blank_look(const Pen& pen) {
  if (pen == default_pen) return pen;
  Pen look = pen;
  look.foreground = Pen::default_colour;
  look.bold = false;
  return look;
}

void append_sgr(const Pen& pen, ColourKind kind, std::string& out) {
  out += whole_sgr(pen, kind).text();
}

void append_sgr_change(const Pen& from, const Pen& to, ColourKind kind, std::string& out) {
  if (from == to) return;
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
