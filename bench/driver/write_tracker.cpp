#include "bench/driver/write_tracker.h"

#include <algorithm>

namespace bench {

WriteTracker::WriteTracker(int rows, int columns)
    : rows_(rows),
      columns_(columns),
      marks_(static_cast<std::size_t>(rows * columns), Mark::none),
      bottom_(rows - 1) {}

void WriteTracker::begin_burst() {
  std::fill(marks_.begin(), marks_.end(), Mark::none);
  burst_ = BurstWrites{};
}

void WriteTracker::mark(int row, int column, Mark how) {
  if (row < 0 || row >= rows_ || column < 0 || column >= columns_) return;
  Mark& cell = at(row, column);
  if (how == Mark::glyph) {
    ++burst_.glyphs;
    if (cell == Mark::glyph) ++burst_.glyph_over_glyph;
    if (cell == Mark::erased) ++burst_.glyph_over_erase;
  } else {
    ++burst_.erased;
    if (cell == Mark::glyph) ++burst_.erase_over_glyph;
    if (cell == Mark::erased) ++burst_.erase_over_erase;
  }
  cell = how;
}

void WriteTracker::erase(int row, int first_column, int last_column) {
  for (int column = std::max(0, first_column); column <= std::min(columns_ - 1, last_column);
       ++column) {
    mark(row, column, Mark::erased);
  }
}

// Moves the region's rows up; the blank row that comes in at the bottom counts as erased.
void WriteTracker::scroll_up(int count) {
  for (int n = 0; n < count; ++n) {
    for (int row = top_; row < bottom_; ++row) {
      for (int column = 0; column < columns_; ++column) at(row, column) = at(row + 1, column);
    }
    for (int column = 0; column < columns_; ++column) at(bottom_, column) = Mark::none;
    erase(bottom_, 0, columns_ - 1);
  }
}

void WriteTracker::scroll_down(int count) {
  for (int n = 0; n < count; ++n) {
    for (int row = bottom_; row > top_; --row) {
      for (int column = 0; column < columns_; ++column) at(row, column) = at(row - 1, column);
    }
    for (int column = 0; column < columns_; ++column) at(top_, column) = Mark::none;
    erase(top_, 0, columns_ - 1);
  }
}

void WriteTracker::line_feed() {
  pending_wrap_ = false;
  if (row_ == bottom_) {
    scroll_up(1);
  } else if (row_ < rows_ - 1) {
    ++row_;
  }
}

void WriteTracker::reverse_index() {
  pending_wrap_ = false;
  if (row_ == top_) {
    scroll_down(1);
  } else if (row_ > 0) {
    --row_;
  }
}

void WriteTracker::put_glyph() {
  if (pending_wrap_) {
    column_ = 0;
    line_feed();
  }
  mark(row_, column_, Mark::glyph);
  if (column_ == columns_ - 1) {
    pending_wrap_ = true;
  } else {
    ++column_;
  }
}

void WriteTracker::control(unsigned char byte) {
  switch (byte) {
    case '\r':
      column_ = 0;
      pending_wrap_ = false;
      break;
    case '\n':
    case 0x0B:
    case 0x0C:
      line_feed();
      break;
    case '\b':
      if (column_ > 0) --column_;
      pending_wrap_ = false;
      break;
    case '\t':
      column_ = std::min(columns_ - 1, (column_ / 8 + 1) * 8);
      break;
    case 0x07:  // the bell
    case 0x0E:  // shift out and in: the character set, not the cells
    case 0x0F:
      break;
    default:
      ++burst_.unknown_sequences;
  }
}

void WriteTracker::csi(char final, bool private_mode, const std::vector<int>& parameters) {
  auto parameter = [&](std::size_t index, int fallback) {
    return index < parameters.size() && parameters[index] > 0 ? parameters[index] : fallback;
  };
  auto raw = [&](std::size_t index) { return index < parameters.size() ? parameters[index] : 0; };
  if (private_mode) {
    if (final != 'h' && final != 'l') ++burst_.unknown_sequences;
    return;  // modes change no cells
  }
  if (final != 'm') pending_wrap_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(parameter(0, 1) - 1, 0, rows_ - 1);
      column_ = std::clamp(parameter(1, 1) - 1, 0, columns_ - 1);
      break;
    case 'G':
    case '`':
      column_ = std::clamp(parameter(0, 1) - 1, 0, columns_ - 1);
      break;
    case 'd':
      row_ = std::clamp(parameter(0, 1) - 1, 0, rows_ - 1);
      break;
    case 'A':
      row_ = std::max(row_ >= top_ ? top_ : 0, row_ - parameter(0, 1));
      break;
    case 'B':
      row_ = std::min(row_ <= bottom_ ? bottom_ : rows_ - 1, row_ + parameter(0, 1));
      break;
    case 'C':
      column_ = std::min(columns_ - 1, column_ + parameter(0, 1));
      break;
    case 'D':
      column_ = std::max(0, column_ - parameter(0, 1));
      break;
    case 'J': {
      const int how = raw(0);
      if (how == 0) {
        erase(row_, column_, columns_ - 1);
        for (int row = row_ + 1; row < rows_; ++row) erase(row, 0, columns_ - 1);
      } else if (how == 1) {
        for (int row = 0; row < row_; ++row) erase(row, 0, columns_ - 1);
        erase(row_, 0, column_);
      } else if (how == 2) {
        for (int row = 0; row < rows_; ++row) erase(row, 0, columns_ - 1);
      } else if (how != 3) {
        ++burst_.unknown_sequences;
      }
      break;
    }
    case 'K': {
      const int how = raw(0);
      if (how == 0) erase(row_, column_, columns_ - 1);
      if (how == 1) erase(row_, 0, column_);
      if (how == 2) erase(row_, 0, columns_ - 1);
      break;
    }
    case 'X':
      erase(row_, column_, column_ + parameter(0, 1) - 1);
      break;
    case 'S':
      scroll_up(parameter(0, 1));
      break;
    case 'T':
      scroll_down(parameter(0, 1));
      break;
    case 'r':
      top_ = std::clamp(parameter(0, 1) - 1, 0, rows_ - 1);
      bottom_ = std::clamp(parameter(1, rows_) - 1, 0, rows_ - 1);
      if (top_ >= bottom_) {
        top_ = 0;
        bottom_ = rows_ - 1;
      }
      row_ = 0;
      column_ = 0;
      break;
    case 'm':
      break;
    case 's':
      saved_row_ = row_;
      saved_column_ = column_;
      break;
    case 'u':
      row_ = saved_row_;
      column_ = saved_column_;
      break;
    default:
      ++burst_.unknown_sequences;
  }
}

void WriteTracker::feed(std::string_view bytes) {
  for (const char signed_byte : bytes) {
    const auto byte = static_cast<unsigned char>(signed_byte);
    switch (state_) {
      case State::ground:
        if (utf8_left_ > 0 && (byte & 0xC0) == 0x80) {
          if (--utf8_left_ == 0) put_glyph();
          continue;
        }
        utf8_left_ = 0;
        if (byte == 0x1b) {
          state_ = State::escape;
        } else if (byte < 0x20 || byte == 0x7f) {
          control(byte);
        } else if (byte < 0x80) {
          put_glyph();
        } else if ((byte & 0xE0) == 0xC0) {
          utf8_left_ = 1;
        } else if ((byte & 0xF0) == 0xE0) {
          utf8_left_ = 2;
        } else if ((byte & 0xF8) == 0xF0) {
          utf8_left_ = 3;
        } else {
          put_glyph();  // an invalid byte shows as a replacement glyph
        }
        break;
      case State::escape:
        state_ = State::ground;
        if (byte == '[') {
          state_ = State::csi;
          parameters_.clear();
          have_parameter_ = false;
          private_ = false;
          intermediate_ = false;
        } else if (byte == ']' || byte == 'P' || byte == '_' || byte == '^') {
          state_ = State::string;
        } else if (byte >= 0x20 && byte <= 0x2F) {
          state_ = State::escape_intermediate;  // a character set designation and the like
        } else if (byte == 'M') {
          reverse_index();
        } else if (byte == 'D') {
          line_feed();
        } else if (byte == 'E') {
          column_ = 0;
          line_feed();
        } else if (byte == '7') {
          saved_row_ = row_;
          saved_column_ = column_;
        } else if (byte == '8') {
          row_ = saved_row_;
          column_ = saved_column_;
        } else if (byte != '=' && byte != '>') {
          ++burst_.unknown_sequences;
        }
        break;
      case State::escape_intermediate:
        if (byte >= 0x30) state_ = State::ground;
        break;
      case State::csi:
        if (byte >= '0' && byte <= '9') {
          if (!have_parameter_) parameters_.push_back(0);
          have_parameter_ = true;
          parameters_.back() = std::min(parameters_.back() * 10 + (byte - '0'), 100000);
        } else if (byte == ';' || byte == ':') {
          if (!have_parameter_) parameters_.push_back(0);
          have_parameter_ = false;
        } else if (byte >= 0x3C && byte <= 0x3F) {
          private_ = true;
        } else if (byte >= 0x20 && byte <= 0x2F) {
          intermediate_ = true;
        } else if (byte >= 0x40 && byte <= 0x7E) {
          state_ = State::ground;
          if (intermediate_) {
            ++burst_.unknown_sequences;
          } else {
            csi(static_cast<char>(byte), private_, parameters_);
          }
        }
        break;
      case State::string:
        if (byte == 0x07) state_ = State::ground;
        if (byte == 0x1b) state_ = State::string_escape;
        break;
      case State::string_escape:
        state_ = byte == '\\' ? State::ground : State::string;
        break;
    }
  }
}

}  // namespace bench
