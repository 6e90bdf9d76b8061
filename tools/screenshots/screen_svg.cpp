#include "tools/screenshots/screen_svg.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "support/reference/pc_colours.h"

namespace screenshots {

namespace {

constexpr int cell_width = 9;
constexpr int cell_height = 16;
constexpr int font_size = 15;
constexpr int baseline = 12;        // from the top of the cell
constexpr double line_width = 1.5;  // of a box-drawing line
constexpr double double_gap = 2;    // from the middle of a cell to each line of a double line

// The weight of one arm of a box-drawing glyph: none, a single line or a double line.
enum Arm : std::uint8_t { none = 0, single = 1, twin = 2 };

// The box-drawing glyphs of code page 437 by the arms that leave the middle of the cell.
struct BoxGlyph {
  char32_t code;
  Arm up, down, left, right;
};
constexpr std::array<BoxGlyph, 40> box_glyphs{{
    {U'─', none, none, single, single},     {U'│', single, single, none, none},
    {U'┌', none, single, none, single},     {U'┐', none, single, single, none},
    {U'└', single, none, none, single},     {U'┘', single, none, single, none},
    {U'├', single, single, none, single},   {U'┤', single, single, single, none},
    {U'┬', none, single, single, single},   {U'┴', single, none, single, single},
    {U'┼', single, single, single, single}, {U'═', none, none, twin, twin},
    {U'║', twin, twin, none, none},         {U'╒', none, single, none, twin},
    {U'╓', none, twin, none, single},       {U'╔', none, twin, none, twin},
    {U'╕', none, single, twin, none},       {U'╖', none, twin, single, none},
    {U'╗', none, twin, twin, none},         {U'╘', single, none, none, twin},
    {U'╙', twin, none, none, single},       {U'╚', twin, none, none, twin},
    {U'╛', single, none, twin, none},       {U'╜', twin, none, single, none},
    {U'╝', twin, none, twin, none},         {U'╞', single, single, none, twin},
    {U'╟', twin, twin, none, single},       {U'╠', twin, twin, none, twin},
    {U'╡', single, single, twin, none},     {U'╢', twin, twin, single, none},
    {U'╣', twin, twin, twin, none},         {U'╤', none, single, twin, twin},
    {U'╥', none, twin, single, single},     {U'╦', none, twin, twin, twin},
    {U'╧', single, none, twin, twin},       {U'╨', twin, none, single, single},
    {U'╩', twin, none, twin, twin},         {U'╪', single, single, twin, twin},
    {U'╫', twin, twin, single, single},     {U'╬', twin, twin, twin, twin},
}};

const BoxGlyph* find_box_glyph(char32_t code) {
  for (const BoxGlyph& glyph : box_glyphs) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

// A block glyph: the part of the cell it covers (in eighths) and how much of the foreground
// shows there (the shades mix it with the background).
struct BlockGlyph {
  char32_t code;
  int left, top, right, bottom;  // eighths of the cell
  double opacity;
};
constexpr std::array<BlockGlyph, 8> block_glyphs{{
    {U'█', 0, 0, 8, 8, 1},
    {U'▀', 0, 0, 8, 4, 1},
    {U'▄', 0, 4, 8, 8, 1},
    {U'▌', 0, 0, 4, 8, 1},
    {U'▐', 4, 0, 8, 8, 1},
    {U'░', 0, 0, 8, 8, 0.25},
    {U'▒', 0, 0, 8, 8, 0.5},
    {U'▓', 0, 0, 8, 8, 0.75},
}};

const BlockGlyph* find_block_glyph(char32_t code) {
  for (const BlockGlyph& glyph : block_glyphs) {
    if (glyph.code == code) return &glyph;
  }
  return nullptr;
}

// A number for an SVG attribute: at most two decimals, no trailing zeros.
std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

// A rectangle as a closed sub-path.
std::string rectangle(double x, double y, double width, double height) {
  std::string path = "M";
  path += number(x);
  path += ' ';
  path += number(y);
  path += 'h';
  path += number(width);
  path += 'v';
  path += number(height);
  path += 'h';
  path += number(-width);
  path += 'z';
  return path;
}

// How far past the middle of the cell a line of an arm reaches, towards the far side (a
// negative distance stops short of the middle). A line of a double arm stops at the crossing
// arm on its own side (`side`) or, with none there, turns into the far line of the opposite
// one (`other`); a single line meets double arms across it at their near line when both are
// there, else at the far one.
double twin_line_stop(Arm side, Arm other) {
  if (side == twin) return -double_gap;  // meets the near line of the crossing double arm
  if (side == single) return 0;
  if (other == twin) return double_gap;  // turns a corner into the far line
  return 0;
}
double single_line_stop(Arm first, Arm second) {
  if (first == twin && second == twin) return -double_gap;
  if (first == twin || second == twin) return double_gap;
  return 0;
}

// The sub-paths of a box-drawing glyph whose cell starts at (x, y). Each line runs from the
// cell's edge to where it meets the lines of the arms across it, plus half a line width so
// the joins close.
std::string box_path(const BoxGlyph& glyph, double x, double y) {
  const double middle_x = x + cell_width / 2.0;
  const double middle_y = y + cell_height / 2.0;
  const double half = line_width / 2;
  std::string path;
  // A horizontal line at height line_y from the edge at edge_x to the stop.
  auto horizontal = [&](double line_y, double edge_x, double stop_x) {
    const double from = std::min(edge_x, stop_x), to = std::max(edge_x, stop_x);
    path += rectangle(from, line_y - half, to - from, line_width);
  };
  auto vertical = [&](double line_x, double edge_y, double stop_y) {
    const double from = std::min(edge_y, stop_y), to = std::max(edge_y, stop_y);
    path += rectangle(line_x - half, from, line_width, to - from);
  };
  // direction -1: the arm goes left (or up) from the middle, +1 right (or down).
  auto horizontal_arm = [&](Arm arm, double direction) {
    const double edge = direction < 0 ? x : x + cell_width;
    if (arm == single) {
      const double stop = single_line_stop(glyph.up, glyph.down);
      horizontal(middle_y, edge, middle_x + direction * (-stop - half));
    } else if (arm == twin) {
      const double upper = twin_line_stop(glyph.up, glyph.down);
      const double lower = twin_line_stop(glyph.down, glyph.up);
      horizontal(middle_y - double_gap, edge, middle_x + direction * (-upper - half));
      horizontal(middle_y + double_gap, edge, middle_x + direction * (-lower - half));
    }
  };
  auto vertical_arm = [&](Arm arm, double direction) {
    const double edge = direction < 0 ? y : y + cell_height;
    if (arm == single) {
      const double stop = single_line_stop(glyph.left, glyph.right);
      vertical(middle_x, edge, middle_y + direction * (-stop - half));
    } else if (arm == twin) {
      const double left = twin_line_stop(glyph.left, glyph.right);
      const double right = twin_line_stop(glyph.right, glyph.left);
      vertical(middle_x - double_gap, edge, middle_y + direction * (-left - half));
      vertical(middle_x + double_gap, edge, middle_y + direction * (-right - half));
    }
  };
  horizontal_arm(glyph.left, -1);
  horizontal_arm(glyph.right, 1);
  vertical_arm(glyph.up, -1);
  vertical_arm(glyph.down, 1);
  return path;
}

std::string escape_xml(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '&') {
      out += "&amp;";
    } else if (c == '<') {
      out += "&lt;";
    } else if (c == '>') {
      out += "&gt;";
    } else {
      out += c;
    }
  }
  return out;
}

// What is drawn, collected by paint so that each colour is one element.
struct Drawing {
  // Background runs, shapes and glyph runs, by fill (colour and opacity) and blink.
  std::map<std::pair<std::string, bool>, std::string> shapes;
  std::vector<std::pair<bool, std::string>> texts;  // (blinks, <text> element)
  std::string backdrop;                             // the colour most of the background has
  std::map<std::string, std::string> backgrounds;   // colour -> sub-paths
};

std::string fill_of(const std::string& colour, double opacity) {
  return opacity >= 1 ? "fill=\"" + colour + "\""
                      : "fill=\"" + colour + "\" fill-opacity=\"" + number(opacity) + "\"";
}

std::uint8_t attribute_at(const support::EmulatorScreen& screen, int row, int column,
                          const SvgOptions& options) {
  const auto attribute = screen.pc_attribute(row, column, options.rendering);
  if (!attribute) {
    const support::EmulatorCell cell = screen.cell(row, column);
    throw std::runtime_error("row " + std::to_string(row) + ", column " + std::to_string(column) +
                             ": no PC attribute for '" + cell.text + "' in " +
                             support::to_string(cell.foreground) + " on " +
                             support::to_string(cell.background));
  }
  return *attribute;
}

// One row's backgrounds, as runs of one colour over the backdrop.
void paint_backgrounds(const support::EmulatorScreen& screen, int row, const SvgOptions& options,
                       Drawing& drawing) {
  int column = 1;
  while (column <= options.columns) {
    const int colour = attribute_at(screen, row, column, options) >> 4 & 7;
    int end = column + 1;
    while (end <= options.columns && (attribute_at(screen, row, end, options) >> 4 & 7) == colour) {
      ++end;
    }
    const std::string rgb = vga_colour(colour);
    if (rgb != drawing.backdrop) {
      drawing.backgrounds[rgb] += rectangle((column - 1) * cell_width, (row - 1) * cell_height,
                                            (end - column) * cell_width, cell_height);
    }
    column = end;
  }
}

// One row's glyphs: shapes for blocks and frames, text runs of one colour for the rest.
void paint_glyphs(const support::EmulatorScreen& screen, int row, const SvgOptions& options,
                  Drawing& drawing) {
  const double y = (row - 1) * cell_height;
  std::string run_text, run_x, run_colour;
  bool run_blinks = false;
  auto end_run = [&] {
    if (run_text.empty()) return;
    drawing.texts.emplace_back(run_blinks, "<text fill=\"" + run_colour + "\" x=\"" + run_x +
                                               "\" y=\"" + number(y + baseline) + "\">" +
                                               escape_xml(run_text) + "</text>");
    run_text.clear();
    run_x.clear();
  };
  for (int column = 1; column <= options.columns; ++column) {
    const support::EmulatorCell cell = screen.cell(row, column);
    const std::uint8_t attribute = attribute_at(screen, row, column, options);
    const std::string colour = vga_colour(attribute & 15);
    const bool blinks = (attribute & 0x80) != 0;
    const double x = (column - 1) * cell_width;
    const BoxGlyph* box = find_box_glyph(cell.code);
    const BlockGlyph* block = find_block_glyph(cell.code);
    if (cell.width == 0 || cell.blank() || box || block) {
      end_run();
      if (box) drawing.shapes[{fill_of(colour, 1), blinks}] += box_path(*box, x, y);
      if (block) {
        drawing.shapes[{fill_of(colour, block->opacity), blinks}] +=
            rectangle(x + block->left * cell_width / 8.0, y + block->top * cell_height / 8.0,
                      (block->right - block->left) * cell_width / 8.0,
                      (block->bottom - block->top) * cell_height / 8.0);
      }
      continue;
    }
    if (!run_text.empty() && (colour != run_colour || blinks != run_blinks)) end_run();
    run_colour = colour;
    run_blinks = blinks;
    if (!run_x.empty()) run_x += ' ';
    run_x += number(x);
    run_text += cell.text;
  }
  end_run();
}

// The colour most cells have as background, so only the others need shapes.
std::string most_common_background(const support::EmulatorScreen& screen,
                                   const SvgOptions& options) {
  std::array<int, 8> counts{};
  for (int row = 1; row <= options.rows; ++row) {
    for (int column = 1; column <= options.columns; ++column) {
      ++counts[static_cast<std::size_t>(attribute_at(screen, row, column, options) >> 4 & 7)];
    }
  }
  const auto most = std::max_element(counts.begin(), counts.end()) - counts.begin();
  return vga_colour(static_cast<int>(most));
}

std::string elements(const Drawing& drawing, bool blinking) {
  std::string out;
  for (const auto& [key, path] : drawing.shapes) {
    if (key.second == blinking) out += "<path " + key.first + " d=\"" + path + "\"/>\n";
  }
  for (const auto& [blinks, text] : drawing.texts) {
    if (blinks == blinking) out += text + "\n";
  }
  return out;
}

}  // namespace

std::string vga_colour(int pc_colour) {
  char text[8];
  std::snprintf(
      text, sizeof text, "#%06X",
      static_cast<unsigned>(reference::vga_palette[static_cast<std::size_t>(pc_colour & 15)]));
  return text;
}

std::string screen_svg(const support::EmulatorScreen& screen, const SvgOptions& options) {
  Drawing drawing;
  drawing.backdrop = most_common_background(screen, options);
  for (int row = 1; row <= options.rows; ++row) {
    paint_backgrounds(screen, row, options, drawing);
    paint_glyphs(screen, row, options, drawing);
  }
  const std::string width = std::to_string(options.columns * cell_width);
  const std::string height = std::to_string(options.rows * cell_height);
  std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" +
                    height + "\" viewBox=\"0 0 " + width + " " + height +
                    "\" font-family=\"'DejaVu Sans Mono', 'Liberation Mono', Consolas, "
                    "monospace\" font-size=\"" +
                    std::to_string(font_size) + "\">\n";
  svg += "<title>" + escape_xml(options.title) + "</title>\n";
  svg +=
      "<style>.blink { animation: blink 1.07s step-end infinite; }"
      " @keyframes blink { 50% { opacity: 0; } }</style>\n";
  svg += "<rect width=\"" + width + "\" height=\"" + height + "\" fill=\"" + drawing.backdrop +
         "\"/>\n";
  for (const auto& [colour, path] : drawing.backgrounds) {
    svg += "<path fill=\"" + colour + "\" d=\"" + path + "\"/>\n";
  }
  svg += elements(drawing, false);
  std::string blinking = elements(drawing, true);
  const support::EmulatorScreen::CursorState cursor = screen.cursor();
  if (options.cursor && cursor.visible && cursor.row <= options.rows &&
      cursor.column <= options.columns) {
    const std::uint8_t attribute = attribute_at(screen, cursor.row, cursor.column, options);
    blinking +=
        "<path fill=\"" + vga_colour(attribute & 15) + "\" d=\"" +
        rectangle((cursor.column - 1) * cell_width, cursor.row * cell_height - 3, cell_width, 2) +
        "\"/>\n";
  }
  if (!blinking.empty()) svg += "<g class=\"blink\">\n" + blinking + "</g>\n";
  svg += "</svg>\n";
  return svg;
}

}  // namespace screenshots
