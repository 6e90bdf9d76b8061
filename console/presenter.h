// Turns the screen model into terminal output: the bytes of one frame, computed from the
// wanted buffer and cursor against a shadow copy of what the terminal already shows. A pure
// renderer: it does no I/O, so tests apply its output to a simulated terminal.
//
// The picture is the 25 x 80 buffer at the terminal's top-left. Sequences used (ECMA-48 and
// the common DEC private ones): CUP `ESC [ r ; c H`, CHA `ESC [ c G`, SGR `ESC [ 0 ; ... m` (or
// only the parameters that change, when none is to be switched off), ED `ESC [ 2 J`,
// `ESC [ 1 J`, `ESC [ J`, EL `ESC [ K`, ECH `ESC [ n X`, DECSTBM `ESC [ t ; b r` / `ESC [ r`, LF
// and RI `ESC M` inside a scroll region, cursor visibility `ESC [ ? 25 h/l`, and the
// terminal's own line-drawing switches (terminfo smacs / rmacs / enacs) when the locale is not
// UTF-8. A frame is painted as it is, after the scroll that saves the most, and after erasing
// the picture (or its rows below the first busy one); the shortest of these is sent.
//
// Colours. PC colour n becomes ANSI colour n with bits 0 and 2 swapped (PC 1 blue is ANSI 4).
// - 16 or more colours: foreground 30+a (a < 8) or 90+a-8, background 40+a, blink 5.
// - 8 colours: the bright foregrounds as bold with 30+a-8.
// - direct colour: the exact VGA palette with 38;2;r;g;b and 48;2;r;g;b, blink 5.
// - monochrome (fewer than 8 colours): background 7 (light grey) is reverse video (7), the
//   intensity bit (foreground bit 3) is bold (1), bit 7 is blink (5); a cell whose foreground
//   is its background colour (text a colour screen would not show either) is a blank. So
//   0x07 is normal text, 0x0F bold, 0x70 reverse, 0x87 blinking, 0x00 and 0x11 blank, 0x77 a
//   reverse blank; 0x08 and 0x2A, readable in colour, are bold text.
// A blank cell shows no foreground, so blanks that differ only in foreground or intensity
// are the same to the shadow.
//
// Glyphs. Every code page 437 byte is a glyph; 0x00 and 0xFF are blanks. With UTF-8 the
// glyph's Unicode character is sent. Otherwise a printable ASCII look-alike, or for lines,
// blocks and a few symbols the terminal's line-drawing character when its acsc has it. No
// byte of content is ever sent as a control character. After any glyph outside ASCII the
// cursor is placed again before the next cell, so a glyph the terminal draws two columns
// wide (East-Asian ambiguous width, emoji) cannot shift the rest of the row; unless the
// terminal is known to draw every glyph one column wide (narrow_glyphs).
//
// Erasing. ED, EL and ECH erase cells, and a scroll erases the rows it brings in. Without
// background colour erase (terminfo bce) that is done only in the default rendition, so the
// result is known; with it, also in a colour whose blanks are wanted (the viewer's window),
// so those blanks need not be sent. Only the picture is ever erased: EL, ED and colour in a
// scrolled-in row only where the terminal is exactly 80 columns wide, ED 2 and ED 0 only when
// it is also 25 rows high. The scroll region stays set between frames while it is the one
// wanted (a CR LF that moves the cursor down is never sent on its bottom row); the restore
// bytes reset it.
//
// Invariant: the shadow is what the terminal shows, or is marked unknown; after render() the
// terminal shows the wanted buffer and cursor (or the size notice when it is too small).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <string>

#include "console/screen.h"

namespace console {

// What the presenter needs to know about the terminal it writes for.
struct TerminalCapabilities {
  int colours = 8;               // colours the terminal shows (terminfo colors); < 8: monochrome
  bool direct_colour = false;    // the exact VGA palette through 38;2 and 48;2
  bool utf8 = true;              // glyphs as UTF-8; else look-alikes and the line-drawing set
  bool column_address = true;    // CHA `ESC [ c G` is understood (terminfo hpa); else CUP
  bool erase_characters = true;  // ECH `ESC [ n X` is understood (terminfo ech)
  // Every glyph sent is drawn one column wide. None of the code page's characters is wide;
  // 112 are East-Asian ambiguous, which terminals draw narrow unless set up for Chinese,
  // Japanese or Korean.
  bool narrow_glyphs = false;
  // Background colour erase (terminfo bce): erased cells take the current SGR background.
  // Without it only erasing in the default rendition has a known result.
  bool background_colour_erase = false;
  std::string enter_acs;   // terminfo smacs; empty: no line-drawing set
  std::string exit_acs;    // terminfo rmacs
  std::string enable_acs;  // terminfo enacs, sent once before the set is used
  std::string acs_chars;   // terminfo acsc: pairs of (line-drawing name, byte to send)
  int rows = 25;           // the terminal's size
  int columns = 80;
};

// The text shown instead of the picture when the terminal is smaller than 80 x 25.
std::string size_notice_text(int rows, int columns);

class Presenter {
 public:
  explicit Presenter(const TerminalCapabilities& capabilities = {});

  const TerminalCapabilities& capabilities() const { return capabilities_; }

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
  // rendition, no scroll region, the cursor visible at column 1 of the row below the picture
  // (or on the last row followed by CR LF when there is no row below). Safe to write from a
  // signal handler once built.
  std::string restore_sequence() const;

 private:
  // A cell as the terminal shows it: which glyph and in which rendition.
  // Four bytes, so the shadow and the trial states stay small.
  struct Shown {
    std::uint8_t glyph = 0;   // glyph_key_ of the code page byte: equal keys look the same
    std::uint8_t unused = 0;  // no padding: equal cells are equal bytes, rows compare as such
    std::uint16_t style = 0;  // rendition key; equal keys give equal SGR output
    friend bool operator==(const Shown& a, const Shown& b) {
      return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
    }
  };
  // How one code page 437 byte is sent.
  struct Glyph {
    std::uint32_t id = ' ';          // shadow identity of what the terminal shows
    std::array<char, 4> bytes{' '};  // UTF-8, ASCII, or the line-drawing byte
    std::uint8_t length = 1;
    bool line_drawing = false;  // sent inside smacs / rmacs
    bool narrow = true;         // ASCII: the terminal's column after it can be trusted
    bool blank = true;          // shows no foreground
  };
  static constexpr int cells = screen_rows * screen_columns;
  // What is known of the terminal's state, for trying ways of painting a frame.
  struct Known {
    std::array<Shown, cells> shadow;
    std::uint16_t style;
    bool line_drawing_on, line_drawing_known, acs_enabled;
    int cursor_row, cursor_column, cursor_visible;
    int region_top, region_bottom;
  };
  enum class Way { paint, scroll, fill, fill_below };
  // Some of a row's cells: column c (from 0) is bit c.
  __extension__ using RowBits = unsigned __int128;
  static constexpr std::uint16_t unknown_style = 0xFFFF;
  // A shadow cell whose look is not known: equal to no cell that can be wanted.
  static constexpr Shown unknown_cell{.glyph = 0, .unused = 1, .style = unknown_style};

  void build_tables();
  static void append_glyph(const Glyph& glyph, std::string& out);
  std::uint16_t blank_style(std::uint16_t style) const;
  std::uint16_t erase_style() const;
  std::uint16_t erasable_blank_style() const;
  void count_blanks(const Shown* row, int by);
  void count_row_blanks(const Shown* row, std::uint32_t blanks, int by);
  // A blank that an erase in its style could give: the default rendition or one without
  // blink. Counted by erasable_blank_style.
  bool counts_as_erasable(const Shown& blank) const {
    return blank.style == default_style_ || (blank.style & 0x80) == 0;
  }
  static constexpr std::uint32_t mixed_blanks = 0xFFFFFFFF;
  bool fill_picture(const std::array<Shown, cells>& wanted, int first_row, std::string& out);
  // changed: the row's cells that differ from the shadow, as found before painting it.
  int erase_if_it_pays(const std::array<Shown, cells>& wanted, int row, int column, RowBits changed,
                       std::string& out);
  void render_notice(std::string& out);
  void reset_terminal(Shown shown, std::string& out);
  void clear_terminal(std::string& out);
  void forget_terminal(const std::array<Shown, cells>& wanted, std::string& out);
  // The scroll that saves the most (shift 0: none pays), and the least each row of the
  // scroll region takes to paint after it.
  struct ScrollPlan {
    int top = 0, bottom = 0;  // the region, rows from 0
    int shift = 0;            // > 0: the content moves up by shift rows; < 0: down
    int cost_after = 0;       // about the bytes painting takes after it (as repaint_cost)
    std::array<int, screen_rows> least{};
  };
  ScrollPlan plan_scroll(const std::array<Shown, cells>& wanted);
  void scroll(const ScrollPlan& plan, std::string& out);
  // Gives up (false) once the bytes so far and the least the rows left take (least_bytes: of
  // each row) reach give_up_at: then the way cannot be the shortest.
  bool paint_differences(const std::array<Shown, cells>& wanted, const ScreenBuffer& buffer,
                         const std::array<int, screen_rows>& least_bytes, std::size_t give_up_at,
                         std::string& out);
  std::uint32_t painting_state(int row) const;
  std::uint64_t shadow_row_kind(int row) const;
  void save_known(Known& into) const;
  void set_known(const Known& known);
  void place_cursor(const Cursor& cursor, std::string& out);
  void move_to(int row, int column, std::string& out);
  void set_style(std::uint16_t style, std::string& out);
  void set_line_drawing(bool on, std::string& out);

  TerminalCapabilities capabilities_;
  std::array<Glyph, 256> glyphs_{};            // by code page 437 byte
  std::array<std::uint8_t, 256> glyph_key_{};  // Shown::glyph by code page 437 byte
  // The parts of a style's SGR; empty colours are the terminal's defaults.
  struct Pen {
    std::string foreground, background;  // "31", "97", "38;2;170;0;0"
    bool bold = false, blink = false, reverse = false;
  };
  std::array<Pen, 257> pens_{};                // by style key
  std::array<std::string, 257> sgr_{};         // the full SGR sequence of each style key
  std::array<std::uint16_t, 256> style_of_{};  // style key by attribute
  std::array<Shown, 256> blank_of_{};          // a blank cell by attribute
  std::array<Shown, 256> look_of_{};           // a glyph's cell by attribute, but its glyph
  std::array<bool, 256> blank_attribute_{};    // attributes that show every cell blank
  std::uint16_t default_style_ = 0;            // the key of SGR 0 (the terminal's defaults)
  bool monochrome_ = false;                    // fewer than 8 colours

  std::array<Shown, cells> shadow_{};  // what the terminal shows in the picture's cells
  Known before_{}, best_end_{};        // the terminal's state before and after the best way
  bool shadow_valid_ = false;          // false: the terminal's content is unknown
  bool notice_shown_ = false;          // the size notice is on the terminal
  int notice_lines_ = 0;               // rows the notice takes
  bool acs_enabled_ = false;           // enable_acs was sent since the last clear
  // The terminal's state as far as it is known.
  std::uint16_t current_style_ = unknown_style;
  bool line_drawing_on_ = false;
  bool line_drawing_known_ = false;
  int cursor_row_ = 0;  // 0: unknown
  int cursor_column_ = 0;
  int cursor_visible_ = -1;  // -1 unknown, 0 hidden, 1 shown
  // The scroll region left set between frames (1-based rows), 0 when unknown.
  int region_top_ = 0;
  int region_bottom_ = 0;
  std::uint16_t frame_fill_ = 0;  // this frame's erasable_blank_style
  // A frame's cells as they are to look, and what is kept of each row: the hash of its
  // buffer bytes, of its cells, and what painting it costs at least. looks_[looks_index_] is
  // the frame being rendered (then the last one), the other the frame before.
  struct Looks {
    std::array<Shown, cells> shown;
    std::array<std::uint64_t, screen_rows> bytes_hash, hash;
    // Its glyphs and the cells between them, up to three a gap: the least it costs on a blank row.
    std::array<int, screen_rows> spans;
    // Its erasable blanks: count << 16 | style when they share one style, else mixed_blanks.
    std::array<std::uint32_t, screen_rows> blanks;
    std::array<RowBits, screen_rows> glyph_cells;  // its cells that show a glyph
    // The number of its content: rows of one number look the same (numbers are not reused).
    std::array<std::uint64_t, screen_rows> id;
    // The number of the shadow's row when it was known (else 0), and the cells in which the
    // two differ: a row pair seen again (a scroll by a line after another) is not compared.
    std::array<std::uint64_t, screen_rows> shadow_id;
    std::array<RowBits, screen_rows> changed;
    std::array<int, screen_rows> repaint_cost;  // of those cells; -1 until worked out
    std::array<int, screen_rows> least;         // the fewest bytes painting them takes
  };
  std::array<Looks, 2> looks_{};
  int looks_index_ = 0;
  bool shown_valid_ = false;            // looks_[looks_index_] is last_wanted_'s
  std::array<int, 257> blank_count_{};  // the wanted blanks of each style (of the looks)
  bool shadow_is_last_ = false;         // the shadow was the last frame's looks at this start
  // This frame's rows that the shadow already shows as wanted (before any way is tried).
  std::array<bool, screen_rows> row_unchanged_{};
  std::uint64_t next_row_id_ = 1;  // the number of the next new row content
  // Rows painted by the ways tried for this frame. Painting a row depends only on its wanted
  // cells, its shadow row and the state painting_state gives: a row painted again from the
  // same state on the same shadow row sends the same bytes and ends in the same state.
  struct PaintedRow {
    std::uint32_t state;       // painting_state it was painted from
    std::uint64_t shadow;      // shadow_row_kind it was painted on
    std::uint32_t bytes_from;  // its bytes in painted_bytes_
    std::uint32_t length;
    // The state it ended in.
    std::uint16_t style;
    bool line_drawing_on, line_drawing_known, acs_enabled;
    int cursor_row, cursor_column;
  };
  static constexpr int painted_kept = 4;  // of each row
  std::array<std::array<PaintedRow, painted_kept>, screen_rows> painted_{};
  std::array<int, screen_rows> painted_count_{};
  std::string painted_bytes_;
  // The last frame's input, so an unchanged frame costs nothing to find.
  ScreenBuffer last_wanted_{};
  Cursor last_cursor_{};
  bool last_valid_ = false;
};

}  // namespace console
