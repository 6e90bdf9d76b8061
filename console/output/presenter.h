// Turns the screen model into terminal output: the bytes of one frame, computed from the
// wanted buffer and cursor against what the terminal is known to show. It does no I/O, so
// tests apply its output to a simulated terminal.
//
// The picture is the 25 x 80 buffer at the terminal's top-left. The presenter keeps what it
// knows of the terminal: its capabilities, how it is set, what its picture shows and the
// input that picture was made from. Each render hands the wanted buffer and the rows that
// changed to the search of one frame (frame_search.h), which finds the shortest bytes; the
// presenter sends them and applies what they do to its picture. Only the picture is ever
// erased: EL, ED and colour in a scrolled-in row only where the terminal is exactly 80
// columns wide, ED 0 and ED 2 only when it is also 25 rows high. The scroll region stays set
// between frames while it is the one wanted; the restore bytes reset it. README.md gives the
// stages of a frame in order.
//
// Invariant: after render() the terminal shows the wanted buffer and cursor (or the size
// notice when it is too small).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/output/capabilities.h"
#include "console/output/fill.h"
#include "console/output/frame_search.h"
#include "console/output/looks.h"
#include "console/output/picture.h"
#include "console/output/writer.h"
#include "console/screen/screen.h"

namespace console {

// The text shown instead of the picture when the terminal is smaller than 80 x 25.
std::string size_notice_text(int rows, int columns);

class Presenter {
 public:
  explicit Presenter(const TerminalCapabilities& capabilities = {});
  // Not copied: the search refers to the presenter's own members.
  Presenter(const Presenter&) = delete;
  Presenter& operator=(const Presenter&) = delete;

  // Takes a new terminal size. The next frame repaints everything (a resize may have moved
  // or wrapped what the terminal showed).
  void resize(int rows, int columns);

  // Forgets what the terminal shows: the next frame erases what lies outside the picture and
  // paints or erases every cell of the picture once.
  void invalidate();

  // Appends to out the bytes of one frame: what turns the terminal's picture into wanted,
  // then the cursor's place and visibility. `changed` holds every row whose bytes may differ
  // from the buffer of the last render; the other rows are not looked at. Appends nothing
  // when nothing changed. On a terminal smaller than the picture it shows the size notice
  // instead (once).
  void render(const ScreenBuffer& wanted, RowSet changed, const Cursor& cursor, std::string& out);
  // The same with every row taken as changed.
  void render(const ScreenBuffer& wanted, const Cursor& cursor, std::string& out) {
    render(wanted, RowSet::all(), cursor, out);
  }

  // True while the terminal is too small for the picture.
  bool too_small() const;

  // What the last render() worked on: the rows whose looks it worked out (for the ways it
  // measured) and the rows the way it sent paints. For tests and benchmarks.
  struct Work {
    RowSet looked_at;
    RowSet painted;
  };
  Work last_work() const { return work_; }

  // The bytes that give the terminal back its own state after the last frame: default
  // rendition, no scroll region, the cursor visible at column 1 of the row below the picture,
  // or of the last row when there is no row below (nothing scrolls, the picture stays whole).
  // Safe to write from a signal handler once built.
  std::string restore_sequence() const;

  // The bytes that show text (code page 437, CR and LF acting as themselves) at the terminal's
  // cursor outside the picture, as plain glyphs in the current rendition: for lines written
  // after restore_sequence. Ends in the normal character set.
  std::string plain_text(std::string_view text) const;

 private:
  // Makes the picture and the settings what the kept way leaves, and sends its bytes.
  void apply(const Trial& kept, std::string& out);
  // Keeps what this render was given, for the next one to compare with.
  void remember(const ScreenBuffer& wanted, RowSet changed,
                const std::array<std::uint64_t, screen_rows>& hashes, const Cursor& cursor);
  void show_notice(std::string& out);
  void forget_terminal();  // what the terminal shows and how it is set are not known

  // What the presenter knows of the terminal.
  TerminalCapabilities capabilities_;
  CellTables tables_;
  TerminalSettings settings_;  // how the terminal is set
  TerminalPicture picture_;    // what it shows
  bool repaint_all_ = true;    // the picture is not known: the next frame paints every cell
  bool notice_shown_ = false;  // the size notice is on the terminal
  int notice_lines_ = 0;       // rows the notice takes
  // What the last render was given and the blanks of its buffer. Invariant (unless
  // repaint_all_): the picture shows last_.wanted.
  LastInput last_;
  BlankCounts blanks_;
  // The search of one frame, and what the last render worked on.
  FrameSearch search_;
  Work work_;
};

}  // namespace console
