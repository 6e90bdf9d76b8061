/*
 * Plays a strict terminal over a grid of cells. feed takes the bytes one character, switch or
 * sequence at a time, and the handler of each gives the index where the next one starts. Escape
 * sequences pass from escape through control_sequence, which gathers the parameters, to the
 * function that acts on them. The handlers share the cursor, pen, scroll region and character set
 * state, which lasts from one feed to the next. A fault is only recorded and parsing goes on, so a
 * caller has to look at errors after feeding.
 */
#include "support/sim_terminal.h"

#include <utility>

#include "support/reference/pc_colours.h"
#include "support/utf8.h"

namespace support {
namespace {

// The test against this comes before a further digit is added, so a value can reach at most 100000
// * 10 + 9 = 1000009, which an int holds.
constexpr int most_parameter = 100000;  // a larger number is an error

// old_glyph is one above U+10FFFF, the largest code next_utf8 accepts, so no printed glyph can be
// mistaken for old contents.
SimCell start_cell(const SimOptions& options) {
  SimCell cell;
  if (options.old_contents) cell.glyph = old_glyph;
  return cell;
}

}  // namespace

// grid_ is filled from options_, as the parameter has been moved from by then; this relies on
// options_ being declared before grid_.
SimTerminal::SimTerminal(int rows, int columns, SimOptions options)
    : rows_(rows),
      columns_(columns),
      options_(std::move(options)),
      grid_(static_cast<std::size_t>(rows * columns), start_cell(options_)),
      bottom_(rows - 1) {}

SimTerminal::SimTerminal(int rows, int columns, bool utf8, bool wide_non_ascii, bool bce)
    : SimTerminal(rows, columns,
                  SimOptions{.utf8 = utf8, .wide_non_ascii = wide_non_ascii, .bce = bce}) {}

void SimTerminal::feed(std::string_view bytes) {
  writes_.assign(grid_.size(), 0);
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Switches are tried before anything else, because the branches below would report their ESC,
    // SO or SI as an error.
    if (const std::size_t taken = line_drawing_switch(bytes, i); taken > 0) {
      i += taken;
      continue;
    }
    const auto byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1B) {
      i = escape(bytes, i);
      continue;
    }
    if (byte >= 0x80) {
      i = utf8_character(bytes, i);
      continue;
    }
    if (byte == '\r') {
      column_ = 0;
      pending_wrap_ = false;
    } else if (byte == '\n') {
      line_feed();
    } else if (byte < 0x20 || byte == 0x7F) {
      fail("control byte " + std::to_string(byte));
    } else {
      print(byte);
    }
    ++i;
  }
}

void SimTerminal::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  grid_.assign(static_cast<std::size_t>(rows * columns), start_cell(options_));
  writes_.assign(grid_.size(), 0);
  row_ = column_ = 0;
  pending_wrap_ = false;
  top_ = 0;
  bottom_ = rows - 1;
}

std::string SimTerminal::text_of_row(int row) const {
  std::string text;
  for (int c = 1; c <= columns_; ++c) {
    const std::uint32_t g = at(row, c).glyph;
    text += g < 0x80 ? static_cast<char>(g) : '?';
  }
  return text;
}

void SimTerminal::fail(const std::string& what) {
  errors.push_back(what + " at " + std::to_string(row_ + 1) + "," + std::to_string(column_ + 1));
}

// The blank is given even after a fault, so the erase still happens. With bce and a pen background
// of 4 it is a space on background 4, with the default foreground.
SimCell SimTerminal::erased() {
  SimCell blank;
  if (options_.bce) {
    if (pen_.blink || pen_.reverse) fail("erase with a blinking or reverse pen");
    blank.background = pen_.background;
  } else if (!default_rendition()) {
    fail("erase in a colour without background colour erase");
  }
  return blank;
}

void SimTerminal::erase(int row, int from, int to) {
  // Taken once for the whole range, so a bad pen adds one error per call, not one per cell. The
  // loop stops at the right edge, which lets ECH ask for more cells than the row has left.
  const SimCell blank = erased();
  for (int c = from; c < to && c < columns_; ++c) {
    cell(row, c) = blank;
    ++writes_[static_cast<std::size_t>(row * columns_ + c)];
  }
}

void SimTerminal::erase_in_display(int mode) {
  if (mode == 2) {
    for (int r = 0; r < rows_; ++r) erase(r, 0, columns_);
  } else if (mode == 1) {  // from the top-left to the cursor, both included
    for (int r = 0; r < row_; ++r) erase(r, 0, columns_);
    erase(row_, 0, column_ + 1);
  } else {  // from the cursor to the end of the screen
    // While a wrap waits, the cursor still stands on the last column, so this erase would take
    // away the glyph just printed there.
    if (pending_wrap_) fail("ED 0 while the cursor waits to wrap");
    erase(row_, column_, columns_);
    for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, columns_);
  }
}

void SimTerminal::scroll_up(int count) {
  scrolls += count;
  for (int n = 0; n < count; ++n) {
    // Rows are copied from the top down so that each is read before it is overwritten: with top_ 4
    // and bottom_ 14, row 5 goes to 4 first and row 14 to 13 last. scroll_down runs the other way
    // for the same reason.
    for (int r = top_; r < bottom_; ++r) {
      for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r + 1, c);
    }
    for (int c = 0; c < columns_; ++c) cell(bottom_, c) = erased();
  }
}

void SimTerminal::scroll_down(int count) {
  scrolls += count;
  for (int n = 0; n < count; ++n) {
    for (int r = bottom_; r > top_; --r) {
      for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r - 1, c);
    }
    for (int c = 0; c < columns_; ++c) cell(top_, c) = erased();
  }
}

void SimTerminal::line_feed() {
  pending_wrap_ = false;
  // Only the region's last row scrolls; below the region the cursor moves down and stops at the
  // screen's last row.
  if (row_ == bottom_) {
    scroll_up(1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void SimTerminal::print(std::uint32_t glyph) {
  // The fault is recorded, but the wrap is still carried out, so the glyph lands at the start of
  // the next row.
  if (pending_wrap_) {
    fail("glyph sent while the cursor waits to wrap");
    column_ = 0;
    line_feed();
  }
  if (!options_.utf8 && glyph >= 0x80) fail("non-ASCII byte without UTF-8");
  SimCell& target = cell(row_, column_);
  target = pen_;
  ++writes_[static_cast<std::size_t>(row_ * columns_ + column_)];
  if (glyph < 0x80 && line_drawing_active() &&
      ((glyph >= 0x5F && glyph <= 0x7E) ||
       std::string_view("+,-.0").find(static_cast<char>(glyph)) != std::string_view::npos)) {
    target.glyph = line_drawing_mark | glyph;
  } else {
    target.glyph = glyph;
  }
  const int width = options_.wide_non_ascii && glyph >= 0x80 ? 2 : 1;  // the right half stays
  column_ += width;
  // The cursor stays inside the row: after a glyph in the last of 80 columns, column_ is 79 and
  // the wrap waits for the next glyph or a cursor move.
  if (column_ >= columns_) {
    column_ = columns_ - 1;
    pending_wrap_ = true;
  }
}

std::size_t SimTerminal::line_drawing_switch(std::string_view bytes, std::size_t i) {
  const std::string_view rest = bytes.substr(i);
  std::size_t longest = 0;
  for (const std::string& candidate : options_.line_drawing) {
    // The longest match wins, so a switch that begins with another one is taken whole. An empty
    // string never matches.
    if (candidate.size() > longest && rest.starts_with(candidate)) longest = candidate.size();
  }
  if (longest > 0) apply_switch(rest.substr(0, longest));
  return longest;
}

// Goes through the switch piece by piece: ESC ) 0 followed by SO makes G1 graphic and then selects
// it, so line_drawing_active gives true. Pieces before a bad one stay applied, and the caller
// still skips the whole switch.
void SimTerminal::apply_switch(std::string_view switch_bytes) {
  for (std::size_t k = 0; k < switch_bytes.size(); ++k) {
    const char byte = switch_bytes[k];
    if (byte == '\x0e' || byte == '\x0f') {
      shifted_ = byte == '\x0e';
    } else if (byte == '\x1b' && k + 2 < switch_bytes.size() &&
               (switch_bytes[k + 1] == '(' || switch_bytes[k + 1] == ')') &&
               (switch_bytes[k + 2] == '0' || switch_bytes[k + 2] == 'B')) {
      (switch_bytes[k + 1] == '(' ? g0_graphics_ : g1_graphics_) = switch_bytes[k + 2] == '0';
      k += 2;
    } else {
      fail("a line-drawing switch that is no designation or shift");
      return;
    }
  }
}

std::size_t SimTerminal::utf8_character(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (!options_.utf8) {
    fail("byte " + std::to_string(lead) + " without UTF-8");
    return i + 1;
  }
  const Utf8Character character = next_utf8(bytes.substr(i));
  if (character.fault != nullptr) {
    fail(character.fault);
    return i + character.length;
  }
  // The lead byte was 0x80 or more, so this catches 0x80 to 0x9F; the character is printed all the
  // same.
  if (character.code < 0xA0) fail("C1 control as UTF-8");
  print(character.code);
  return i + character.length;
}

// ESC M (reverse index) or a control sequence; designations only as line-drawing switches.
std::size_t SimTerminal::escape(std::string_view bytes, std::size_t i) {
  // Nothing of a sequence is kept between calls, so one split over two feeds is reported.
  if (i + 1 >= bytes.size()) {
    fail("ESC at the end of a frame");
    return bytes.size();
  }
  const char kind = bytes[i + 1];
  if (kind == 'M') {
    pending_wrap_ = false;
    if (row_ == top_) {
      scroll_down(1);
    } else if (row_ > 0) {
      --row_;
    }
    return i + 2;
  }
  if (kind == '(' || kind == ')') {
    fail("a character set designation that is no line-drawing switch of the terminal");
    return std::min(i + 3, bytes.size());
  }
  if (kind != '[') {
    fail(std::string("unknown escape ") + kind);
    return i + 2;
  }
  return control_sequence(bytes, i + 2);
}

// From after CSI: an optional "?", parameters (an empty one is -1) and the final byte.
std::size_t SimTerminal::control_sequence(std::string_view bytes, std::size_t at) {
  bool private_parameters = false;
  if (at < bytes.size() && bytes[at] == '?') {
    private_parameters = true;
    ++at;
  }
  std::vector<int> params;
  // -1 keeps an empty parameter apart from a written 0: 5; gives 5 and -1, while no parameters at
  // all give an empty list.
  int value = -1;
  bool any = false;
  while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
    any = true;
    if (bytes[at] == ';') {
      params.push_back(value);
      value = -1;
    } else if (value > most_parameter) {
      fail("a parameter out of range");
    } else {
      value = (value < 0 ? 0 : value * 10) + (bytes[at] - '0');
    }
    ++at;
  }
  if (any) params.push_back(value);
  if (at >= bytes.size()) {
    fail("unfinished control sequence");
    return bytes.size();
  }
  if (private_parameters) {
    private_mode(bytes[at], params);
  } else {
    control_function(bytes[at], params);
  }
  return at + 1;
}

// Only the cursor is shown and hidden.
void SimTerminal::private_mode(char final_byte, const std::vector<int>& params) {
  if (params.size() == 1 && params[0] == 25 && (final_byte == 'h' || final_byte == 'l')) {
    cursor_visible_ = final_byte == 'h';
  } else {
    fail("unknown private mode");
  }
}

void SimTerminal::control_function(char final_byte, const std::vector<int>& params) {
  // Absent, empty and 0 parameters all take the fallback, so ECH without a number and ECH 0 both
  // erase one cell.
  auto param = [&](std::size_t n, int fallback) {
    return n < params.size() && params[n] > 0 ? params[n] : fallback;
  };
  switch (final_byte) {
    case 'H':
      move_to(params);
      break;
    case 'G':
      if (!options_.column_address) fail("CHA on a terminal without it");
      if (params.size() > 1 || param(0, 1) > columns_) fail("CHA outside the terminal");
      // After the fault, a column past the edge is cut to the last one, so that indexing into the
      // grid stays in range.
      column_ = std::min(param(0, 1), columns_) - 1;
      pending_wrap_ = false;
      break;
    case 'J':
      if (params.size() > 1 || param(0, 0) > 2) fail("ED other than ED 0, 1 or 2");
      erase_in_display(param(0, 0));
      break;
    case 'K':  // EL: from the cursor to the end of the row
      if (params.size() > 1 || param(0, 0) != 0) fail("only EL 0 is expected");
      if (pending_wrap_) fail("EL while the cursor waits to wrap");
      erase(row_, column_, columns_);
      break;
    case 'X':  // ECH: n cells from the cursor, which stays
      if (!options_.erase_characters) fail("ECH on a terminal without it");
      if (params.size() > 1) fail("ECH with more than one parameter");
      if (pending_wrap_) fail("ECH while the cursor waits to wrap");
      erase(row_, column_, column_ + param(0, 1));
      break;
    case 'r':
      set_region(params);
      break;
    case 'm':
      sgr(params);
      break;
    default:
      fail(std::string("unknown control sequence final ") + final_byte);
  }
}

void SimTerminal::move_to(const std::vector<int>& params) {
  const int row = params.empty() || params[0] < 1 ? 1 : params[0];
  const int column = params.size() < 2 || params[1] < 1 ? 1 : params[1];
  if (params.size() > 2) fail("CUP with more than two parameters");
  if (row > rows_ || column > columns_) fail("CUP outside the terminal");
  row_ = std::min(row, rows_) - 1;
  column_ = std::min(column, columns_) - 1;
  pending_wrap_ = false;
}

// No parameters: the whole screen, even of one row; else a top row above a bottom row.
void SimTerminal::set_region(const std::vector<int>& params) {
  // 5;15 gives top_ 4 and bottom_ 14, both rows included. A bad region leaves the old one in
  // force, but the cursor goes to the top left in every case.
  if (params.empty() || (params.size() == 1 && params[0] < 0)) {
    top_ = 0;
    bottom_ = rows_ - 1;
  } else if (params.size() != 2 || params[0] < 1 || params[1] <= params[0] || params[1] > rows_) {
    fail("a bad scroll region");
  } else {
    top_ = params[0] - 1;
    bottom_ = params[1] - 1;
  }
  row_ = 0;
  column_ = 0;
  pending_wrap_ = false;
}

void SimTerminal::sgr(const std::vector<int>& params) {
  if (params.empty()) fail("SGR without parameters");  // means 0, but is never sent
  // Parameters act in order: 0;1 leaves only bold set, 1;0 leaves nothing set. An empty one is -1
  // and ends in the error branch.
  for (std::size_t n = 0; n < params.size(); ++n) {
    const int p = params[n];
    if (p == 0) {
      pen_ = SimCell{};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 5) {
      pen_.blink = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p >= 30 && p <= 37 && options_.colours >= 8) {
      pen_.foreground = p - 30;
    } else if (p >= 90 && p <= 97 && options_.colours >= 16) {
      pen_.foreground = p - 90 + 8;
    } else if (p >= 40 && p <= 47 && options_.colours >= 8) {
      pen_.background = p - 40;
    } else if ((p == 38 || p == 48) && options_.direct_colour && n + 4 < params.size() &&
               params[n + 1] == 2) {
      (p == 38 ? pen_.foreground : pen_.background) = direct_colour(params, n);
      // Skips the 2 and the three components, which would otherwise be read as SGR parameters of
      // their own, also after a bad component.
      n += 4;
    } else {
      fail("unexpected SGR parameter " + std::to_string(p));
    }
  }
}

int SimTerminal::direct_colour(const std::vector<int>& params, std::size_t n) {
  int rgb = 0;
  for (std::size_t k = n + 2; k <= n + 4; ++k) {
    if (params[k] < 0 || params[k] > 255) {
      fail("a direct colour component out of range");
      return default_colour;
    }
    rgb = rgb << 8 | params[k];
  }
  if (options_.vga_palette_only && reference::vga_colour_of(static_cast<std::uint32_t>(rgb)) < 0) {
    fail("a direct colour outside the VGA palette");
  }
  // Bit 24 keeps direct colours apart from the ANSI numbers: 0, 0, 4 gives 0x1000004 rather than
  // 4.
  return 0x1000000 | rgb;
}

}  // namespace support
