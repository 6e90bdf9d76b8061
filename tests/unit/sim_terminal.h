// A simulated terminal for the presenter's tests: a strict ECMA-48 parser that fails on any
// sequence or control byte the presenter has no business sending, over a grid of cells with
// colours, a cursor and a scroll region, with or without background colour erase.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

constexpr int default_colour = -1;
constexpr std::uint32_t line_drawing_mark = 0x100;  // glyph = mark | byte sent in ACS mode

struct SimCell {
  std::uint32_t glyph = ' ';
  int foreground = default_colour;  // 0-15 ANSI, or 0x1000000 | rgb
  int background = default_colour;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
};

// A terminal that understands exactly what the presenter may send.
class SimTerminal {
 public:
  // With bce, erased cells take the pen's background (and nothing else of it: a blinking or
  // reverse pen is an error, as terminals differ there); without, an erase in any pen but the
  // default one is an error, as such terminals differ in what they show.
  SimTerminal(int rows, int columns, bool utf8, bool wide_non_ascii = false, bool bce = false)
      : rows_(rows),
        columns_(columns),
        utf8_(utf8),
        wide_(wide_non_ascii),
        bce_(bce),
        grid_(static_cast<std::size_t>(rows * columns)),
        bottom_(rows - 1) {}

  void feed(std::string_view bytes) {
    writes_.assign(grid_.size(), 0);
    std::size_t i = 0;
    while (i < bytes.size()) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      if (byte == 0x1B) {
        i = escape(bytes, i);
      } else if (byte == '\r') {
        column_ = 0;
        pending_wrap_ = false;
        ++i;
      } else if (byte == '\n') {
        pending_wrap_ = false;
        if (row_ == bottom_) {
          scroll_up(1);
        } else if (row_ < rows_ - 1) {
          ++row_;
        }
        ++i;
      } else if (byte == 0x07) {
        ++bells;
        ++i;
      } else if (byte == 0x0E || byte == 0x0F) {
        shifted_ = byte == 0x0E;
        ++i;
      } else if (byte < 0x20 || byte == 0x7F) {
        fail("control byte " + std::to_string(byte));
        ++i;
      } else if (byte < 0x80) {
        print(byte);
        ++i;
      } else {
        i = utf8_character(bytes, i);
      }
    }
  }

  const SimCell& at(int row, int column) const {  // 1-based
    return grid_[static_cast<std::size_t>((row - 1) * columns_ + column - 1)];
  }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  int cursor_row() const { return row_ + 1; }
  int cursor_column() const { return column_ + 1; }
  bool cursor_visible() const { return cursor_visible_; }
  bool region_reset() const { return top_ == 0 && bottom_ == rows_ - 1; }
  bool default_rendition() const {
    return pen_.foreground == default_colour && pen_.background == default_colour && !pen_.bold &&
           !pen_.blink && !pen_.reverse;
  }
  bool line_drawing_active() const { return shifted_ ? g1_graphics_ : g0_graphics_; }
  std::string text_of_row(int row) const {
    std::string text;
    for (int c = 1; c <= columns_; ++c) {
      const std::uint32_t g = at(row, c).glyph;
      text += g < 0x80 ? static_cast<char>(g) : '?';
    }
    return text;
  }

  // Cells that the last feed wrote more than once, by a glyph or an erase (a scroll moves
  // cells and is not counted).
  int cells_written_twice() const {
    return static_cast<int>(
        std::count_if(writes_.begin(), writes_.end(), [](int n) { return n > 1; }));
  }

  std::vector<std::string> errors;
  int bells = 0;
  int scrolls = 0;  // rows scrolled by LF, RI, SU or SD

 private:
  void fail(const std::string& what) {
    errors.push_back(what + " at " + std::to_string(row_ + 1) + "," + std::to_string(column_ + 1));
  }
  SimCell& cell(int row, int column) {
    return grid_[static_cast<std::size_t>(row * columns_ + column)];
  }
  // The cell an erase leaves now; checks that the pen gives a known result.
  SimCell erased() {
    SimCell blank;
    if (bce_) {
      if (pen_.blink || pen_.reverse) fail("erase with a blinking or reverse pen");
      blank.background = pen_.background;
    } else if (!default_rendition()) {
      fail("erase in a colour without background colour erase");
    }
    return blank;
  }
  void erase(int row, int from, int to) {  // columns from..to - 1
    const SimCell blank = erased();
    for (int c = from; c < to && c < columns_; ++c) {
      cell(row, c) = blank;
      ++writes_[static_cast<std::size_t>(row * columns_ + c)];
    }
  }
  void scroll_up(int count) {
    scrolls += count;
    for (int n = 0; n < count; ++n) {
      for (int r = top_; r < bottom_; ++r) {
        for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r + 1, c);
      }
      for (int c = 0; c < columns_; ++c) cell(bottom_, c) = erased();
    }
  }
  void scroll_down(int count) {
    scrolls += count;
    for (int n = 0; n < count; ++n) {
      for (int r = bottom_; r > top_; --r) {
        for (int c = 0; c < columns_; ++c) cell(r, c) = cell(r - 1, c);
      }
      for (int c = 0; c < columns_; ++c) cell(top_, c) = erased();
    }
  }

  void print(std::uint32_t glyph) {
    if (pending_wrap_) {
      fail("glyph sent while the cursor waits to wrap");
      pending_wrap_ = false;
      column_ = 0;
      if (row_ == bottom_) {
        scroll_up(1);
      } else if (row_ < rows_ - 1) {
        ++row_;
      }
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

  std::size_t utf8_character(std::string_view bytes, std::size_t i) {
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

  std::size_t escape(std::string_view bytes, std::size_t i) {
    if (i + 1 >= bytes.size()) {
      fail("ESC at the end of a frame");
      return bytes.size();
    }
    const char kind = bytes[i + 1];
    if (kind == 'M') {  // RI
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
    std::size_t at = i + 2;
    bool private_mode = false;
    if (at < bytes.size() && bytes[at] == '?') {
      private_mode = true;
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
    const char final_byte = bytes[at];
    auto param = [&](std::size_t n, int fallback) {
      return n < params.size() && params[n] > 0 ? params[n] : fallback;
    };
    if (private_mode) {
      if (params.size() == 1 && params[0] == 25 && (final_byte == 'h' || final_byte == 'l')) {
        cursor_visible_ = final_byte == 'h';
      } else {
        fail("unknown private mode");
      }
      return at + 1;
    }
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
      case 'J': {
        const int mode = params.empty() ? 0 : params[0];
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
        break;
      }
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
    return at + 1;
  }

  void sgr(const std::vector<int>& params) {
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

  int rows_, columns_;
  bool utf8_, wide_, bce_;
  std::vector<SimCell> grid_;
  std::vector<int> writes_;  // of each cell, in the last feed
  int row_ = 0, column_ = 0;
  bool pending_wrap_ = false;
  int top_ = 0, bottom_;
  SimCell pen_;
  bool cursor_visible_ = true;
  bool g0_graphics_ = false, g1_graphics_ = false, shifted_ = false;
};

}  // namespace sim
