#include "console/output/presenter.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "console/output/frame_painter.h"
#include "console/output/scroll_plan.h"
#include "console/output/writer.h"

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

constexpr TerminalCell default_blank{' ', default_pen};

// What erasing is to leave: the look most of the frame's blanks have among those an erase
// can give (the default rendition's, or with background colour erase a background's without
// blink), and the pen of the attribute most of those blanks have, erased in.
struct Fill {
  TerminalCell look = default_blank;
  Pen pen = default_pen;
};

Fill fill_for(const WantedFrame& frame, const ScreenBuffer& wanted, const CellTables& tables,
              const TerminalCapabilities& capabilities) {
  if (!capabilities.background_colour_erase ||
      colour_kind_of(capabilities) == ColourKind::monochrome) {
    return {};
  }
  std::array<int, 256> by_attribute{};
  for (std::size_t i = 0; i < picture_cells; ++i) {
    const TerminalCell& cell = frame.looks()[i];
    if (cell.glyph == ' ' && !cell.pen.blink) ++by_attribute[wanted.bytes[i * 2 + 1]];
  }
  std::array<int, 8> by_background{};
  for (std::size_t attribute = 0; attribute < 256; ++attribute) {
    by_background[static_cast<std::size_t>(tables.pens[attribute].background)] +=
        by_attribute[attribute];
  }
  const auto most = std::max_element(by_background.begin(), by_background.end());
  if (*most == 0) return {};
  const auto background = static_cast<std::int8_t>(most - by_background.begin());
  std::size_t chosen = 0;
  for (std::size_t attribute = 0; attribute < 256; ++attribute) {
    if (tables.pens[attribute].background == background &&
        (by_attribute[attribute] > by_attribute[chosen] ||
         tables.pens[chosen].background != background)) {
      chosen = attribute;
    }
  }
  return Fill{TerminalCell{' ', tables.blank_looks[chosen]}, tables.pens[chosen]};
}

// Sets the fill's pen unless the current one erases to its look already.
void set_pen_to_erase(TerminalWriter& writer, const Fill& fill) {
  if (writer.erase_look() != fill.look) writer.set_pen(fill.pen);
}

// True when some cell of rows first_row.. is to look like `look` and does not yet.
bool wants_changed(const WantedFrame& frame, const TerminalState& shown, const TerminalCell& look,
                   int first_row) {
  for (auto i = static_cast<std::size_t>((first_row - 1) * screen_columns); i < picture_cells;
       ++i) {
    if (frame.looks()[i] == look && shown.cells[i] != look) return true;
  }
  return false;
}

// The row from which erasing down and painting costs the least by the rows' costs: the rows
// above it painted as they are, the rows from it on blanks. Rows after last_row are not
// tried: on a terminal taller than the picture ED 0 would erase below it too.
int cheapest_erase_row(const RowCosts& costs, int last_row) {
  int cost = 0;  // from row 1: every row on blanks
  for (const int row_cost : costs.on_blanks) cost += row_cost;
  int cheapest = 1;
  int least = cost;
  for (int row = 2; row <= last_row; ++row) {
    const auto above = static_cast<std::size_t>(row - 2);  // the row above, from 0
    cost += costs.now[above] - costs.on_blanks[above];
    if (cost < least) {
      least = cost;
      cheapest = row;
    }
  }
  return cheapest;
}

}  // namespace

std::string size_notice_text(int rows, int columns) {
  return "This program needs a terminal of at least 80 x 25; this one is " +
         std::to_string(columns) + " x " + std::to_string(rows) + ". Please enlarge it.";
}

struct Presenter::Planner {
  explicit Planner(const TerminalCapabilities& capabilities_)
      : capabilities(capabilities_), tables(capabilities_) {}

  bool too_small() const {
    return capabilities.rows < screen_rows || capabilities.columns < screen_columns;
  }
  void render(const ScreenBuffer& wanted, const Cursor& cursor, std::string& out);
  void show_notice(std::string& out);
  void first_frame(const WantedFrame& frame, const Fill& fill, TerminalWriter& writer);
  // Tries each way of painting the frame on what the terminal shows; the shortest is kept in
  // trials[best].
  void try_ways(const WantedFrame& frame, const Fill& fill, const Cursor& cursor);
  // Tries one way on a copy of what the terminal shows, then places the cursor; keeps it
  // when it is shorter than the best so far (the first tried of equal ones). The way is
  // given the best's size and gives up (false) once it has written as much.
  template <typename Way>
  void try_way(const Cursor& cursor, Way way);
  // The size of the shortest way so far; no_limit before the first.
  std::size_t best_size() const {
    return best < 0 ? no_limit : trials[static_cast<std::size_t>(best)].bytes.size();
  }

  TerminalCapabilities capabilities;
  const CellTables tables;
  TerminalState terminal;       // what the terminal shows
  bool terminal_known = false;  // false: its content is not known; the next frame repaints all
  bool notice_shown = false;    // the size notice is on the terminal
  int notice_lines = 0;         // rows the notice takes
  // The last frame's input, so an unchanged frame costs nothing to find.
  ScreenBuffer last_wanted;
  Cursor last_cursor;
  bool last_valid = false;
  // The ways tried for a frame, each on its own copy of the terminal's state.
  struct Trial {
    TerminalState state;
    std::string bytes;
  };
  std::array<Trial, 2> trials;
  int best = -1;  // the trial kept, -1 when none
};

template <typename Way>
void Presenter::Planner::try_way(const Cursor& cursor, Way way) {
  Trial& trial = trials[best == 0 ? 1 : 0];
  trial.state = terminal;
  trial.bytes.clear();
  TerminalWriter writer(capabilities, trial.state, trial.bytes);
  if (!way(writer, best_size())) return;
  writer.set_line_drawing(false);
  if (cursor.visible) {
    writer.move_to(std::clamp(cursor.row, 1, screen_rows),
                   std::clamp(cursor.column, 1, screen_columns));
    writer.show_cursor();
  } else {
    writer.hide_cursor();
  }
  if (trial.bytes.size() < best_size()) best = &trial == &trials[0] ? 0 : 1;
}

void Presenter::Planner::render(const ScreenBuffer& wanted, const Cursor& cursor,
                                std::string& out) {
  if (too_small()) {
    if (!notice_shown) show_notice(out);
    return;
  }
  if (terminal_known && last_valid && cursor == last_cursor && wanted == last_wanted) return;
  const WantedFrame frame(wanted, tables);
  const Fill fill = fill_for(frame, wanted, tables, capabilities);
  best = -1;
  if (terminal_known) {
    try_ways(frame, fill, cursor);
  } else {
    try_way(cursor, [&](TerminalWriter& writer, std::size_t) {
      first_frame(frame, fill, writer);
      return paint_differences(frame, writer, 1, screen_rows);
    });
  }
  Trial& kept = trials[static_cast<std::size_t>(best)];
  terminal = kept.state;
  terminal_known = true;
  out += kept.bytes;
  last_wanted = wanted;
  last_cursor = cursor;
  last_valid = true;
}

void Presenter::Planner::try_ways(const WantedFrame& frame, const Fill& fill,
                                  const Cursor& cursor) {
  // After the scroll that saves the most. A row scrolled in spans the terminal: erased in
  // colour only where that is the picture.
  const bool wide = capabilities.columns > screen_columns;
  const Fill scroll_fill = wide ? Fill{} : fill;
  const RowCosts costs = estimate_row_costs(frame.looks(), terminal, scroll_fill.look);
  const ScrollPlan plan = plan_scroll(frame.looks(), terminal, costs,
                                      erase_look(capabilities, terminal) != scroll_fill.look);
  if (plan.rows != 0) {
    try_way(cursor, [&](TerminalWriter& writer, std::size_t limit) {
      set_pen_to_erase(writer, scroll_fill);
      writer.set_region(plan.top, plan.bottom);
      writer.scroll(plan.rows);
      return paint_differences(frame, writer, 1, screen_rows, limit);
    });
  }
  // As it is.
  try_way(cursor, [&](TerminalWriter& writer, std::size_t limit) {
    return paint_differences(frame, writer, 1, screen_rows, limit);
  });
  // After erasing, which pays only where it makes cells as wanted: from the row where painting
  // the rows above as they are and the rows from it on blanks looks the least by the rows'
  // costs. From row 1 that is erasing the picture: ED 2 on a terminal of the picture's size,
  // else ED 1 from its last cell; from a lower row ED 0. The way is tried whatever the guess
  // says, as it gives up once it is no shorter.
  if (wide) return;
  const int from_row =
      cheapest_erase_row(costs, capabilities.rows == screen_rows ? screen_rows : 1);
  if (!wants_changed(frame, terminal, fill.look, from_row)) return;
  try_way(cursor, [&](TerminalWriter& writer, std::size_t limit) {
    paint_differences(frame, writer, 1, from_row - 1);
    set_pen_to_erase(writer, fill);
    if (from_row > 1) {
      writer.move_to(from_row, 1);
      writer.erase_below();
    } else if (capabilities.rows == screen_rows) {
      writer.erase_all();
    } else {
      writer.move_to(screen_rows, screen_columns);
      writer.erase_above();
    }
    return paint_differences(frame, writer, from_row, screen_rows, limit);
  });
}

// The first frame after a take-over, a resize or invalidate(): what the terminal shows is not
// known, so every cell of the picture is painted or erased exactly once by this frame (never
// erased and then painted over, which can show as a flash). Here the pen, the scroll region
// and the character set are reset, what lies outside the picture is erased in the default
// rendition, and the picture's foot of rows that are all blanks of the fill look is erased at
// once; the other cells stay unknown, so the frame paints every one of them.
void Presenter::Planner::first_frame(const WantedFrame& frame, const Fill& fill,
                                     TerminalWriter& writer) {
  writer.reset();
  int foot_row = screen_rows + 1;  // the first row of the blank foot
  while (foot_row > 1) {
    const auto row = frame.looks().begin() + (foot_row - 2) * screen_columns;
    if (!std::all_of(row, row + screen_columns,
                     [&](const TerminalCell& cell) { return cell == fill.look; })) {
      break;
    }
    --foot_row;
  }
  // ED 0 erases whole rows of the terminal down to its end: in colour only where those are
  // the picture's. A picture all of blanks on a terminal as wide but taller is erased with
  // ED 1 from its last cell instead.
  const bool wide = capabilities.columns > screen_columns;
  const bool tall = capabilities.rows > screen_rows;
  const bool erase_below =
      foot_row <= screen_rows && (fill.look == default_blank || (!wide && !tall));
  const bool erase_above = !erase_below && foot_row == 1 && !wide;
  if (wide) {
    for (int row = 1; row < (erase_below ? foot_row : screen_rows + 1); ++row) {
      writer.move_to(row, screen_columns + 1);
      writer.erase_to_end_of_line();
    }
  }
  if (tall && !erase_below) {
    writer.move_to(screen_rows + 1, 1);
    writer.erase_below();
  }
  if (erase_below) {
    set_pen_to_erase(writer, fill);
    writer.move_to(foot_row, 1);
    writer.erase_below();
  } else if (erase_above) {
    set_pen_to_erase(writer, fill);
    writer.move_to(screen_rows, screen_columns);
    writer.erase_above();
  }
}

void Presenter::Planner::show_notice(std::string& out) {
  TerminalWriter writer(capabilities, terminal, out);
  writer.reset();
  writer.erase_all();
  const std::vector<std::string> lines =
      wrap_words(size_notice_text(capabilities.rows, capabilities.columns), capabilities.columns);
  const int shown = std::min(static_cast<int>(lines.size()), std::max(capabilities.rows, 1));
  for (int i = 0; i < shown; ++i) {
    writer.move_to(i + 1, 1);
    writer.put_text(lines[static_cast<std::size_t>(i)]);
  }
  writer.hide_cursor();
  terminal = TerminalState{};  // the picture is gone: repaint all when there is room again
  terminal_known = false;
  notice_lines = shown;
  notice_shown = true;
  last_valid = false;
}

Presenter::Presenter(const TerminalCapabilities& capabilities)
    : planner_(std::make_unique<Planner>(capabilities)) {}
Presenter::~Presenter() = default;
Presenter::Presenter(Presenter&&) noexcept = default;
Presenter& Presenter::operator=(Presenter&&) noexcept = default;

const TerminalCapabilities& Presenter::capabilities() const {
  return planner_->capabilities;
}

void Presenter::resize(int rows, int columns) {
  planner_->capabilities.rows = rows;
  planner_->capabilities.columns = columns;
  invalidate();
}

void Presenter::invalidate() {
  planner_->terminal = TerminalState{};
  planner_->terminal_known = false;
  planner_->notice_shown = false;
  planner_->last_valid = false;
}

void Presenter::render(const ScreenBuffer& wanted, const Cursor& cursor, std::string& out) {
  planner_->render(wanted, cursor, out);
}

bool Presenter::too_small() const {
  return planner_->too_small();
}

std::string Presenter::restore_sequence() const {
  const int last_row = too_small() ? std::max(planner_->notice_lines, 1) : screen_rows;
  return restore_bytes(planner_->capabilities, last_row);
}

std::string Presenter::plain_text(std::string_view text) const {
  std::string out;
  TerminalState scratch;  // only the character set matters here: the restore bytes left it
  scratch.line_drawing = false;
  TerminalWriter writer(planner_->capabilities, scratch, out);
  for (const char byte : text) {
    const Glyph& glyph = planner_->tables.glyphs[static_cast<std::uint8_t>(byte)];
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
