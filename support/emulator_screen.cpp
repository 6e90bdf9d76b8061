/*
 * Runs a program's output through libvterm and maps what appears on its screen back to PC text
 * attributes. Bytes given to feed make libvterm update its own cells and call the static functions
 * of Impl, which record bells, property changes, sequences it did not act on and answers in one
 * shared Impl. Reads go the other way: cell copies a libvterm cell into plain data, and the text
 * and attribute dumps are built on it. The constructor must register the callbacks before any
 * input, or events would be lost.
 */
#include "support/emulator_screen.h"

#include <vterm.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "support/reference/pc_colours.h"
#include "support/utf8.h"

namespace support {
namespace {

// The default test comes first because libvterm marks a default colour with a flag on top of an
// indexed or RGB value, which would otherwise be reported as an explicit colour.
Colour convert_colour(const VTermColor& colour, bool foreground) {
  Colour result;
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&colour) : VTERM_COLOR_IS_DEFAULT_BG(&colour)) {
    return result;
  }
  if (VTERM_COLOR_IS_INDEXED(&colour)) {
    result.kind = Colour::Kind::indexed;
    result.index = colour.indexed.idx;
  } else {
    result.kind = Colour::Kind::rgb;
    result.red = colour.rgb.red;
    result.green = colour.rgb.green;
    result.blue = colour.rgb.blue;
  }
  return result;
}

// A colour as a PC colour number under the rendering; default_pc for the terminal default.
std::optional<int> pc_colour(const Colour& colour, Rendering rendering, int default_pc,
                             int highest_index) {
  switch (colour.kind) {
    case Colour::Kind::default_colour:
      return default_pc;
    case Colour::Kind::indexed:
      // Palette entries above the limit have no PC colour here: index 12 passes as a foreground
      // with limit 15 but not as a background with limit 7.
      if (rendering == Rendering::monochrome || colour.index > highest_index) return std::nullopt;
      return reference::ansi_to_pc(colour.index);
    case Colour::Kind::rgb: {
      if (rendering != Rendering::direct) return std::nullopt;
      // Packs the parts as 0xRRGGBB: red 0xAA, green 0x55 and blue 0 give 0xAA5500.
      const std::uint32_t value = static_cast<std::uint32_t>(colour.red) << 16 |
                                  static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
      const int pc = reference::vga_colour_of(value);
      if (pc < 0) return std::nullopt;
      return pc;
    }
  }
  return std::nullopt;
}

std::string hex2(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Colours and cells

std::string attribute_hex(std::uint8_t attribute) {
  return hex2(attribute);
}

std::string describe(const EmulatorCell& cell) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cell.code));
  std::string text = "'" + (cell.code == 0 ? std::string() : cell.text) + "' " + code;
  text += " fg " + to_string(cell.foreground) + " bg " + to_string(cell.background);
  if (cell.bold) text += " bold";
  if (cell.blink) text += " blink";
  if (cell.reverse) text += " reverse";
  if (cell.underline) text += " underline";
  if (cell.italic) text += " italic";
  return text;
}

std::string to_string(const Colour& colour) {
  switch (colour.kind) {
    case Colour::Kind::default_colour:
      return "default";
    case Colour::Kind::indexed:
      return "index " + std::to_string(colour.index);
    case Colour::Kind::rgb:
      return "rgb " + hex2(colour.red) + hex2(colour.green) + hex2(colour.blue);
  }
  return "?";
}

// ---------------------------------------------------------------------------------------
// EmulatorScreen

struct EmulatorScreen::Impl {
  // Owns the state and screen below, which libvterm creates inside it and frees with it.
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  Events events;
  bool cursor_visible = true;
  std::string answers;  // not yet sent back to the program

  // libvterm takes plain C function pointers, so the callbacks are static and get their Impl back
  // through user. Returning 1 tells libvterm the event was handled.
  static int settermprop(VTermProp prop, VTermValue* value, void* user) {
    auto* self = static_cast<Impl*>(user);
    std::string entry;
    switch (prop) {
      case VTERM_PROP_CURSORVISIBLE:
        self->cursor_visible = value->boolean != 0;
        entry = std::string("cursor visible ") + (value->boolean ? "on" : "off");
        break;
      case VTERM_PROP_ALTSCREEN:
        self->events.alternate_screen = value->boolean != 0;
        entry = std::string("alternate screen ") + (value->boolean ? "on" : "off");
        break;
      case VTERM_PROP_TITLE:
        self->events.title = value->string != nullptr ? value->string : "";
        entry = "title " + self->events.title;
        break;
      case VTERM_PROP_ICONNAME:
        entry = "icon name";
        break;
      case VTERM_PROP_REVERSE:
        entry = std::string("reverse screen ") + (value->boolean ? "on" : "off");
        break;
      case VTERM_PROP_CURSORBLINK:
        entry = std::string("cursor blink ") + (value->boolean ? "on" : "off");
        break;
      case VTERM_PROP_CURSORSHAPE:
        entry = "cursor shape " + std::to_string(value->number);
        break;
      case VTERM_PROP_MOUSE:
        entry = "mouse " + std::to_string(value->number);
        break;
      default:
        entry = "property " + std::to_string(static_cast<int>(prop));
        break;
    }
    self->events.properties.push_back(entry);
    return 1;
  }
  static int bell(void* user) {
    ++static_cast<Impl*>(user)->events.bells;
    return 1;
  }
  static int pushline(int, const VTermScreenCell*, void* user) {
    ++static_cast<Impl*>(user)->events.scrolled_off;
    return 1;
  }
  static int resized(int, int, void* user) {
    ++static_cast<Impl*>(user)->events.resizes;
    return 1;
  }
  static int unrecognised_control(unsigned char, void* user) {
    ++static_cast<Impl*>(user)->events.unrecognised;
    return 1;
  }
  static int unrecognised_csi(const char*, const long[], int, const char*, char, void* user) {
    ++static_cast<Impl*>(user)->events.unrecognised;
    return 1;
  }
  static int unrecognised_string(const char*, size_t, void* user) {
    ++static_cast<Impl*>(user)->events.unrecognised;
    return 1;
  }
  static void output(const char* bytes, size_t length, void* user) {
    auto* self = static_cast<Impl*>(user);
    // Kept twice: take_answers empties the first copy, while the one in events grows for the life
    // of the screen as a record.
    self->answers.append(bytes, length);
    self->events.answers.append(bytes, length);
  }
};

EmulatorScreen::EmulatorScreen(int rows, int columns)
    : impl_(std::make_unique<Impl>()), rows_(rows), columns_(columns) {
  // libvterm keeps the address of this table rather than a copy, so it must outlive the
  // constructor; static storage gives that. The entries are positional and must follow the order
  // of the libvterm struct.
  static const VTermScreenCallbacks screen_callbacks = {
      nullptr,                             // damage
      nullptr,                             // moverect
      nullptr,                             // movecursor
      &EmulatorScreen::Impl::settermprop,  // settermprop
      &EmulatorScreen::Impl::bell,         // bell
      &EmulatorScreen::Impl::resized,      // resize
      &EmulatorScreen::Impl::pushline,     // sb_pushline
      nullptr,                             // sb_popline
  };
  static const VTermParserCallbacks fallback_callbacks = {
      nullptr,                                      // text
      &EmulatorScreen::Impl::unrecognised_control,  // control
      nullptr,                                      // escape
      &EmulatorScreen::Impl::unrecognised_csi,      // csi
      &EmulatorScreen::Impl::unrecognised_string,   // osc
      &EmulatorScreen::Impl::unrecognised_string,   // dcs
      nullptr,                                      // resize
  };
  impl_->vt = vterm_new(rows, columns);
  if (impl_->vt == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::output, impl_.get());
  impl_->state = vterm_obtain_state(impl_->vt);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  // Without this call libvterm has no second buffer and would refuse a program's switch to the
  // alternate screen.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_set_callbacks(impl_->screen, &screen_callbacks, impl_.get());
  vterm_screen_set_unrecognised_fallbacks(impl_->screen, &fallback_callbacks, impl_.get());
  vterm_screen_reset(impl_->screen, 1);
  impl_->events = Events{};  // the reset itself reports properties
  impl_->cursor_visible = true;
}

// Frees the state and screen along with the terminal. impl_ is destroyed after this body, so it is
// still there while libvterm shuts down.
EmulatorScreen::~EmulatorScreen() {
  vterm_free(impl_->vt);
}

void EmulatorScreen::feed(std::string_view bytes) {
  // libvterm keeps its parser state between calls, so an escape sequence may be split over two
  // feeds.
  if (!bytes.empty()) vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
}

void EmulatorScreen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(impl_->vt, rows, columns);
  vterm_screen_flush_damage(impl_->screen);
}

const EmulatorScreen::Events& EmulatorScreen::events() const {
  return impl_->events;
}

std::string EmulatorScreen::take_answers() {
  std::string answers;
  // The swap leaves the pending answers empty, so each byte is handed out once.
  answers.swap(impl_->answers);
  return answers;
}

EmulatorCell EmulatorScreen::cell(int row, int column) const {
  EmulatorCell result;
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return result;
  VTermScreenCell cell{};
  const VTermPos position{row - 1, column - 1};
  if (vterm_screen_get_cell(impl_->screen, position, &cell) == 0) return result;
  // Text and code stay empty here and the width of 0 lets row_text skip the cell; colours and
  // attributes are still read below.
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {  // right half of a wide glyph
    result.width = 0;
  } else {
    result.code = cell.chars[0];
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      result.text += encode_utf8(cell.chars[i]);
    }
    result.width = cell.width;  // NOLINT(bugprone-signed-char-misuse): libvterm gives 1 or 2
  }
  result.foreground = convert_colour(cell.fg, true);
  result.background = convert_colour(cell.bg, false);
  result.bold = cell.attrs.bold != 0;
  result.blink = cell.attrs.blink != 0;
  result.reverse = cell.attrs.reverse != 0;
  result.underline = cell.attrs.underline != 0;
  result.italic = cell.attrs.italic != 0;
  return result;
}

std::string EmulatorScreen::row_text(int row, int first_column, int count) const {
  std::string text;
  // A negative count runs to the right edge. With 80 columns, first column 70 and count 20 the end
  // is min(80, 89) = 80.
  const int last = count < 0 ? columns_ : std::min(columns_, first_column + count - 1);
  for (int column = first_column; column <= last; ++column) {
    const EmulatorCell c = cell(row, column);
    // The glyph was already added from its left half; a space here would shift the rest of the
    // row.
    if (c.width == 0) continue;
    text += c.code == 0 ? std::string(" ") : c.text;
  }
  return text;
}

std::string EmulatorScreen::dump_text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += row_text(row) + "\n";
  return text;
}

std::string EmulatorScreen::dump_attributes(Rendering rendering) const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) {
    for (int column = 1; column <= columns_; ++column) {
      const auto attribute = pc_attribute(row, column, rendering);
      text += attribute ? hex2(*attribute) : std::string("??");
    }
    text += "\n";
  }
  return text;
}

// Builds the byte from its parts: foreground in bits 0 to 3, background in bits 4 to 6, blink in
// bit 7. Light grey on blue is 7 | 1 << 4 = 0x17, and 0x97 when blinking. A rendition refused
// below gives nothing instead of a near match.
std::optional<std::uint8_t> EmulatorScreen::pc_attribute(int row, int column,
                                                         Rendering rendering) const {
  const EmulatorCell c = cell(row, column);
  if (c.italic) return std::nullopt;
  int attribute = 0;
  if (rendering == Rendering::monochrome) {
    if (c.foreground.kind != Colour::Kind::default_colour ||
        c.background.kind != Colour::Kind::default_colour) {
      return std::nullopt;
    }
    // Bold then adds 0x08: reverse gives 0x78, underline 0x09 and plain text 0x0F.
    attribute = c.reverse ? 0x70 : c.underline ? 0x01 : 0x07;
    if (c.reverse && c.underline) return std::nullopt;
    if (c.bold) attribute |= 0x08;
  } else {
    if (c.reverse || c.underline) return std::nullopt;
    if (c.bold && rendering != Rendering::colour8_bold) return std::nullopt;
    // With bold as the sign of brightness, indexes 8 to 15 are not accepted; PC colour 6 with bold
    // becomes 6 | 0x08 = 0x0E.
    const int highest_foreground = rendering == Rendering::colour8_bold ? 7 : 15;
    const auto foreground = pc_colour(c.foreground, rendering, 7, highest_foreground);
    const auto background = pc_colour(c.background, rendering, 0, 7);
    // The index limit does not apply to RGB values, so a bright background is caught here; 8 or
    // more would spill into the blink bit.
    if (!foreground || !background || *background > 7) return std::nullopt;
    attribute = *foreground | *background << 4;
    if (c.bold) attribute |= 0x08;
  }
  if (c.blink) attribute |= 0x80;
  return static_cast<std::uint8_t>(attribute);
}

EmulatorScreen::CursorState EmulatorScreen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(impl_->state, &position);
  return CursorState{position.row + 1, position.col + 1, impl_->cursor_visible};
}

// Reads the pen, which the next written text will get, not any cell. value is a union, so each
// query must be followed by reading the member for that attribute's type: boolean, number or
// colour.
bool EmulatorScreen::pen_is_default() const {
  VTermValue value{};
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE,
                         VTERM_ATTR_STRIKE}) {
    vterm_state_get_penattr(impl_->state, attr, &value);
    if (value.boolean) return false;
  }
  vterm_state_get_penattr(impl_->state, VTERM_ATTR_UNDERLINE, &value);
  if (value.number != 0) return false;
  vterm_state_get_penattr(impl_->state, VTERM_ATTR_FOREGROUND, &value);
  // Tests the default flag, not the shade: a colour set explicitly counts as not default even when
  // it looks the same.
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
  vterm_state_get_penattr(impl_->state, VTERM_ATTR_BACKGROUND, &value);
  return VTERM_COLOR_IS_DEFAULT_BG(&value.color);
}

}  // namespace support
