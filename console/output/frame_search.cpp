#include "console/output/frame_search.h"

#include <algorithm>
#include <cstring>

#include "console/output/row_painter.h"

namespace console {
namespace {

// No limit on the bytes a way may write.
constexpr std::size_t no_limit = static_cast<std::size_t>(-1);

constexpr TerminalCell default_blank{' ', default_pen};

// True when the two rows of screen bytes are the same. Rows that differ mostly do so in their
// first cells, which are compared here before the library's compare is called: that saves
// the call for most rows that differ (make bench: instructions per PgDn).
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

FrameSearch::FrameSearch(const TerminalCapabilities& capabilities, const CellTables& tables,
                         const TerminalSettings& settings, TerminalPicture& picture)
    : capabilities_(capabilities),
      tables_(tables),
      settings_(settings),
      picture_(picture),
      looks_(tables) {}

bool FrameSearch::compare(const ScreenBuffer& wanted, RowSet changed, const LastInput& last,
                          bool all, std::array<std::uint64_t, screen_rows>& hashes) {
  looks_.start(wanted);
  all_new_ = all;
  // For each row, the row of the last input that held its bytes (itself when they stay). A
  // changed row is compared as memory with its own row and then with the rows next to it,
  // which hold its bytes after a line's scroll, before a hash of its bytes is made: a line
  // down then makes two hashes instead of 25 (make bench: instructions per Down).
  bool rows_same = true;
  for (int row = 1; row <= screen_rows; ++row) {
    const auto i = static_cast<std::size_t>(row - 1);
    sources_[i] = changed.has(row) ? -1 : row - 1;
    if (all_new_ || !changed.has(row)) continue;
    for (const int s : {row - 1, row, row - 2}) {  // from 0: the row itself, below, above
      if (s < 0 || s >= screen_rows || !same_bytes(wanted.row(row), last.wanted.row(s + 1))) {
        continue;
      }
      sources_[i] = s;
      hashes[i] = last.hashes[static_cast<std::size_t>(s)];
      break;
    }
    if (sources_[i] < 0) hashes[i] = bytes_hash(wanted.row(row), row_bytes);
    rows_same = rows_same && sources_[i] == row - 1;
  }
  if (all_new_) {
    for (int row = 1; row <= screen_rows; ++row) {
      hashes[static_cast<std::size_t>(row - 1)] = bytes_hash(wanted.row(row), row_bytes);
    }
    rows_.in_place.fill(false);
    return true;
  }
  if (rows_same) return false;
  // A row whose bytes some other row of the last input held looks as the picture shows that
  // row, which is not worked out again; only the other rows' looks are. The nearest rows are
  // tried first (those next to it were compared above): a scroll by a few rows finds its
  // sources at once. A row whose hash no row of the last input has is not searched, which
  // saves the search for every new row of a page (make bench: instructions per PgDn).
  for (int r = 0; r < screen_rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    if (sources_[i] >= 0 ||
        std::find(last.hashes.begin(), last.hashes.end(), hashes[i]) == last.hashes.end()) {
      continue;
    }
    for (int distance = 2; distance < screen_rows && sources_[i] < 0; ++distance) {
      for (const int s : {r + distance, r - distance}) {
        if (s < 0 || s >= screen_rows || hashes[i] != last.hashes[static_cast<std::size_t>(s)] ||
            std::memcmp(wanted.row(r + 1), last.wanted.row(s + 1), row_bytes) != 0) {
          continue;
        }
        sources_[i] = s;
        break;
      }
    }
  }
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    const int row = static_cast<int>(i) + 1;
    const int source = sources_[i] + 1;
    if (source == row) {
      rows_.looks[i] = &picture_.row(row);
      rows_.hashes[i] = picture_.hash(row);
      rows_.in_place[i] = true;
      continue;
    }
    rows_.looks[i] = source > 0 ? &picture_.row(source) : &looks_.row(row);
    rows_.hashes[i] = source > 0 ? picture_.hash(source) : looks_.hash(row);
    rows_.in_place[i] =
        rows_.hashes[i] == picture_.hash(row) && same_row(*rows_.looks[i], picture_.row(row));
  }
  return true;
}

const Trial& FrameSearch::shortest(const Fill& fill, const Cursor& cursor) {
  std::array<Candidate, 3> candidates;
  measure(candidates, plan(fill, candidates), cursor);
  return trials_[static_cast<std::size_t>(best_)];
}

std::size_t FrameSearch::plan(const Fill& fill, std::array<Candidate, 3>& candidates) {
  // After the scroll that saves the most. A row scrolled in spans the terminal: erased in
  // colour only where that is the picture.
  const bool wide = capabilities_.columns > screen_columns;
  const Fill scroll_fill = wide ? Fill{} : fill;
  const RowCosts costs = row_costs(scroll_fill.look);
  const ScrollStart start{settings_.region_top, settings_.region_bottom,
                          erase_look(capabilities_, settings_) != scroll_fill.look};
  const ScrollPlan plan = plan_scroll(rows_, picture_, costs, start);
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

// About the bytes each wanted row takes to paint, over what the picture shows and over blanks
// of the fill look. A row whose bytes a row of the last input held is measured on that row of
// the picture, which keeps the costs of its rows.
RowCosts FrameSearch::row_costs(const TerminalCell& fill_look) {
  RowCosts costs;
  if (fill_row_[0] != fill_look) fill_row_.fill(fill_look);
  const TerminalRow& blanks = fill_row_;
  for (int row = 1; row <= screen_rows; ++row) {
    const auto i = static_cast<std::size_t>(row - 1);
    const int source = sources_[i] + 1;  // 0: none
    const bool in_place = rows_.in_place[i];
    if (source > 0) {
      costs.now[i] = in_place ? 0 : picture_.cost_between(source, row);
      costs.on_blanks[i] = picture_.cost_over_blanks(source, blanks);
    } else if (in_place) {
      costs.on_blanks[i] = picture_.cost_over_blanks(row, blanks);
    } else {
      const TerminalRow& looks = looks_.row(row);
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
FrameSearch::ErasePlan FrameSearch::cheapest_erase_row(const RowCosts& costs, int last_row) {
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
bool FrameSearch::wants_changed(const Fill& fill, int first_row) {
  for (int row = first_row; row <= screen_rows; ++row) {
    if (rows_.in_place[static_cast<std::size_t>(row - 1)]) continue;
    const TerminalRow& looks = *rows_.looks[static_cast<std::size_t>(row - 1)];
    const TerminalRow& shown = picture_.row(row);
    for (std::size_t c = 0; c < looks.size(); ++c) {
      if (looks[c] == fill.look && shown[c] != fill.look) return true;
    }
  }
  return false;
}

void FrameSearch::measure(std::array<Candidate, 3>& candidates, std::size_t count,
                          const Cursor& cursor) {
  // The ways are measured in the order of their guesses, so that the shortest is mostly
  // measured first and the others give up early, which saves painting most of their rows
  // (make bench: instructions per PgDn). The one sent is the same in any order: the
  // shortest, and of equal ones the scroll, then the way as it is.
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

bool FrameSearch::try_way(const Candidate& candidate, const Cursor& cursor) {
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

bool FrameSearch::paint_rows(Trial& trial, int first, int last, TerminalWriter& writer,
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
    bool as_wanted = rows_.in_place[i];
    if (erased) {
      shown = &blank_row_;
      as_wanted = false;
    } else if (in_region) {
      as_wanted = way.scroll.brings_back(row);
      shown = as_wanted ? &picture_.row(row + way.scroll.rows) : &blank_row_;
    }
    if (!as_wanted) {
      // A row whose bytes a row of the last input held looks as the picture shows that row:
      // its looks are not worked out again.
      const TerminalRow& looks = all_new_ ? looks_.row(row) : *rows_.looks[i];
      if (!same_row(looks, *shown)) {
        paint_row(tables_, WantedRow{row, looks, looks_.buffer().row(row)}, *shown, writer, limit);
        trial.painted.add(row);
      }
    }
    if (writer.size() >= limit) return false;
  }
  return true;
}

void FrameSearch::set_blank_row(const TerminalCell& look) {
  if (blank_row_[0] != look) blank_row_.fill(look);  // its cells are all of one look
}

// The first frame after a take-over, a resize or invalidate(): what the terminal shows is not
// known, so every cell of the picture is painted or erased exactly once by this frame (never
// erased and then painted over, which can show as a flash).
const Trial& FrameSearch::first(const Fill& fill, const Cursor& cursor) {
  Trial& trial = trials_[0];
  trial.way = Way{};
  trial.settings = settings_;
  trial.bytes.clear();
  trial.painted = RowSet{};
  TerminalWriter writer(capabilities_, trial.settings, trial.bytes);
  erase_first(fill, writer, trial);
  set_blank_row(trial.erased);
  paint_rows(trial, 1, screen_rows, writer, no_limit);
  place_cursor(cursor, writer);
  return trial;
}

// Here the pen, the scroll region and the character set are reset, what lies outside the
// picture is erased in the default rendition, and the picture's foot of rows that are all
// blanks of the fill look is erased at once; the other cells stay unknown, so the frame
// paints every one of them.
void FrameSearch::erase_first(const Fill& fill, TerminalWriter& writer, Trial& trial) {
  writer.reset();
  int foot_row = screen_rows + 1;  // the first row of the blank foot
  while (foot_row > 1) {
    const TerminalRow& row = looks_.row(foot_row - 1);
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

void place_cursor(const Cursor& cursor, TerminalWriter& writer) {
  writer.set_line_drawing(false);
  if (cursor.visible) {
    writer.move_to(std::clamp(cursor.row, 1, screen_rows),
                   std::clamp(cursor.column, 1, screen_columns));
    writer.show_cursor();
  } else {
    writer.hide_cursor();
  }
}

}  // namespace console
