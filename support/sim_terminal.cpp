#include "support/sim_terminal.h"

namespace support {

SimTerminal::SimTerminal(int rows, int columns, bool utf8, bool wide_non_ascii, bool bce)
    : rows_(rows),
      columns_(columns),
      utf8_(utf8),
      wide_(wide_non_ascii),
      bce_(bce),
      grid_(static_cast<std::size_t>(rows * columns)),
      bottom_(rows - 1) {}

void SimTerminal::feed(std::string_view bytes) {
  writes_.assign(grid_.size(), 0);
  std::size_t i = 0;
  while (i < bytes.size()) {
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
    } else if (byte == 0x07) {
      ++bells;
    } else if (byte == 0x0E || byte == 0x0F) {
      shifted_ = byte == 0x0E;
    } else if (byte < 0x20 || byte == 0x7F) {
      fail("control byte " + std::to_string(byte));
    } else {
      print(byte);
    }
    ++i;
  }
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

SimCell SimTerminal::erased() {
  SimCell blank;
  if (bce_) {
    if (pen_.blink || pen_.reverse) fail("erase with a blinking or reverse pen");
    blank.background = pen_.background;
  } else if (!default_rendition()) {
    fail("erase in a colour without background colour erase");
  }
  return blank;
}

void SimTerminal::erase(int row, int from, int to) {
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
    if (pending_wrap_) fail("ED 0 while the cursor waits to wrap");
    erase(row_, column_, columns_);
    for (int r = row_ + 1; r < rows_; ++r) erase(r, 0, columns_);
  }
}

void SimTerminal::scroll_up(int count) {
  scrolls += count;
  for (int n = 0; n < count; ++n) {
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
  if (row_ == bottom_) {
    scroll_up(1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void SimTerminal::print(std::uint32_t glyph) {
  if (pending_wrap_) {
    fail("glyph sent while the cursor waits to wrap");
    column_ = 0;
    line_feed();
  }
  if (!utf8_ && glyph >= 0x80) fail("non-ASCII byte without UTF-8");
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
  const int width = wide_ && glyph >= 0x80 ? 2 : 1;  // the right half is left alone
  column_ += width;
  if (column_ >= columns_) {
    column_ = columns_ - 1;
    pending_wrap_ = true;
  }
}

std::size_t SimTerminal::utf8_character(std::string_view bytes, std::size_t i) {
  const auto lead = static_cast<unsigned char>(bytes[i]);
  if (!utf8_) {
    fail("byte " + std::to_string(lead) + " without UTF-8");
    return i + 1;
  }
  int length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || i + static_cast<std::size_t>(length) > bytes.size()) {
    fail("bad UTF-8 lead byte");
    return i + 1;
  }
  std::uint32_t value = lead & (0x7Fu >> length);
  for (int k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(bytes[i + static_cast<std::size_t>(k)]);
    if ((next & 0xC0) != 0x80) {
      fail("bad UTF-8 continuation");
      return i + 1;
    }
    value = (value << 6) | (next & 0x3F);
  }
  const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < least[length]) fail("overlong UTF-8");
  if (value >= 0x80 && value < 0xA0) fail("C1 control as UTF-8");
  print(value);
  return i + static_cast<std::size_t>(length);
}

// ESC M (reverse index), ESC ( or ) with a character set, or a control sequence.
std::size_t SimTerminal::escape(std::string_view bytes, std::size_t i) {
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
    if (i + 2 >= bytes.size()) {
      fail("short designation");
      return bytes.size();
    }
    const char set = bytes[i + 2];
    if (set != '0' && set != 'B') fail("unknown character set");
    (kind == '(' ? g0_graphics_ : g1_graphics_) = set == '0';
    return i + 3;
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
  std::string digits;
  bool any = false;
  while (at < bytes.size() && ((bytes[at] >= '0' && bytes[at] <= '9') || bytes[at] == ';')) {
    any = true;
    if (bytes[at] == ';') {
      params.push_back(digits.empty() ? -1 : std::stoi(digits));
      digits.clear();
    } else {
      digits += bytes[at];
    }
    ++at;
  }
  if (any) params.push_back(digits.empty() ? -1 : std::stoi(digits));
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
  auto param = [&](std::size_t n, int fallback) {
    return n < params.size() && params[n] > 0 ? params[n] : fallback;
  };
  switch (final_byte) {
    case 'H':
      row_ = std::min(param(0, 1), rows_) - 1;
      column_ = std::min(param(1, 1), columns_) - 1;
      pending_wrap_ = false;
      break;
    case 'G':
      column_ = std::min(param(0, 1), columns_) - 1;
      pending_wrap_ = false;
      break;
    case 'J':
      erase_in_display(params.empty() ? 0 : params[0]);
      break;
    case 'K':  // EL: from the cursor to the end of the row
      if (!params.empty() && params[0] != 0) fail("only EL 0 is expected");
      if (pending_wrap_) fail("EL while the cursor waits to wrap");
      erase(row_, column_, columns_);
      break;
    case 'X':  // ECH: n cells from the cursor, which stays
      if (pending_wrap_) fail("ECH while the cursor waits to wrap");
      erase(row_, column_, column_ + param(0, 1));
      break;
    case 'r':
      top_ = param(0, 1) - 1;
      bottom_ = std::min(param(1, rows_), rows_) - 1;
      // No parameters: the whole screen, even of one row.
      if (!params.empty() && top_ >= bottom_) fail("empty scroll region");
      row_ = 0;
      column_ = 0;
      pending_wrap_ = false;
      break;
    case 'S':
      scroll_up(param(0, 1));
      break;
    case 'T':
      scroll_down(param(0, 1));
      break;
    case 'm':
      sgr(params);
      break;
    default:
      fail(std::string("unknown control sequence final ") + final_byte);
  }
}

void SimTerminal::sgr(const std::vector<int>& params) {
  if (params.empty()) fail("SGR without parameters");  // means 0, but is never sent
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
    } else if (p >= 30 && p <= 37) {
      pen_.foreground = p - 30;
    } else if (p >= 90 && p <= 97) {
      pen_.foreground = p - 90 + 8;
    } else if (p >= 40 && p <= 47) {
      pen_.background = p - 40;
    } else if ((p == 38 || p == 48) && n + 4 < params.size() && params[n + 1] == 2) {
      const int rgb = (params[n + 2] << 16) | (params[n + 3] << 8) | params[n + 4];
      (p == 38 ? pen_.foreground : pen_.background) = 0x1000000 | rgb;
      n += 4;
    } else {
      fail("unexpected SGR parameter " + std::to_string(p));
    }
  }
}

}  // namespace support
