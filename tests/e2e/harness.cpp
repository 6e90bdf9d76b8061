/*
 * Runs a program on a pseudo-terminal, plays the terminal's part and lets a test examine what the
 * program drew, how it ended and what it did to the terminal settings. Session owns the child and
 * its descriptors; read_available passes terminal output to Screen, which interprets it with
 * libvterm, and types any replies back to the program. The waiting methods loop over that reading
 * until a condition holds or a deadline passes, and a failed wait carries a full report. Rows and
 * columns count from 1 throughout, while libvterm counts from 0, and compare_screen checks a
 * Screen against expected text and PC attribute bytes.
 */
#include "tests/e2e/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vterm.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "tests/e2e/pty_launcher.h"

// Declared here because POSIX leaves the declaration to the program; child_environment filters
// these entries for the child.
extern char** environ;

namespace e2e {
namespace {

using std::chrono::milliseconds;

// Reads errno at the time of the call, so it has to follow the failed system call before anything
// else can overwrite the value.
std::string errno_text(std::string_view what) {
  return std::string(what) + ": " + std::strerror(errno);
}

[[noreturn]] void fail_setup(std::string_view what) {
  throw std::runtime_error(errno_text(what));
}

// Adds flags to those the descriptor already has, since F_SETFD and F_SETFL replace the whole set.
// A zero argument leaves that set alone.
void set_flags(int fd, int fd_flags, int status_flags) {
  if (fd_flags != 0 && fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | fd_flags) == -1) {
    fail_setup("fcntl(F_SETFD)");
  }
  if (status_flags != 0 && fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | status_flags) == -1) {
    fail_setup("fcntl(F_SETFL)");
  }
}

// Takes the descriptor by reference and leaves -1 in it, so a second call does nothing. Without
// that, a repeated close could hit an unrelated descriptor that had been given the same number.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Bytes for messages: printable ASCII as it is, the rest escaped.
std::string escape_bytes(std::string_view bytes) {
  std::string out;
  // The unsigned type matters: as a signed char, a byte such as 0xE9 would be negative, fail the
  // range tests differently and print as a sign-extended number instead of \xe9.
  for (unsigned char byte : bytes) {
    if (byte == 0x1b) {
      out += "\\e";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\\') {
      // Doubled so that a literal backslash in the output cannot be mistaken for the start of an
      // escape written here.
      out += "\\\\";
    } else if (byte >= 0x20 && byte < 0x7f) {
      out += static_cast<char>(byte);
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "\\x%02x", byte);
      out += text;
    }
  }
  return out;
}

// The VGA text palette in PC colour order, for direct-colour renderings.
constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

Colour convert_colour(const VTermColor& colour, bool foreground) {
  Colour result;
  // The default test comes first because libvterm marks a default colour with an extra flag on top
  // of an indexed or RGB value; tested later, it would be taken for an ordinary colour.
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
  // Gives no value when the rendering could not have produced the colour, which pc_attribute
  // passes on as a cell without an attribute. For example ANSI index 1 becomes PC colour 4, while
  // index 9 with highest_index 7 gives nothing.
  switch (colour.kind) {
    case Colour::Kind::default_colour:
      return default_pc;
    case Colour::Kind::indexed:
      if (rendering == Rendering::monochrome || colour.index > highest_index) return std::nullopt;
      return ansi_to_pc(colour.index);
    case Colour::Kind::rgb: {
      if (rendering != Rendering::direct) return std::nullopt;
      const std::uint32_t value = static_cast<std::uint32_t>(colour.red) << 16 |
                                  static_cast<std::uint32_t>(colour.green) << 8 | colour.blue;
      // Only an exact match counts, and the position in the table is the PC colour number: red
      // 0xAA, green 0x55, blue 0x00 packs to 0xAA5500, found at position 6.
      const auto* found = std::find(vga_palette.begin(), vga_palette.end(), value);
      if (found == vga_palette.end()) return std::nullopt;
      return static_cast<int>(found - vga_palette.begin());
    }
  }
  return std::nullopt;
}

// Masks to one byte, so the result is always two digits; dump_attributes relies on that to keep
// its columns aligned.
std::string hex2(unsigned value) {
  char text[4];
  std::snprintf(text, sizeof text, "%02X", value & 0xFF);
  return text;
}

std::string describe_cell(const Cell& cell) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cell.code));
  // An empty cell has code 0 and shows as '' U+0000, which tells it apart from a cell where a
  // space was written, ' ' U+0020.
  std::string text = "'" + (cell.code == 0 ? std::string() : cell.text) + "' " + code;
  text += " fg " + to_string(cell.foreground) + " bg " + to_string(cell.background);
  if (cell.bold) text += " bold";
  if (cell.blink) text += " blink";
  if (cell.reverse) text += " reverse";
  if (cell.underline) text += " underline";
  if (cell.italic) text += " italic";
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Colours and code points

int pc_to_ansi(int pc_colour) {
  // Swaps bits 0 and 2 and keeps bits 1 and 3, because the two numberings exchange red and blue.
  // PC 1 becomes ANSI 4, PC 6 becomes 3 and PC 12 becomes 9. Higher bits are dropped, so the input
  // should be 0 to 15.
  return (pc_colour & 0x0A) | (pc_colour & 1) << 2 | (pc_colour & 4) >> 2;
}
int ansi_to_pc(int ansi_index) {
  return pc_to_ansi(ansi_index);
}  // the swap is its inverse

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

// Never fails: a byte that starts no complete sequence yields U+FFFD and decoding resumes at the
// next byte. A text that ends in the two bytes E2 82 therefore gives two U+FFFD, one for each
// byte.
std::vector<char32_t> decode_utf8(std::string_view text) {
  std::vector<char32_t> codes;
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // The sequence length follows from the top bits of the lead byte: 110 for two bytes, 1110 for
    // three, 11110 for four. A continuation byte or other value gets 0, which the validity test
    // below rejects.
    int length = lead < 0x80         ? 1
                 : (lead >> 5) == 6  ? 2
                 : (lead >> 4) == 14 ? 3
                 : (lead >> 3) == 30 ? 4
                                     : 0;
    char32_t code = length == 1   ? lead
                    : length == 2 ? (lead & 0x1Fu)
                    : length == 3 ? (lead & 0x0Fu)
                                  : (lead & 0x07u);
    // The length check comes before the loop, so continuation bytes are never read past the end of
    // the text.
    bool valid = length != 0 && i + static_cast<std::size_t>(length) <= text.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
      if ((next & 0xC0) != 0x80) valid = false;
      // Each continuation byte adds six bits. For C3 A9 the lead contributes 3, and 3 << 6 | 0x29
      // gives 0xE9.
      code = code << 6 | (next & 0x3Fu);
    }
    if (!valid) {
      codes.push_back(0xFFFD);
      ++i;
      continue;
    }
    codes.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return codes;
}

// The inverse of decode_utf8 for valid codes. U+00E9 takes the two-byte branch: 0xC0 | 3 is C3 and
// 0x80 | 0x29 is A9.
std::string encode_utf8(char32_t code) {
  std::string out;
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | code >> 6);
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | code >> 12);
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | code >> 18);
    out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
  return out;
}

// ---------------------------------------------------------------------------------------
// Screen

struct Screen::Impl {
  // libvterm owns the screen and state objects through vt, so vterm_free(vt) is the only release
  // needed. The static functions below are C callbacks that get this Impl back through their user
  // pointer and return 1 to say that the event was handled.
  VTerm* vt = nullptr;
  VTermScreen* screen = nullptr;
  VTermState* state = nullptr;
  // Accumulates over the life of the Screen; apart from the constructor, nothing here clears it.
  Events events;
  bool cursor_visible = true;
  std::string answers;  // not yet sent back to the program

  // Keeps the properties that tests ask about directly and also adds a readable entry for each
  // change, so the order of changes can be checked. The active member of value depends on prop:
  // boolean, number or string.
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
        // The pointer can be null, and building a std::string from null is undefined, so null
        // becomes an empty title.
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
  // Counts lines leaving the top of the screen. Their contents are not kept, and there is no
  // sb_popline callback to bring them back.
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
    // Replies to queries, such as a cursor position request, go to two places: answers is emptied
    // by take_answers when they are sent on, while events.answers keeps the full record for tests.
    self->answers.append(bytes, length);
    self->events.answers.append(bytes, length);
  }
};

Screen::Screen(int rows, int columns)
    : impl_(std::make_unique<Impl>()), rows_(rows), columns_(columns) {
  // Both tables are static because libvterm stores the pointer and does not copy the table; a
  // local one would dangle after the constructor. The entries are positional, so each has to stay
  // in its slot.
  static const VTermScreenCallbacks screen_callbacks = {
      nullptr,                     // damage
      nullptr,                     // moverect
      nullptr,                     // movecursor
      &Screen::Impl::settermprop,  // settermprop
      &Screen::Impl::bell,         // bell
      &Screen::Impl::resized,      // resize
      &Screen::Impl::pushline,     // sb_pushline
      nullptr,                     // sb_popline
  };
  // Sequences that libvterm does not handle itself arrive here and are counted, so a test can
  // assert that a program sent nothing the terminal failed to understand.
  static const VTermParserCallbacks fallback_callbacks = {
      nullptr,                              // text
      &Screen::Impl::unrecognised_control,  // control
      nullptr,                              // escape
      &Screen::Impl::unrecognised_csi,      // csi
      &Screen::Impl::unrecognised_string,   // osc
      &Screen::Impl::unrecognised_string,   // dcs
      nullptr,                              // resize
  };
  impl_->vt = vterm_new(rows, columns);
  if (impl_->vt == nullptr) throw std::runtime_error("vterm_new failed");
  vterm_set_utf8(impl_->vt, 1);
  vterm_output_set_callback(impl_->vt, &Impl::output, impl_.get());
  impl_->state = vterm_obtain_state(impl_->vt);
  impl_->screen = vterm_obtain_screen(impl_->vt);
  // Without this libvterm keeps no second buffer, and a program that switches to the alternate
  // screen would go on drawing over the main one.
  vterm_screen_enable_altscreen(impl_->screen, 1);
  vterm_screen_set_callbacks(impl_->screen, &screen_callbacks, impl_.get());
  vterm_screen_set_unrecognised_fallbacks(impl_->screen, &fallback_callbacks, impl_.get());
  // A new libvterm screen has to be reset before use. The callbacks are already installed at this
  // point, which is why the events are cleared straight afterwards.
  vterm_screen_reset(impl_->screen, 1);
  impl_->events = Events{};  // the reset itself reports properties
  impl_->cursor_visible = true;
}

Screen::~Screen() {
  vterm_free(impl_->vt);
}

// The parser keeps its state between calls, so a chunk from read may end in the middle of an
// escape sequence or a UTF-8 character and the next chunk completes it.
void Screen::feed(std::string_view bytes) {
  if (!bytes.empty()) vterm_input_write(impl_->vt, bytes.data(), bytes.size());
  vterm_screen_flush_damage(impl_->screen);
}

// rows_ and columns_ have to change together with libvterm's own size, because cell() checks its
// bounds against them.
void Screen::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(impl_->vt, rows, columns);
  vterm_screen_flush_damage(impl_->screen);
}

// Returns a reference to the live record, which later calls to feed go on changing; copy it to
// compare before and after.
const Screen::Events& Screen::events() const {
  return impl_->events;
}

// Hands over the pending replies and leaves the buffer empty, so the same reply is never sent to
// the program twice.
std::string Screen::take_answers() {
  std::string answers;
  answers.swap(impl_->answers);
  return answers;
}

// A position off the screen, or one libvterm cannot read, gives a default Cell and no error, so
// callers may ask for rows or columns beyond the edge.
Cell Screen::cell(int row, int column) const {
  Cell result;
  if (row < 1 || row > rows_ || column < 1 || column > columns_) return result;
  VTermScreenCell cell{};
  const VTermPos position{row - 1, column - 1};
  if (vterm_screen_get_cell(impl_->screen, position, &cell) == 0) return result;
  if (cell.chars[0] == static_cast<uint32_t>(-1)) {  // right half of a wide glyph
    result.width = 0;
  } else {
    result.code = cell.chars[0];
    // chars holds a base character followed by its combining marks and ends at a zero unless it is
    // full. All of them go into text, while code keeps only the base character.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      result.text += encode_utf8(cell.chars[i]);
    }
    result.width = cell.width;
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

std::string Screen::row_text(int row, int first_column, int count) const {
  std::string text;
  // A negative count means up to the right edge, and a larger one is clipped: from column 75 with
  // count 10 on 80 columns, last is min(80, 84) = 80.
  const int last = count < 0 ? columns_ : std::min(columns_, first_column + count - 1);
  for (int column = first_column; column <= last; ++column) {
    const Cell c = cell(row, column);
    // The right half of a wide glyph is skipped because its left half already gave the text, so
    // the result can hold fewer characters than the range has columns. Cells never written become
    // spaces.
    if (c.width == 0) continue;
    text += c.code == 0 ? std::string(" ") : c.text;
  }
  return text;
}

std::string Screen::dump_text() const {
  std::string text;
  for (int row = 1; row <= rows_; ++row) text += row_text(row) + "\n";
  return text;
}

std::string Screen::dump_attributes(Rendering rendering) const {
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

// Rebuilds the PC text attribute that the cell stands for: foreground in bits 0 to 3, background
// in bits 4 to 6, blink in bit 7. Returns nothing for a look the given rendering would not use, so
// a wrong sequence shows up as a missing attribute and is not rounded to a near one.
std::optional<std::uint8_t> Screen::pc_attribute(int row, int column, Rendering rendering) const {
  const Cell c = cell(row, column);
  if (c.italic) return std::nullopt;
  int attribute = 0;
  if (rendering == Rendering::monochrome) {
    // A monochrome rendering expresses itself through reverse, underline and bold alone, so even a
    // colour that would look the same as the default disqualifies the cell.
    if (c.foreground.kind != Colour::Kind::default_colour ||
        c.background.kind != Colour::Kind::default_colour) {
      return std::nullopt;
    }
    // Reverse gives 0x70, underline 0x01 and plain text 0x07; bold then adds 0x08, so bold plain
    // text is 0x0F.
    attribute = c.reverse ? 0x70 : c.underline ? 0x01 : 0x07;
    if (c.reverse && c.underline) return std::nullopt;
    if (c.bold) attribute |= 0x08;
  } else {
    if (c.reverse || c.underline) return std::nullopt;
    if (c.bold && rendering != Rendering::colour8_bold) return std::nullopt;
    // With colour8_bold a bright foreground is a base colour plus bold, so indexes 8 to 15 are
    // refused. The other colour renderings name bright colours directly, which is why bold is
    // refused for them above.
    const int highest_foreground = rendering == Rendering::colour8_bold ? 7 : 15;
    const auto foreground = pc_colour(c.foreground, rendering, 7, highest_foreground);
    const auto background = pc_colour(c.background, rendering, 0, 7);
    // The test against 7 matters for direct colour, where the palette search can return 8 to 15.
    // Such a background would spill into bit 7 and read as blink.
    if (!foreground || !background || *background > 7) return std::nullopt;
    // For example ANSI foreground 3 is PC 6 and ANSI background 4 is PC 1, so the byte is 6 | 1 <<
    // 4 = 0x16, and 0x1E once bold is added.
    attribute = *foreground | *background << 4;
    if (c.bold) attribute |= 0x08;
  }
  if (c.blink) attribute |= 0x80;
  return static_cast<std::uint8_t>(attribute);
}

// The position comes from libvterm's state layer, but visibility is what settermprop last
// recorded.
Screen::CursorState Screen::cursor() const {
  VTermPos position{};
  vterm_state_get_cursorpos(impl_->state, &position);
  return CursorState{position.row + 1, position.col + 1, impl_->cursor_visible};
}

// Checks the attributes that the next written character would get, not those of any cell, so a
// test can tell whether a program left its colours or styles switched on.
bool Screen::pen_is_default() const {
  VTermValue value{};
  for (VTermAttr attr : {VTERM_ATTR_BOLD, VTERM_ATTR_ITALIC, VTERM_ATTR_BLINK, VTERM_ATTR_REVERSE,
                         VTERM_ATTR_STRIKE}) {
    vterm_state_get_penattr(impl_->state, attr, &value);
    if (value.boolean) return false;
  }
  vterm_state_get_penattr(impl_->state, VTERM_ATTR_UNDERLINE, &value);
  if (value.number != 0) return false;
  vterm_state_get_penattr(impl_->state, VTERM_ATTR_FOREGROUND, &value);
  if (!VTERM_COLOR_IS_DEFAULT_FG(&value.color)) return false;
  vterm_state_get_penattr(impl_->state, VTERM_ATTR_BACKGROUND, &value);
  return VTERM_COLOR_IS_DEFAULT_BG(&value.color);
}

// ---------------------------------------------------------------------------------------
// Exit status

std::string to_string(const ExitStatus& status) {
  // Only one of code and signal has meaning, and exited tells which; reap sets the other to 0.
  if (status.exited) return "exit status " + std::to_string(status.code);
  const char* name = strsignal(status.signal);
  return "killed by signal " + std::to_string(status.signal) + " (" + (name ? name : "?") + ")";
}

// ---------------------------------------------------------------------------------------
// Session

namespace {

// Variables that change how a program sees its terminal; the child never inherits them.
bool inherited_variable_is_dropped(std::string_view name) {
  static constexpr std::string_view dropped[] = {"TERM",
                                                 "LANG",
                                                 "LANGUAGE",
                                                 "COLORTERM",
                                                 "LINES",
                                                 "COLUMNS",
                                                 "TMUX",
                                                 "TMUX_PANE",
                                                 "STY",
                                                 "TERM_PROGRAM",
                                                 "TERM_PROGRAM_VERSION",
                                                 "VTE_VERSION",
                                                 "SSH_CONNECTION",
                                                 "SSH_CLIENT",
                                                 "SSH_TTY",
                                                 "NO_COLOR",
                                                 "ESCDELAY"};
  // Covers the whole locale family by prefix, so LC_ALL, LC_CTYPE and the rest need no entries in
  // the table.
  if (name.substr(0, 3) == "LC_") return true;
  return std::find(std::begin(dropped), std::end(dropped), name) != std::end(dropped);
}

std::string variable_name(std::string_view entry) {
  // An entry without '=' is returned whole, because find gives npos and substr then takes
  // everything.
  return std::string(entry.substr(0, entry.find('=')));
}

// Builds the child's environment from the filtered inherited variables plus the ones the options
// add. Names in options.unset win over both. With an empty locale neither LANG nor LC_ALL is set
// here, and the inherited ones are dropped as well.
std::vector<std::string> child_environment(const LaunchOptions& options) {
  std::vector<std::string> added;
  added.push_back("TERM=" + options.term);
  if (!options.locale.empty()) {
    added.push_back("LANG=" + options.locale);
    added.push_back("LC_ALL=" + options.locale);
  }
  // Appended last so that a test's own entries override TERM and the locale set above: for TERM=a
  // followed by TERM=b, the loop below removes the first and keeps TERM=b.
  added.insert(added.end(), options.environment.begin(), options.environment.end());

  std::vector<std::string> result;
  auto overridden = [&](const std::string& name) {
    if (std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end())
      return true;
    return std::any_of(added.begin(), added.end(),
                       [&](const std::string& entry) { return variable_name(entry) == name; });
  };
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string name = variable_name(*entry);
    if (!inherited_variable_is_dropped(name) && !overridden(name)) result.emplace_back(*entry);
  }
  for (const std::string& entry : added) {
    const std::string name = variable_name(entry);
    if (std::find(options.unset.begin(), options.unset.end(), name) != options.unset.end())
      continue;
    // a later entry for the same name wins
    std::erase_if(result, [&](const std::string& old) { return variable_name(old) == name; });
    result.push_back(entry);
  }
  return result;
}

// Opens the descriptor a redirected stream gets in the child; parent_end receives the read end
// of a capture pipe.
int open_stream(const StreamTarget& target, bool for_input, int& parent_end) {
  // The caller owns the returned descriptor. -1 means that nothing was opened because the stream
  // stays on the terminal, and close_fd accepts that value.
  switch (target.kind) {
    case StreamTarget::Kind::terminal:
      return -1;
    case StreamTarget::Kind::null: {
      const int fd = ::open("/dev/null", (for_input ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
      if (fd < 0) fail_setup("open /dev/null");
      return fd;
    }
    case StreamTarget::Kind::file: {
      const int fd =
          for_input ? ::open(target.path.c_str(), O_RDONLY | O_CLOEXEC)
                    : ::open(target.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (fd < 0) fail_setup("open " + target.path);
      return fd;
    }
    case StreamTarget::Kind::capture: {
      if (for_input) throw std::runtime_error("standard input cannot be captured");
      int ends[2];
      if (pipe2(ends, O_CLOEXEC) == -1) fail_setup("pipe2");
      // Only the read end is made non-blocking, so read_available can drain it and return. The
      // write end is a separate open file, so the child still sees an ordinary blocking pipe.
      set_flags(ends[0], 0, O_NONBLOCK);
      parent_end = ends[0];
      return ends[1];
    }
  }
  return -1;
}

// Compares field by field because a memcmp would also look at padding bytes, which can differ
// between equal settings.
bool equal_termios(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc)) &&
         cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

}  // namespace

Session::Session(const LaunchOptions& options) {
  if (options.argv.empty()) throw std::runtime_error("no program given");
  for (const std::string& word : options.argv) command_ += (command_.empty() ? "" : " ") + word;
  screen_ = std::make_unique<Screen>(options.rows, options.columns);

  PtySpawn spawn;
  spawn.argv = options.argv;
  spawn.environment = child_environment(options);
  spawn.working_directory = options.working_directory;
  spawn.rows = options.rows;
  spawn.columns = options.columns;
  spawn.controlling_terminal = options.controlling_terminal;

  // Descriptors the child gets; all close-on-exec in this process, closed once it runs.
  int unused = -1;
  auto close_child_ends = [&] {
    close_fd(spawn.stdin_fd);
    close_fd(spawn.stdout_fd);
    close_fd(spawn.stderr_fd);
  };
  try {
    StreamTarget out = options.stdout_target, err = options.stderr_target,
                 in = options.stdin_target;
    // Without a controlling terminal, streams left on the terminal are redirected: input comes
    // from /dev/null, and both outputs are captured through pipes. Explicit file or null targets
    // stay as given.
    if (!options.controlling_terminal) {
      if (in.kind == StreamTarget::Kind::terminal) in.kind = StreamTarget::Kind::null;
      if (out.kind == StreamTarget::Kind::terminal) out.kind = StreamTarget::Kind::capture;
      if (err.kind == StreamTarget::Kind::terminal) err.kind = StreamTarget::Kind::capture;
    }
    // unused only fills the parameter: open_stream throws for a captured input, so it never stores
    // a descriptor there.
    spawn.stdin_fd = open_stream(in, true, unused);
    spawn.stdout_fd = open_stream(out, false, stdout_pipe_);
    spawn.stderr_fd = open_stream(err, false, stderr_pipe_);
    const PtyChild child = spawn_on_pty(spawn);
    pid_ = child.pid;
    master_ = child.master;
    slave_ = child.slave;
    initial_termios_ = child.initial_termios;
  } catch (...) {
    // The destructor does not run when a constructor throws, so the descriptors opened so far have
    // to be closed here.
    close_child_ends();
    close_fd(stdout_pipe_);
    close_fd(stderr_pipe_);
    throw;
  }
  // The parent has to drop its copies of the write ends, otherwise the capture pipes would never
  // report end of file in read_available, even after the child is gone.
  close_child_ends();
  last_output_ = Clock::now();
}

Session::~Session() {
  // Kills only a child that has not been reaped. Once its status has been collected the system may
  // reuse the pid, and the signal could reach another process.
  if (pid_ > 0 && !status_) kill_and_reap(pid_);
  close_fd(master_);
  close_fd(slave_);
  close_fd(stdout_pipe_);
  close_fd(stderr_pipe_);
}

// Drains the terminal and then the capture pipes, and returns true if anything arrived. It reads
// until a descriptor has nothing more to give, which relies on non-blocking reads. Only terminal
// output updates last_output_ and the screen; captured text is just collected.
bool Session::read_available() {
  bool any = false;
  char buffer[16384];
  if (master_ >= 0) {
    for (;;) {
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n > 0) {
        const auto now = Clock::now();
        const std::string_view bytes(buffer, static_cast<std::size_t>(n));
        chunks_.push_back(OutputChunk{now, std::string(bytes)});
        output_.append(bytes);
        output_size_ += bytes.size();
        last_output_ = now;
        // Recording and feeding come before type() because type() can call this method again while
        // it waits for room. Bytes read in that inner call are newer and must land after these.
        screen_->feed(bytes);
        // Replies go back at once, since a program that queries the terminal may wait for the
        // answer before it writes anything else.
        const std::string answers = screen_->take_answers();
        if (!answers.empty()) type(answers);
        any = true;
        continue;
      }
      if (n == -1 && errno == EINTR) continue;
      break;  // EAGAIN, or EIO once the terminal is gone
    }
  }
  for (auto [fd, text] :
       {std::pair{&stdout_pipe_, &captured_stdout_}, std::pair{&stderr_pipe_, &captured_stderr_}}) {
    while (*fd >= 0) {
      const ssize_t n = ::read(*fd, buffer, sizeof buffer);
      if (n > 0) {
        text->append(buffer, static_cast<std::size_t>(n));
        any = true;
      } else if (n == 0) {
        close_fd(*fd);  // every writer has gone
      } else if (errno != EINTR) {
        break;
      }
    }
  }
  return any;
}

// Collects the exit status once and keeps it; later calls return at the guard and do not wait on a
// pid that is no longer ours. With WNOHANG waitpid returns 0 while the child runs, which leaves
// status_ empty.
void Session::reap(bool block) {
  if (pid_ <= 0 || status_) return;
  int status = 0;
  pid_t got;
  do {
    got = waitpid(pid_, &status, block ? 0 : WNOHANG);
  } while (got == -1 && errno == EINTR);
  if (got != pid_) return;
  if (WIFEXITED(status)) {
    // A program that ends with exit(3) gives {true, 3, 0}; one ended by signal 9 gives {false, 0,
    // 9}.
    status_ = ExitStatus{true, WEXITSTATUS(status), 0};
  } else if (WIFSIGNALED(status)) {
    status_ = ExitStatus{false, 0, WTERMSIG(status)};
  }
}

bool Session::running() {
  reap(false);
  return !status_;
}

// Sleeps until something is readable or the wait is over, then reads all there is. With no
// descriptor open, poll acts as a plain sleep, so the loops that call this do not spin. A zero
// wait only reads.
void Session::pump(std::chrono::milliseconds wait) {
  std::array<pollfd, 3> fds{};
  nfds_t count = 0;
  for (int fd : {master_, stdout_pipe_, stderr_pipe_}) {
    if (fd >= 0) fds[count++] = pollfd{fd, POLLIN, 0};
  }
  if (wait.count() > 0)
    poll(count > 0 ? fds.data() : nullptr, count, static_cast<int>(wait.count()));
  read_available();
}

void Session::type(std::string_view bytes) {
  if (master_ < 0) throw std::runtime_error("cannot type: the terminal has hung up\n" + report());
  // One deadline covers the whole text and is checked only when a write makes no progress, so
  // steady writing is never cut off.
  const auto deadline = Clock::now() + default_deadline;
  while (!bytes.empty()) {
    const ssize_t n = ::write(master_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n == -1 && errno == EINTR) continue;
    if (n == -1 && errno != EAGAIN)
      throw std::runtime_error(errno_text("typing") + "\n" + report());
    if (Clock::now() > deadline)
      throw std::runtime_error("typing: the program reads no input\n" + report());
    pollfd fd{master_, POLLOUT, 0};
    // The short timeout brings the loop back to read_available regularly, even if the terminal
    // never becomes writable.
    poll(&fd, 1, 10);
    read_available();  // the program may be blocked writing
  }
}

WaitResult Session::fail(std::string_view what) const {
  return WaitResult{false, "timed out waiting for " + std::string(what) + "\n" + report()};
}

// Succeeds once the terminal has been quiet for the given time and fails at the deadline. The
// quiet test comes first, so a wait that meets both at once counts as settled.
WaitResult Session::settle(std::chrono::milliseconds quiet, std::chrono::milliseconds deadline) {
  const auto start = Clock::now();
  const auto end = start + deadline;
  // Starts no earlier than this call: if the last output came 500 ms ago and quiet is 100 ms, the
  // program still gets time to react to what the test has just done.
  auto quiet_since = std::max(start, last_output_);
  for (;;) {
    if (read_available()) quiet_since = last_output_;
    const auto now = Clock::now();
    if (now - quiet_since >= quiet) return WaitResult{true, {}};
    if (now >= end)
      return fail("the output to settle (" + std::to_string(quiet.count()) + " ms quiet)");
    // Sleeps to whichever comes first. With 100 ms of quiet wanted, 30 ms already passed and the
    // deadline 50 ms away, that is min(70, 50) = 50 ms.
    const auto left = std::min(quiet_since + quiet, end) - now;
    // The cast rounds down, so a remainder under a millisecond would become 0 and pump would
    // return without sleeping; the lower limit of 1 ms prevents a busy loop.
    pump(std::max(milliseconds{1}, std::chrono::duration_cast<milliseconds>(left)));
    // pump has already consumed the new output, so the next read_available may find nothing; the
    // time stamp is what shows that the quiet was broken.
    if (last_output_ > quiet_since) quiet_since = last_output_;
  }
}

WaitResult Session::wait_until(const std::function<bool(const Screen&)>& predicate,
                               std::string_view description, std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    read_available();
    // Tested before the deadline, so even a zero deadline gets one look at the current screen. The
    // predicate sees the screen after a whole batch of output, so a state that lasts only briefly
    // can go by unseen.
    if (predicate(*screen_)) return WaitResult{true, {}};
    if (Clock::now() >= end) return fail(description);
    // Does not end the wait, but it lets the report of a timeout say that the program had already
    // ended, and how.
    reap(false);
    pump(milliseconds{20});
  }
}

WaitResult Session::wait_for_text(int row, int column, std::string_view text,
                                  std::chrono::milliseconds deadline) {
  const std::string wanted(text);
  // Counts code points, not bytes, and reads one column for each, so the text should consist of
  // single-width characters. The match is exact over those columns; what follows them is not
  // looked at.
  const int count = static_cast<int>(decode_utf8(wanted).size());
  return wait_until(
      [&](const Screen& s) { return s.row_text(row, column, count) == wanted; },
      "\"" + wanted + "\" at row " + std::to_string(row) + ", column " + std::to_string(column),
      deadline);
}

WaitResult Session::wait_for_text_anywhere(std::string_view text,
                                           std::chrono::milliseconds deadline) {
  const std::string wanted(text);
  return wait_until(
      [&](const Screen& s) {
        // Searches one row at a time, so text that wraps onto the next row is not found.
        for (int row = 1; row <= s.rows(); ++row) {
          if (s.row_text(row).find(wanted) != std::string::npos) return true;
        }
        return false;
      },
      "\"" + wanted + "\" on the screen", deadline);
}

WaitResult Session::wait_for_exit(std::chrono::milliseconds deadline) {
  const auto end = Clock::now() + deadline;
  for (;;) {
    // Reading on every round keeps the program from blocking on a full terminal or pipe, in which
    // case it would never reach its exit.
    read_available();
    reap(false);
    if (status_) break;
    if (Clock::now() >= end) return fail("the program to end");
    pump(milliseconds{10});
  }
  // What the child wrote just before it ended can reach the master a little later; read
  // until the terminal and the pipes have been quiet for a moment.
  auto quiet_since = Clock::now();
  // The second limit, one second past the deadline, ends the loop even if a process left behind by
  // the program keeps writing to the terminal.
  while (Clock::now() - quiet_since < milliseconds{50} && Clock::now() < end + milliseconds{1000}) {
    pump(milliseconds{10});
    if (last_output_ > quiet_since) quiet_since = last_output_;
  }
  return WaitResult{true, {}};
}

void Session::resize(int rows, int columns) {
  if (master_ < 0) throw std::runtime_error("cannot resize: the terminal has hung up");
  read_available();  // what was written for the old size lands on the old size
  // The screen changes size before the ioctl, because the kernel then signals SIGWINCH to the
  // foreground process group and the program may redraw at once for the new size.
  screen_->resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (ioctl(master_, TIOCSWINSZ, &size) == -1) throw std::runtime_error(errno_text("TIOCSWINSZ"));
}

// Does nothing once the exit status is known. A child that has ended but is not yet reaped is
// still a valid target, so kill succeeds without effect.
void Session::send_signal(int signal) {
  if (pid_ > 0 && !status_ && kill(pid_, signal) == -1)
    throw std::runtime_error(errno_text("kill"));
}

void Session::hang_up() {
  // Collects pending output first, because whatever is still unread is lost when the master
  // closes. Afterwards type and resize throw, and the read loop skips the terminal.
  read_available();
  close_fd(master_);
  close_fd(slave_);
}

termios Session::current_termios() const {
  termios now{};
  // Prefers the slave, the end whose settings a program changes; on Linux the master reports the
  // same settings and serves when there is no slave descriptor.
  const int fd = slave_ >= 0 ? slave_ : master_;
  if (fd < 0 || tcgetattr(fd, &now) == -1) throw std::runtime_error(errno_text("tcgetattr"));
  return now;
}

bool Session::termios_unchanged() const {
  return equal_termios(initial_termios_, current_termios());
}

// Writes one line for each field that changed. It looks at the same fields as equal_termios, so
// the text is empty exactly when termios_unchanged would be true.
std::string Session::termios_difference() const {
  const termios now = current_termios();
  std::string text;
  auto field = [&](const char* name, unsigned long before, unsigned long after) {
    if (before == after) return;
    char line[96];
    std::snprintf(line, sizeof line, "%s: %#lx before, %#lx now\n", name, before, after);
    text += line;
  };
  field("c_iflag", initial_termios_.c_iflag, now.c_iflag);
  field("c_oflag", initial_termios_.c_oflag, now.c_oflag);
  field("c_cflag", initial_termios_.c_cflag, now.c_cflag);
  field("c_lflag", initial_termios_.c_lflag, now.c_lflag);
  field("c_line", initial_termios_.c_line, now.c_line);
  for (std::size_t i = 0; i < NCCS; ++i) {
    field(("c_cc[" + std::to_string(i) + "]").c_str(), initial_termios_.c_cc[i], now.c_cc[i]);
  }
  field("ispeed", cfgetispeed(&initial_termios_), cfgetispeed(&now));
  field("ospeed", cfgetospeed(&initial_termios_), cfgetospeed(&now));
  return text;
}

// Writes to the slave end, as a program on the terminal would, so the bytes pass through the
// terminal's output processing. They reach the screen only when a later call reads the master.
void Session::write_as_program(std::string_view bytes) {
  if (slave_ < 0) throw std::runtime_error("no terminal to write to");
  while (!bytes.empty()) {
    const ssize_t n = ::write(slave_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (errno != EINTR) {
      throw std::runtime_error(errno_text("writing to the terminal"));
    }
  }
}

// Notes how much has been read so far and does not read itself, so output still waiting in the
// terminal counts as coming after the mark. Pump or settle first for a clean boundary.
Mark Session::mark() const {
  return Mark{chunks_.size(), output_size_, Clock::now()};
}

std::string Session::output_since(const Mark& mark) const {
  return mark.offset >= output_.size() ? std::string() : output_.substr(mark.offset);
}

// Describes the session as last read and reaped, without touching the terminal, so "running" means
// only that no exit status has been collected yet.
std::string Session::report() const {
  std::string text = "program: " + command_ + "\n";
  text += "state: " + (status_ ? to_string(*status_) : std::string("running")) + "\n";
  const Screen::CursorState cursor = screen_->cursor();
  text += "cursor: row " + std::to_string(cursor.row) + ", column " +
          std::to_string(cursor.column) + (cursor.visible ? ", visible" : ", hidden") + "\n";
  const Screen::Events& events = screen_->events();
  text += "bells: " + std::to_string(events.bells) +
          ", scrolled off: " + std::to_string(events.scrolled_off) +
          ", unrecognised sequences: " + std::to_string(events.unrecognised) +
          (events.alternate_screen ? ", on the alternate screen" : "") + "\n";
  text += "screen (" + std::to_string(screen_->rows()) + " x " +
          std::to_string(screen_->columns()) + "):\n";
  for (int row = 1; row <= screen_->rows(); ++row) {
    char number[16];
    std::snprintf(number, sizeof number, "%2d|", row);
    text += number + screen_->row_text(row) + "|\n";
  }
  const std::size_t tail = 400;
  text += "output: " + std::to_string(output_size_) + " bytes";
  if (output_size_ > 0) {
    // The limit of 400 applies to raw bytes; the escaped text can be longer.
    text += ", the last: " +
            escape_bytes(output_.size() > tail ? output_.substr(output_.size() - tail) : output_);
  }
  text += "\n";
  if (!captured_stdout_.empty()) text += "stdout: " + escape_bytes(captured_stdout_) + "\n";
  if (!captured_stderr_.empty()) text += "stderr: " + escape_bytes(captured_stderr_) + "\n";
  return text;
}

// ---------------------------------------------------------------------------------------
// Comparing screens

std::string compare_screen(const Screen& screen, const std::vector<std::string>& text_rows,
                           const std::vector<std::string>& attribute_rows,
                           const std::map<char, std::uint8_t>& legend, Rendering rendering) {
  // Returns an empty string when the screen matches. Rows given in neither list are not checked,
  // and text and attributes are independent, so either list may be shorter or empty.
  std::string differences;
  int count = 0;
  auto note = [&](int row, int column, const std::string& what) {
    // Counts every difference but writes only the first 20, so one shifted screen does not flood
    // the message; 27 differences end with "... 7 more".
    if (++count > 20) return;
    differences +=
        "row " + std::to_string(row) + ", column " + std::to_string(column) + ": " + what + "\n";
  };
  const int rows =
      std::max(static_cast<int>(text_rows.size()), static_cast<int>(attribute_rows.size()));
  for (int row = 1; row <= rows; ++row) {
    const auto index = static_cast<std::size_t>(row - 1);
    if (index < text_rows.size()) {
      const std::vector<char32_t> expected = decode_utf8(text_rows[index]);
      for (int column = 1; column <= screen.columns(); ++column) {
        const auto at = static_cast<std::size_t>(column - 1);
        // A short text row is taken as padded with spaces, so leftovers to the right of the
        // expected text are reported too.
        const char32_t want = at < expected.size() ? expected[at] : U' ';
        const Cell got = screen.cell(row, column);
        // An expected space goes through blank(), because its code alone would not match a cell
        // that was never written, whose code is 0.
        const bool same = want == U' ' ? got.blank() : got.code == want;
        if (!same) {
          note(row, column, "expected '" + encode_utf8(want) + "', got " + describe_cell(got));
        }
      }
    }
    if (index < attribute_rows.size()) {
      const std::string& letters = attribute_rows[index];
      for (int column = 1; column <= screen.columns() && column <= static_cast<int>(letters.size());
           ++column) {
        const char letter = letters[static_cast<std::size_t>(column - 1)];
        // A space means that the attribute here is not checked, and unlike text, a short attribute
        // row leaves the rest of the row unchecked.
        if (letter == ' ') continue;
        const auto found = legend.find(letter);
        if (found == legend.end()) {
          note(row, column, std::string("no attribute for the letter '") + letter + "'");
          continue;
        }
        auto got = screen.pc_attribute(row, column, rendering);
        std::uint8_t want = found->second;
        // On a blank cell only the background can be seen, so both sides are cut to bits 4 to 6:
        // an expected 0x1E and an actual 0x17 both become 0x10 and match.
        if (got && screen.cell(row, column).blank()) {
          got = static_cast<std::uint8_t>(*got & 0x70);
          want = static_cast<std::uint8_t>(want & 0x70);
        }
        // An empty optional never equals a value, so a cell without an attribute is always
        // reported, as "none".
        if (got != want) {
          note(row, column,
               "expected attribute " + hex2(want) + ", got " +
                   (got ? hex2(*got) : std::string("none")) + " from " +
                   describe_cell(screen.cell(row, column)));
        }
      }
    }
  }
  if (count == 0) return {};
  if (count > 20) differences += "... " + std::to_string(count - 20) + " more\n";
  differences += "expected:\n";
  for (const std::string& row : text_rows) differences += "|" + row + "|\n";
  differences += "actual:\n";
  for (int row = 1; row <= screen.rows(); ++row) differences += "|" + screen.row_text(row) + "|\n";
  return differences;
}

}  // namespace e2e
