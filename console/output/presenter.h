// Turns the screen model into terminal output: the bytes of one frame, computed from the
// wanted buffer and cursor against what the terminal is known to show. It does no I/O, so
// tests apply its output to a simulated terminal.
//
// The picture is the 25 x 80 buffer at the terminal's top-left. A frame is painted as it is,
// after the scroll that saves the most, after erasing the picture, or after erasing it from a
// row down; each is tried and the shortest is sent. Only the picture is ever erased: EL, ED
// and colour in a scrolled-in row only where the terminal is exactly 80 columns wide, ED 0 and
// ED 2 only when it is also 25 rows high. The scroll region stays set between frames while it
// is the one wanted; the restore bytes reset it.
//
// Invariant: after render() the terminal shows the wanted buffer and cursor (or the size
// notice when it is too small).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "console/output/capabilities.h"
#include "console/screen/screen.h"

namespace console {

// The text shown instead of the picture when the terminal is smaller than 80 x 25.
std::string size_notice_text(int rows, int columns);

class Presenter {
 public:
  explicit Presenter(const TerminalCapabilities& capabilities = {});
  ~Presenter();
  Presenter(Presenter&&) noexcept;
  Presenter& operator=(Presenter&&) noexcept;

  const TerminalCapabilities& capabilities() const;

  // Takes a new terminal size. The next frame repaints everything (a resize may have moved
  // or wrapped what the terminal showed).
  void resize(int rows, int columns);

  // Forgets what the terminal shows: the next frame erases what lies outside the picture and
  // paints or erases every cell of the picture once.
  void invalidate();

  // Appends to out the bytes of one frame: what turns the terminal's picture into wanted,
  // then the cursor's place and visibility. Appends nothing when nothing changed. On a
  // terminal smaller than the picture it shows the size notice instead (once).
  void render(const ScreenBuffer& wanted, const Cursor& cursor, std::string& out);

  // True while the terminal is too small for the picture.
  bool too_small() const;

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
  struct Planner;  // what is known of the terminal and the last frame, and the ways tried
  std::unique_ptr<Planner> planner_;
};

}  // namespace console
