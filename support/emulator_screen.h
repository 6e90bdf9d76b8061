// A terminal emulator's screen (libvterm) of a given size: program output is fed in, cells,
// the cursor and what else the emulator saw are read back. Positions are 1-based (row 1 is
// the top row).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace support {

// A colour as libvterm reports it: the terminal's default, a palette index (SGR 30-37,
// 90-97, 38;5;n) or a direct RGB value (SGR 38;2;r;g;b).
struct Colour {
  enum class Kind { default_colour, indexed, rgb };
  Kind kind = Kind::default_colour;
  std::uint8_t index = 0;                     // valid for indexed
  std::uint8_t red = 0, green = 0, blue = 0;  // valid for rgb
  friend bool operator==(const Colour&, const Colour&) = default;
};
std::string to_string(const Colour& colour);  // "default", "index 4", "rgb 0000aa"

// One cell of the emulator's screen.
struct EmulatorCell {
  std::string text;   // the glyph in UTF-8; "" for a cell nothing was written to
  char32_t code = 0;  // the first code point; 0 for such an empty cell
  int width = 1;      // 2 for the left half of a wide glyph
  Colour foreground, background;
  bool bold = false, blink = false, reverse = false, underline = false, italic = false;
  // Empty, a space or a no-break space: shows no glyph.
  bool blank() const { return code == 0 || code == U' ' || code == U'\u00A0'; }
};
// The glyph, its code point and its rendition, for messages.
std::string describe(const EmulatorCell& cell);

// How a program's PC attributes are expected to appear, for mapping cells back to them.
enum class Rendering {
  colour16,      // ANSI indexes 0-15 for foregrounds, 0-7 for backgrounds, SGR 5 for blink
  colour8_bold,  // ANSI indexes 0-7, bright foregrounds as bold
  monochrome,    // no colours: 0x07 normal, bold for intensity, reverse for a light background
  direct,        // RGB values of the VGA palette
};

// An attribute as two upper-case hex digits.
std::string attribute_hex(std::uint8_t attribute);

class EmulatorScreen {
 public:
  EmulatorScreen(int rows, int columns);
  ~EmulatorScreen();
  EmulatorScreen(const EmulatorScreen&) = delete;
  EmulatorScreen& operator=(const EmulatorScreen&) = delete;

  // Feeds program output into the emulator.
  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Cells outside the screen read as empty.
  EmulatorCell cell(int row, int column) const;
  // The glyphs of a row from the given column as UTF-8, empty cells as spaces.
  std::string row_text(int row, int first_column = 1, int count = -1) const;
  // Every row, one per line.
  std::string dump_text() const;
  // Every row's attributes as two hex digits per cell ("??" where a cell does not map).
  std::string dump_attributes(Rendering rendering) const;

  // The PC attribute a cell shows under the rendering, or nothing when it cannot be one (an
  // RGB colour under colour16, a colour under monochrome, a bright background, ...). Default
  // colours count as light grey (7) on black (0).
  std::optional<std::uint8_t> pc_attribute(int row, int column, Rendering rendering) const;

  struct CursorState {
    int row = 1, column = 1;
    bool visible = true;
  };
  CursorState cursor() const;

  // What the emulator saw besides cells; tests check that nothing unexpected happened.
  struct Events {
    int bells = 0;
    int scrolled_off = 0;  // lines pushed off the top of the whole screen
    int unrecognised = 0;  // control, CSI, OSC or DCS sequences libvterm did not act on
    int resizes = 0;
    bool alternate_screen = false;        // currently on the alternate screen
    std::string title;                    // last window title set, if any
    std::vector<std::string> properties;  // every terminal property change, in order
    std::string answers;                  // what the emulator answered (DSR, DA ...)
  };
  const Events& events() const;
  // The pen (current SGR state): true when it is plain, with default colours.
  bool pen_is_default() const;

  // Bytes the emulator wants to send back (answers to queries); taken by the session.
  std::string take_answers();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rows_, columns_;
};

}  // namespace support
