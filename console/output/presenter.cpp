#include "console/output/presenter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace console {
namespace {

// Splits the notice into lines of at most `width` characters, breaking at spaces.
std::vector<std::string> wrap_words(std::string_view text, int width) {
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    while (!word.empty()) {
      const std::size_t room = line.empty() ? limit : limit - std::min(limit, line.size() + 1);
      if (word.size() <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (line.empty()) {  // a word longer than the line: cut it
        line = word.substr(0, limit);
        word.remove_prefix(limit);
        lines.push_back(line);
        line.clear();
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string size_notice_text(int rows, int columns) {
  return "This program needs a terminal of at least 80 x 25; this one is " +
         std::to_string(columns) + " x " + std::to_string(rows) + ". Please enlarge it.";
}

Presenter::Presenter(const TerminalCapabilities& capabilities)
    : capabilities_(capabilities),
      tables_(capabilities),
      blanks_(capabilities, tables_),
      search_(capabilities_, tables_, settings_, picture_) {}

void Presenter::resize(int rows, int columns) {
  capabilities_.rows = rows;
  capabilities_.columns = columns;
  invalidate();
}

void Presenter::invalidate() {
  forget_terminal();
  notice_shown_ = false;
}

void Presenter::forget_terminal() {
  settings_ = TerminalSettings{};
  picture_.forget();
  repaint_all_ = true;
}

bool Presenter::too_small() const {
  return capabilities_.rows < screen_rows || capabilities_.columns < screen_columns;
}

std::string Presenter::restore_sequence() const {
  const int last_row = too_small() ? std::max(notice_lines_, 1) : screen_rows;
  return restore_bytes(capabilities_, last_row);
}

void Presenter::render(const ScreenBuffer& wanted, RowSet changed, const Cursor& cursor,
                       std::string& out) {
  if (too_small()) {
    if (!notice_shown_) show_notice(out);
    return;
  }
  work_ = Work{};
  if (repaint_all_) changed = RowSet::all();
  if (changed.empty() && cursor == last_.cursor) return;
  std::array<std::uint64_t, screen_rows> hashes = last_.hashes;
  if (!search_.compare(wanted, changed, last_, repaint_all_, hashes)) {
    if (cursor == last_.cursor) return;
    // Only the cursor moved or was shown or hidden: no row needs any work.
    TerminalWriter writer(capabilities_, settings_, out);
    place_cursor(cursor, writer);
  } else if (repaint_all_) {
    blanks_.count_all(wanted);
    apply(search_.first(blanks_.fill(), cursor), out);
    repaint_all_ = false;
  } else {
    blanks_.count_changes(wanted, last_.wanted, search_.sources());
    apply(search_.shortest(blanks_.fill(), cursor), out);
  }
  remember(wanted, changed, hashes, cursor);
}

void Presenter::remember(const ScreenBuffer& wanted, RowSet changed,
                         const std::array<std::uint64_t, screen_rows>& hashes,
                         const Cursor& cursor) {
  for (int row = 1; row <= screen_rows; ++row) {
    if (changed.has(row)) {
      std::memcpy(last_.wanted.bytes.data() + (row - 1) * row_bytes, wanted.row(row), row_bytes);
    }
  }
  last_.hashes = hashes;
  last_.cursor = cursor;
}

void Presenter::apply(const Trial& kept, std::string& out) {
  WantedLooks& looks = search_.looks();
  work_ = Work{looks.rows_looked_at(), kept.painted};
  settings_ = kept.settings;
  out += kept.bytes;
  const Way& way = kept.way;
  if (way.scroll.rows != 0) {
    picture_.scroll(way.scroll.top, way.scroll.bottom, way.scroll.rows, kept.scrolled_in);
  }
  // Every way leaves each row as wanted: the rows whose looks were worked out or that it
  // painted show them, the others the rows that look as wanted, in place or brought there.
  // The rows erased that show the wanted looks are set to them at once, not blanked first.
  const RowSet looked_at = looks.rows_looked_at();
  for (int row = 1; row <= screen_rows; ++row) {
    if (looked_at.has(row) || kept.painted.has(row)) {
      picture_.set_row(row, looks.row(row), looks.hash(row));
    } else if (way.erase_from != 0 && row >= way.erase_from) {
      picture_.fill_rows(row, row, kept.erased);
    }
  }
}

void Presenter::show_notice(std::string& out) {
  TerminalWriter writer(capabilities_, settings_, out);
  writer.reset();
  writer.erase_all();
  const std::vector<std::string> lines = wrap_words(
      size_notice_text(capabilities_.rows, capabilities_.columns), capabilities_.columns);
  const int count = std::min(static_cast<int>(lines.size()), std::max(capabilities_.rows, 1));
  for (int i = 0; i < count; ++i) {
    writer.move_to(i + 1, 1);
    writer.put_text(lines[static_cast<std::size_t>(i)]);
  }
  writer.hide_cursor();
  forget_terminal();  // the picture is gone: repaint all when there is room again
  notice_lines_ = count;
  notice_shown_ = true;
}

std::string Presenter::plain_text(std::string_view text) const {
  std::string out;
  TerminalSettings scratch;  // only the character set matters here: the restore bytes left it
  scratch.line_drawing = false;
  TerminalWriter writer(capabilities_, scratch, out);
  for (const char byte : text) {
    const Glyph& glyph = tables_.glyphs[static_cast<std::uint8_t>(byte)];
    const bool control = byte == '\r' || byte == '\n';
    writer.set_line_drawing(!control && glyph.line_drawing);
    if (control) {
      out += byte;
    } else {
      out += glyph.text();
    }
  }
  writer.set_line_drawing(false);
  return out;
}

}  // namespace console
