#include "console/output/presenter.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

namespace console {
namespace {

// No limit on the bytes a way may write.
constexpr std::size_t no_limit = static_cast<std::size_t>(-1);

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

// True when the two rows of screen bytes are the same. Rows that differ mostly do so in their
// first cells, which are compared here before the library's compare is called: a page down
// on lines of 0-60 characters takes 2 k instructions less so (callgrind).
bool same_bytes(const std::uint8_t* a, const std::uint8_t* b) {
  std::uint64_t first_a, first_b;
  std::memcpy(&first_a, a, sizeof first_a);
  std::memcpy(&first_b, b, sizeof first_b);
  return first_a == first_b && std::memcmp(a, b, row_bytes) == 0;
}

// Sets the fill's pen unless the current one erases to its look already.
void set_pen_to_erase(TerminalWriter& writer, const TerminalCell& look, const Pen& pen) {
  if (writer.erase_look() != look) writer.set_pen(pen);
}

}  // namespace

std::string size_notice_text(int rows, int columns) {
  return "This program needs a terminal of at least 80 x 25; this one is " +
         std::to_string(columns) + " x " + std::to_string(rows) + ". Please enlarge it.";
}

Presenter::Presenter(const TerminalCapabilities& capabilities)
    : capabilities_(capabilities), tables_(capabilities), frame_(tables_) {}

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
  if (repaint_all_) changed = RowSet::all();
  std::array<std::uint64_t, screen_rows> keys = last_keys_;
  frame_.start(wanted);
  work_ = Work{};
  const Change change = compare_with_last(wanted, changed, cursor, keys);
  if (change == Change::none) return;
  if (change == Change::cursor) {
    // Only the cursor moved or was shown or hidden: no row needs any work.
    TerminalWriter writer(capabilities_, settings_, out);
    place_cursor(cursor, writer);
  } else if (repaint_all_) {
    blanks_.fill(0);
    if (counts_blanks()) count_blanks(wanted.bytes.data(), screen_rows * screen_columns, 1);
    first_frame(cursor, out);
  } else {
    count_frame_blanks(wanted);
    std::array<Candidate, 3> ways;
    measure_ways(ways, gather_ways(ways), cursor);
    apply(trials_[static_cast<std::size_t>(best_)], out);
  }
  for (int row = 1; row <= screen_rows; ++row) {
    if (changed.has(row)) {
      std::memcpy(last_wanted_.bytes.data() + (row - 1) * row_bytes, wanted.row(row), row_bytes);
    }
  }
  last_keys_ = keys;
  last_cursor_ = cursor;
}

// The ways worth measuring for this frame, with their guesses; gives how many.
std::size_t Presenter::gather_ways(std::array<Candidate, 3>& candidates) {
  const Fill fill = this->fill();
  // After the scroll that saves the most. A row scrolled in spans the terminal: erased in
  // colour only where that is the picture.
  const bool wide = capabilities_.columns > screen_columns;
  const Fill scroll_fill = wide ? Fill{} : fill;
  const RowCosts costs = row_costs(scroll_fill.look);
  const ScrollStart start{settings_.region_top, settings_.region_bottom,
                          erase_look(capabilities_, settings_) != scroll_fill.look};
  const ScrollPlan plan = plan_scroll(wanted_rows_, picture_, costs, start);
  int as_is_guess = 0;
  for (const int cost : costs.now) as_is_guess += cost;
  std::size_t count = 0;
  // After the scroll.
  if (plan.rows != 0) candidates[count++] = {Way{plan, 0}, scroll_fill, as_is_guess - plan.gain, 0};
  // As it is.
  candidates[count++] = {Way{}, fill, as_is_guess, 1};
  // After erasing, which pays only where it makes cells as wanted: from the row where
  // painting the rows above as they are and the rows from it on over blanks looks the least
  // by the rows' costs. From row 1 that is erasing the picture: ED 2 on a terminal of the
  // picture's size, else ED 1 from its last cell; from a lower row ED 0. The way is tried
  // whatever the guess says, as it gives up once it is no shorter.
  shared_rows_ = 0;
  if (!wide) {
    const ErasePlan erase =
        cheapest_erase_row(costs, capabilities_.rows == screen_rows ? screen_rows : 1);
    if (wants_changed(fill, erase.row)) {
      candidates[count++] = {Way{{}, erase.row}, fill, erase.cost, 2};
      shared_rows_ = erase.row - 1;
    }
  }
  return count;
}

void Presenter::measure_ways(std::array<Candidate, 3>& candidates, std::size_t count,
                             const Cursor& cursor) {
  // The ways are measured in the order of their guesses, so that the shortest is mostly
  // measured first and the others give up early: a page down on lines of 0-14 characters
  // takes 6 k instructions less than in a fixed order (callgrind). The one sent is the same
  // in any order: the shortest, and of equal ones the scroll, then the way as it is.
  std::sort(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count),
            [](const Candidate& a, const Candidate& b) {
              return a.guess != b.guess ? a.guess < b.guess : a.rank < b.rank;
            });
  // The as-is and erase ways paint the rows above the erase row alike, so the one measured
  // second takes them from the first: it is not measured at all when the first gave up
  // there, as its bytes there are the same and its limit no higher.
  best_ = -1;
  shared_ = Shared{};
  bool shared_measured = false;
  for (std::size_t i = 0; i < count; ++i) {
    const bool shares = candidates[i].way.scroll.rows == 0;
    if (shares && shared_measured && !shared_.taken) continue;
    try_way(candidates[i], cursor);
    shared_measured = shared_measured || shares;
  }
}

Presenter::Change Presenter::compare_with_last(const ScreenBuffer& wanted, RowSet changed,
                                               const Cursor& cursor,
                                               std::array<std::uint64_t, screen_rows>& keys) {
  if (changed.empty() && cursor == last_cursor_) return Change::none;
  // For each row, the row of the last frame that held its bytes (itself when they stay). A
  // changed row is compared as memory with its own row and then with the rows next to it,
  // which hold its bytes after a line's scroll, before a key of its bytes is made: a line
  // down then makes two keys instead of 25 (3 k instructions less, callgrind).
  bool rows_same = true;
  for (int row = 1; row <= screen_rows; ++row) {
    const auto i = static_cast<std::size_t>(row - 1);
    byte_source_[i] = changed.has(row) ? -1 : row - 1;
    if (repaint_all_ || !changed.has(row)) continue;
    for (const int s : {row - 1, row, row - 2}) {  // from 0: the row itself, below, above
      if (s < 0 || s >= screen_rows || !same_bytes(wanted.row(row), last_wanted_.row(s + 1))) {
        continue;
      }
      byte_source_[i] = s;
      keys[i] = last_keys_[static_cast<std::size_t>(s)];
      break;
    }
    if (byte_source_[i] < 0) keys[i] = bytes_key(wanted.row(row), row_bytes);
    rows_same = rows_same && byte_source_[i] == row - 1;
  }
  if (repaint_all_) {
    for (int row = 1; row <= screen_rows; ++row) {
      keys[static_cast<std::size_t>(row - 1)] = bytes_key(wanted.row(row), row_bytes);
    }
    wanted_rows_.in_place.fill(false);
    return Change::rows;
  }
  if (rows_same) return cursor == last_cursor_ ? Change::none : Change::cursor;
  // A row whose bytes some other row of the last frame held looks as the picture shows that
  // row, which is not worked out again; only the other rows' looks are. The nearest rows are
  // tried first (those next to it were compared above): a scroll by a few rows finds its
  // sources at once. A row whose key no row of the last frame has is not searched: a page
  // down on lines of 0-60 characters takes 7 k instructions less so (callgrind).
  for (int r = 0; r < screen_rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (byte_source_[i] >= 0 ||
        std::find(last_keys_.begin(), last_keys_.end(), keys[i]) == last_keys_.end()) {
      continue;
    }
    for (int distance = 2; distance < screen_rows && byte_source_[i] < 0; ++distance) {
      for (const int s : {r + distance, r - distance}) {
        if (s < 0 || s >= screen_rows || keys[i] != last_keys_[static_cast<std::size_t>(s)] ||
            std::memcmp(wanted.row(r + 1), last_wanted_.row(s + 1), row_bytes) != 0) {
          continue;
        }
        byte_source_[i] = s;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    const int source = byte_source_[i] + 1;
    if (source == row) {
      wanted_rows_.looks[i] = &picture_.row(row);
      wanted_rows_.keys[i] = picture_.key(row);
      wanted_rows_.in_place[i] = true;
      continue;
    }
    wanted_rows_.looks[i] = source > 0 ? &picture_.row(source) : &frame_.looks(row);
    wanted_rows_.keys[i] = source > 0 ? picture_.key(source) : frame_.key(row);
    wanted_rows_.in_place[i] = wanted_rows_.keys[i] == picture_.key(row) &&
                               same_row(*wanted_rows_.looks[i], picture_.row(row));
  }
  return Change::rows;
}

bool Presenter::try_way(const Candidate& candidate, const Cursor& cursor) {
  const Way& way = candidate.way;
  const Fill& fill = candidate.fill;
  const std::size_t index = best_ == 0 ? 1 : 0;
  // The way gives up once it has written as much as the shortest so far, or more when it is
  // to be sent before that one at equal bytes.
  std::size_t limit = no_limit;
  if (best_ >= 0) {
    limit = trials_[static_cast<std::size_t>(best_)].bytes.size() +
            (candidate.rank < best_rank_ ? 1 : 0);
  }
  Trial& trial = trials_[index];
  trial.way = way;
  trial.painted = RowSet{};
  const bool shares = way.scroll.rows == 0;
  if (shares && shared_.taken) {
    // The rows above the erase row as the other way painted them.
    const Trial& other = trials_[shared_.trial];
    if (&trial != &other) trial.bytes.assign(other.bytes, 0, shared_.size);
    trial.bytes.resize(shared_.size);
    trial.settings = shared_.settings;
    trial.painted = shared_.painted;
    if (trial.bytes.size() >= limit) return false;
  } else {
    trial.settings = settings_;
    trial.bytes.clear();
  }
  TerminalWriter writer(capabilities_, trial.settings, trial.bytes);
  if (shares && !shared_.taken) {
    if (!paint_rows(trial, 1, shared_rows_, writer, limit)) return false;
    shared_ = Shared{true, index, trial.bytes.size(), trial.settings, trial.painted};
  }
  if (way.scroll.rows != 0) {
    set_pen_to_erase(writer, fill.look, fill.pen);
    writer.set_region(way.scroll.top, way.scroll.bottom);
    trial.scrolled_in = writer.erase_look();
    writer.scroll(way.scroll.rows);
    set_blank_row(trial.scrolled_in);
    if (!paint_rows(trial, 1, screen_rows, writer, limit)) return false;
  } else if (way.erase_from != 0) {
    set_pen_to_erase(writer, fill.look, fill.pen);
    if (way.erase_from > 1) {
      writer.move_to(way.erase_from, 1);
      writer.erase_below();
    } else if (capabilities_.rows == screen_rows) {
      writer.erase_all();
    } else {
      writer.move_to(screen_rows, screen_columns);
      writer.erase_above();
    }
    trial.erased = writer.erase_look();
    set_blank_row(trial.erased);
    if (!paint_rows(trial, way.erase_from, screen_rows, writer, limit)) return false;
  } else {
    if (!paint_rows(trial, shared_rows_ + 1, screen_rows, writer, limit)) return false;
  }
  place_cursor(cursor, writer);
  if (trial.bytes.size() >= limit) return false;
  best_ = static_cast<int>(index);
  best_rank_ = candidate.rank;
  return true;
}

bool Presenter::paint_rows(Trial& trial, int first, int last, TerminalWriter& writer,
                           std::size_t limit) {
  const Way& way = trial.way;
  for (int row = first; row <= last; ++row) {
    const bool erased = way.erase_from != 0 && row >= way.erase_from;
    const bool in_region =
        way.scroll.rows != 0 && row >= way.scroll.top && row <= way.scroll.bottom;
    // What the terminal shows there now, and whether that is known to be wanted from the
    // rows' bytes alone.
    const auto i = static_cast<std::size_t>(row - 1);
    const TerminalRow* shown = &picture_.row(row);
    bool as_wanted = wanted_rows_.in_place[i];
    if (erased) {
      shown = &blank_row_;
      as_wanted = false;
    } else if (in_region) {
      as_wanted = way.scroll.brings_back(row);
      shown = as_wanted ? &picture_.row(row + way.scroll.rows) : &blank_row_;
    }
    if (!as_wanted) {
      // A row whose bytes a row of the last frame held looks as the picture shows that row:
      // its looks are not worked out again.
      const TerminalRow& looks = repaint_all_ ? frame_.looks(row) : *wanted_rows_.looks[i];
      if (!same_row(looks, *shown)) {
        paint_row(tables_, WantedRow{row, looks, frame_.buffer().row(row)}, *shown, writer, limit);
        trial.painted.add(row);
      }
    }
    if (writer.size() >= limit) return false;
  }
  return true;
}

void Presenter::set_blank_row(const TerminalCell& look) {
  if (blank_row_[0] != look) blank_row_.fill(look);  // its cells are all of one look
}

void Presenter::place_cursor(const Cursor& cursor, TerminalWriter& writer) {
  writer.set_line_drawing(false);
  if (cursor.visible) {
    writer.move_to(std::clamp(cursor.row, 1, screen_rows),
                   std::clamp(cursor.column, 1, screen_columns));
    writer.show_cursor();
  } else {
    writer.hide_cursor();
  }
}

void Presenter::apply(const Trial& kept, std::string& out) {
  work_ = Work{frame_.rows_looked_at(), kept.painted};
  settings_ = kept.settings;
  out += kept.bytes;
  const Way& way = kept.way;
  if (way.scroll.rows != 0) {
    picture_.scroll(way.scroll.top, way.scroll.bottom, way.scroll.rows, kept.scrolled_in);
  }
  // Every way leaves each row as wanted: the rows whose looks were worked out or that it
  // painted show them, the others the rows that look as wanted, in place or brought there.
  // The rows erased that show the frame's looks are set to them at once, not blanked first.
  const RowSet looked_at = frame_.rows_looked_at();
  for (int row = 1; row <= screen_rows; ++row) {
    if (looked_at.has(row) || kept.painted.has(row)) {
      picture_.set_row(row, frame_.looks(row), frame_.key(row));
    } else if (way.erase_from != 0 && row >= way.erase_from) {
      picture_.fill_rows(row, row, kept.erased);
    }
  }
}

// About the bytes each wanted row takes to paint, over what the picture shows and over blanks
// of the fill look. A row whose bytes a row of the last frame held is measured on that row of
// the picture, which keeps the costs of its rows.
RowCosts Presenter::row_costs(const TerminalCell& fill_look) {
  RowCosts costs;
  if (fill_row_[0] != fill_look) fill_row_.fill(fill_look);
  const TerminalRow& blanks = fill_row_;
  for (int row = 1; row <= screen_rows; ++row) {
    const auto i = static_cast<std::size_t>(row - 1);
    const int source = byte_source_[i] + 1;  // 0: none
    const bool in_place = wanted_rows_.in_place[i];
    if (source > 0) {
      costs.now[i] = in_place ? 0 : picture_.cost_between(source, row);
      costs.on_blanks[i] = picture_.cost_over_blanks(source, blanks);
    } else if (in_place) {
      costs.on_blanks[i] = picture_.cost_over_blanks(row, blanks);
    } else {
      const TerminalRow& looks = frame_.looks(row);
      const RepaintCosts both = repaint_costs(looks, picture_.row(row), fill_look);
      costs.now[i] = both.over_from;
      costs.on_blanks[i] = both.over_blanks;
    }
  }
  return costs;
}

// The row from which erasing down and painting costs the least by the rows' costs: the rows
// above it painted as they are, the rows from it on over blanks. Rows after last_row are not
// tried: on a terminal taller than the picture ED 0 would erase below it too.
Presenter::ErasePlan Presenter::cheapest_erase_row(const RowCosts& costs, int last_row) {
  int cost = 0;  // from row 1: every row over blanks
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
  return {cheapest, least};
}

// True when some cell of rows first_row.. is to look like the fill and does not yet.
bool Presenter::wants_changed(const Fill& fill, int first_row) {
  for (int row = first_row; row <= screen_rows; ++row) {
    if (wanted_rows_.in_place[static_cast<std::size_t>(row - 1)]) continue;
    const TerminalRow& looks = *wanted_rows_.looks[static_cast<std::size_t>(row - 1)];
    const TerminalRow& shown = picture_.row(row);
    for (std::size_t c = 0; c < looks.size(); ++c) {
      if (looks[c] == fill.look && shown[c] != fill.look) return true;
    }
  }
  return false;
}

// Only a terminal with background colour erase in colour needs the blanks counted: on any
// other the fill is the default blank.
bool Presenter::counts_blanks() const {
  return capabilities_.background_colour_erase &&
         colour_kind_of(capabilities_) != ColourKind::monochrome;
}

// Counts the blanks of `cells` cells by attribute into blanks_ (sign -1 takes them away). A
// blank is a cell whose glyph is a space, without blink.
void Presenter::count_blanks(const std::uint8_t* cells, int count, int sign) {
  // Counted for blinking attributes too, which the fill does not look at: one look-up and no
  // branch a cell, 7 instructions a cell instead of 10 (callgrind).
  const bool* blank_code = tables_.blank_codes.data();
  int* counts = blanks_.data();
  for (const std::uint8_t* end = cells + 2 * count; cells != end; cells += 2) {
    counts[cells[1]] += blank_code[cells[0]] ? sign : 0;
  }
}

// Counts the row's blanks in, and those the last frame had there out, skipping the runs of four
// cells that are the same in both: a page down on lines of 0-14 characters takes 18 k
// instructions less so than counting both rows cell by cell (callgrind).
void Presenter::count_blank_changes(const ScreenBuffer& wanted, int row) {
  const std::uint8_t* now = wanted.row(row);
  const std::uint8_t* before = last_wanted_.row(row);
  constexpr int cells = 4;  // a word of 8 bytes
  for (int at = 0; at < row_bytes; at += 2 * cells) {
    if (std::memcmp(now + at, before + at, 2 * cells) == 0) continue;
    count_blanks(now + at, cells, 1);
    count_blanks(before + at, cells, -1);
  }
}

// The blanks of the wanted frame from those of the last: a row that holds the bytes a row of
// the last frame held has its blanks, so only the other rows are counted, in and out.
void Presenter::count_frame_blanks(const ScreenBuffer& wanted) {
  if (!counts_blanks()) return;
  std::array<bool, screen_rows> kept{};     // rows of the last frame whose bytes are still there
  std::array<bool, screen_rows> counted{};  // rows of this frame whose blanks are counted
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const int source = byte_source_[i];
    if (source >= 0 && !kept[static_cast<std::size_t>(source)]) {
      kept[static_cast<std::size_t>(source)] = true;
    } else {
      counted[i] = true;
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    if (counted[i] && !kept[i]) {
      count_blank_changes(wanted, row);
    } else if (counted[i]) {
      count_blanks(wanted.row(row), screen_columns, 1);
    } else if (!kept[i]) {
      count_blanks(last_wanted_.row(row), screen_columns, -1);
    }
  }
}

Presenter::Fill Presenter::fill() const {
  if (!counts_blanks()) return {};
  // By background: its blanks, and the first attribute of the most of them. A frame has
  // blanks of few attributes, and the others are passed over at once: 1 k instructions less
  // a frame (callgrind).
  std::array<int, 8> by_background{};
  std::array<std::size_t, 8> most_of{};
  std::array<int, 8> most_count{};
  for (std::size_t attribute = 0; attribute < 128; ++attribute) {
    const int count = blanks_[attribute];
    if (count == 0) continue;
    // NOLINTNEXTLINE(bugprone-signed-char-misuse): colour pens only, whose backgrounds are 0-7.
    const auto background = static_cast<std::size_t>(tables_.pens[attribute].background);
    by_background[background] += count;
    if (count > most_count[background]) {
      most_of[background] = attribute;
      most_count[background] = count;
    }
  }
  const auto most = std::max_element(by_background.begin(), by_background.end());
  if (*most == 0) return {};
  const std::size_t chosen = most_of[static_cast<std::size_t>(most - by_background.begin())];
  return Fill{TerminalCell{' ', tables_.blank_pens[chosen]}, tables_.pens[chosen]};
}

// The first frame after a take-over, a resize or invalidate(): what the terminal shows is not
// known, so every cell of the picture is painted or erased exactly once by this frame (never
// erased and then painted over, which can show as a flash).
void Presenter::first_frame(const Cursor& cursor, std::string& out) {
  Trial& trial = trials_[0];
  trial.way = Way{};
  trial.settings = settings_;
  trial.bytes.clear();
  trial.painted = RowSet{};
  TerminalWriter writer(capabilities_, trial.settings, trial.bytes);
  erase_first_frame(fill(), writer, trial);
  set_blank_row(trial.erased);
  paint_rows(trial, 1, screen_rows, writer, no_limit);
  place_cursor(cursor, writer);
  apply(trial, out);
  repaint_all_ = false;
}

// Here the pen, the scroll region and the character set are reset, what lies outside the
// picture is erased in the default rendition, and the picture's foot of rows that are all
// blanks of the fill look is erased at once; the other cells stay unknown, so the frame
// paints every one of them.
void Presenter::erase_first_frame(const Fill& fill, TerminalWriter& writer, Trial& trial) {
  writer.reset();
  int foot_row = screen_rows + 1;  // the first row of the blank foot
  while (foot_row > 1) {
    const TerminalRow& row = frame_.looks(foot_row - 1);
    if (!std::all_of(row.begin(), row.end(),
                     [&](const TerminalCell& cell) { return cell == fill.look; })) {
      break;
    }
    --foot_row;
  }
  // ED 0 erases whole rows of the terminal down to its end: in colour only where those are
  // the picture's. A picture all of blanks on a terminal as wide but taller is erased with
  // ED 1 from its last cell instead.
  const bool wide = capabilities_.columns > screen_columns;
  const bool tall = capabilities_.rows > screen_rows;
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
    set_pen_to_erase(writer, fill.look, fill.pen);
    writer.move_to(foot_row, 1);
    writer.erase_below();
    trial.way.erase_from = foot_row;
  } else if (erase_above) {
    set_pen_to_erase(writer, fill.look, fill.pen);
    writer.move_to(screen_rows, screen_columns);
    writer.erase_above();
    trial.way.erase_from = 1;
  }
  trial.erased = writer.erase_look();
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
