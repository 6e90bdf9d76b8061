// The presenter's frames applied to the strict simulated terminal (sim_terminal.h): after
// every frame it must show the wanted buffer, on every set of capabilities.
#include "console/output/presenter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/screen/cp437.h"
#include "console/screen/screen.h"
#include "support/bytes_text.h"
#include "support/reference/pc_colours.h"
#include "support/sim_terminal.h"
#include "tests/unit/screen_dump.h"

namespace {

using console::Cursor;
using console::Presenter;
using console::ScreenBuffer;
using console::TerminalCapabilities;

using support::default_colour;
using support::line_drawing_mark;
using support::SimCell;
using support::SimTerminal;

// --- Capability sets ------------------------------------------------------------------------

enum class Kind { colour16, colour8, monochrome, direct };

struct TerminalSetup {
  const char* name;
  Kind kind;
  TerminalCapabilities capabilities;
};

TerminalCapabilities caps(int colours, bool utf8) {
  TerminalCapabilities c;
  c.colours = colours;
  c.utf8 = utf8;
  return c;
}

TerminalCapabilities xterm_line_drawing(int colours) {
  TerminalCapabilities c = caps(colours, false);
  c.enter_acs = "\x1b(0";
  c.exit_acs = "\x1b(B";
  c.acs_chars = "``aaffggiijjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  return c;
}

TerminalCapabilities vt100_shift_out() {  // no colours, G1 line drawing, no CHA
  TerminalCapabilities c = caps(0, false);
  c.enter_acs = "\x0e";
  c.exit_acs = "\x0f";
  c.enable_acs = "\x1b(B\x1b)0";
  c.acs_chars = "``aaffggjjkkllmmnnooppqqrrssttuuvvwwxxyyzz{{||}}~~";
  c.column_address = false;
  return c;
}

TerminalCapabilities direct_colour() {
  TerminalCapabilities c = caps(256, true);
  c.direct_colour = true;
  return c;
}

TerminalCapabilities with_bce(TerminalCapabilities c, bool erase_characters = true) {
  c.background_colour_erase = true;
  c.erase_characters = erase_characters;
  return c;
}

TerminalCapabilities narrow(TerminalCapabilities c) {
  c.narrow_glyphs = true;
  return c;
}

TerminalCapabilities without_ech(TerminalCapabilities c) {
  c.erase_characters = false;
  return c;
}

std::vector<TerminalSetup> setups() {
  return {
      {"16 colours, UTF-8", Kind::colour16, caps(256, true)},
      {"8 colours, UTF-8", Kind::colour8, caps(8, true)},
      {"monochrome, UTF-8", Kind::monochrome, caps(0, true)},
      {"direct colour", Kind::direct, direct_colour()},
      {"8 colours, line drawing", Kind::colour8, xterm_line_drawing(8)},
      {"monochrome, shift-out line drawing", Kind::monochrome, vt100_shift_out()},
      {"16 colours, no line drawing", Kind::colour16, caps(16, false)},
      {"16 colours, bce", Kind::colour16, with_bce(caps(256, true))},
      {"8 colours, bce, line drawing", Kind::colour8, with_bce(xterm_line_drawing(8))},
      {"direct colour, bce", Kind::direct, with_bce(direct_colour())},
      {"monochrome, bce", Kind::monochrome, with_bce(caps(0, true))},
      {"16 colours, bce, no ECH", Kind::colour16, with_bce(caps(16, true), false)},
      {"8 colours, no ECH", Kind::colour8, without_ech(caps(8, true))},
      {"16 colours, bce, narrow glyphs", Kind::colour16, narrow(with_bce(caps(16, true)))},
      {"monochrome, narrow glyphs", Kind::monochrome, narrow(caps(0, true))},
  };
}

// --- What a cell must look like -------------------------------------------------------------

// The rendition the cell's attribute must have on a terminal of this kind, and whether the
// glyph must be hidden (monochrome: foreground colour equal to background).
SimCell expected_rendition(Kind kind, std::uint8_t attribute, bool* hidden) {
  const int fg = attribute & 15;
  const int bg = (attribute >> 4) & 7;
  SimCell cell;
  cell.blink = (attribute & 0x80) != 0;
  *hidden = false;
  switch (kind) {
    case Kind::colour16:
      cell.foreground = reference::pc_to_ansi(fg);
      cell.background = reference::pc_to_ansi(bg);
      break;
    case Kind::colour8:
      cell.foreground = reference::pc_to_ansi(fg & 7);
      cell.bold = fg >= 8;
      cell.background = reference::pc_to_ansi(bg);
      break;
    case Kind::direct:
      cell.foreground =
          static_cast<int>(0x1000000 | reference::vga_palette[static_cast<std::size_t>(fg)]);
      cell.background =
          static_cast<int>(0x1000000 | reference::vga_palette[static_cast<std::size_t>(bg)]);
      break;
    case Kind::monochrome:
      cell.reverse = bg == 7;
      cell.bold = (fg & 8) != 0;
      *hidden = fg == bg;
      break;
  }
  return cell;
}

bool is_blank_code(std::uint8_t code) {
  return code == 0 || code == 0x20 || code == 0xFF;
}

// Compares the simulated terminal with the wanted buffer. Glyphs: with UTF-8 exactly the code
// page 437 character; without, the same byte always shows the same printable glyph, ASCII
// shows itself. Blanks show no foreground, so only their background, reverse and blink count.
std::string compare(const SimTerminal& sim, const ScreenBuffer& wanted, const TerminalSetup& setup,
                    std::vector<std::uint32_t>* glyph_of_code = nullptr) {
  std::vector<std::uint32_t> local(256, 0);
  std::vector<std::uint32_t>& seen = glyph_of_code != nullptr ? *glyph_of_code : local;
  if (seen.size() != 256) seen.assign(256, 0);
  for (int r = 1; r <= console::screen_rows; ++r) {
    for (int c = 1; c <= console::screen_columns; ++c) {
      const auto offset = static_cast<std::size_t>((r - 1) * 160 + (c - 1) * 2);
      const std::uint8_t code = wanted.bytes[offset];
      const std::uint8_t attribute = wanted.bytes[offset + 1];
      bool hidden = false;
      const SimCell want = expected_rendition(setup.kind, attribute, &hidden);
      const SimCell& got = sim.at(r, c);
      const std::string where = "cell " + std::to_string(r) + "," + std::to_string(c) + " code " +
                                std::to_string(code) + " attribute " + std::to_string(attribute) +
                                ": ";
      const bool blank = hidden || is_blank_code(code);
      if (blank) {
        if (got.glyph != ' ') return where + "not blank";
      } else if (setup.capabilities.utf8) {
        if (got.glyph != console::cp437_to_unicode(code)) return where + "wrong glyph";
      } else if (code >= 0x20 && code < 0x7F) {
        if (got.glyph != code) return where + "wrong ASCII glyph";
      } else {
        const std::uint32_t g = got.glyph;
        const bool printable = (g > 0x20 && g < 0x7F) || (g & line_drawing_mark) != 0;
        if (!printable) return where + "glyph is not printable";
        if (seen[code] == 0) seen[code] = g;
        if (seen[code] != g) return where + "the same code shows two glyphs";
      }
      if (got.background != want.background) return where + "wrong background";
      if (got.reverse != want.reverse) return where + "wrong reverse";
      if (got.blink != want.blink) return where + "wrong blink";
      if (!blank && (got.foreground != want.foreground || got.bold != want.bold)) {
        return where + "wrong foreground";
      }
    }
  }
  // Beside and below the picture the terminal keeps its own blanks.
  for (int r = 1; r <= sim.rows(); ++r) {
    for (int c = r <= console::screen_rows ? console::screen_columns + 1 : 1; c <= sim.columns();
         ++c) {
      const SimCell& got = sim.at(r, c);
      if (got.glyph != ' ' || got.background != default_colour || got.reverse || got.blink) {
        return "cell " + std::to_string(r) + "," + std::to_string(c) +
               " outside the picture was painted";
      }
    }
  }
  return {};
}

// Renders one frame, applies it and checks the result; gives the frame's bytes.
std::string present(Presenter& presenter, SimTerminal& sim, const ScreenBuffer& wanted,
                    const Cursor& cursor, const TerminalSetup& setup, const std::string& step) {
  std::string out;
  presenter.render(wanted, cursor, out);
  sim.feed(out);
  for (const std::string& error : sim.errors)
    ADD_FAILURE() << setup.name << ", " << step << ": " << error;
  sim.errors.clear();
  const std::string difference = compare(sim, wanted, setup);
  EXPECT_EQ(difference, "") << setup.name << ", " << step;
  EXPECT_EQ(sim.cursor_visible(), cursor.visible) << setup.name << ", " << step;
  if (cursor.visible) {
    EXPECT_EQ(sim.cursor_row(), cursor.row) << setup.name << ", " << step;
    EXPECT_EQ(sim.cursor_column(), cursor.column) << setup.name << ", " << step;
  }
  EXPECT_FALSE(sim.line_drawing_active()) << setup.name << ", " << step;
  // A scroll region may stay set between frames; the restore bytes always undo it.
  SimTerminal restored = sim;
  restored.feed(presenter.restore_sequence());
  EXPECT_TRUE(restored.errors.empty()) << setup.name << ", " << step;
  EXPECT_TRUE(restored.region_reset()) << setup.name << ", " << step;
  EXPECT_TRUE(restored.default_rendition()) << setup.name << ", " << step;
  return out;
}

void fill(ScreenBuffer& buffer, std::uint8_t code, std::uint8_t attribute) {
  for (std::size_t i = 0; i < buffer.bytes.size(); i += 2) {
    buffer.bytes[i] = code;
    buffer.bytes[i + 1] = attribute;
  }
}

void put(ScreenBuffer& buffer, int row, int column, std::string_view text, std::uint8_t attribute) {
  auto offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
  for (char ch : text) {
    if (offset >= buffer.bytes.size()) break;
    buffer.bytes[offset] = static_cast<std::uint8_t>(ch);
    buffer.bytes[offset + 1] = attribute;
    offset += 2;
  }
}

// Moves rows top..bottom (1-based) by shift rows (up when positive) and fills the freed rows.
void shift_rows(ScreenBuffer& buffer, int top, int bottom, int shift, std::mt19937& random) {
  ScreenBuffer before = buffer;
  for (int r = top; r <= bottom; ++r) {
    const int source = r + shift;
    auto row_at = [](int row) { return static_cast<std::size_t>((row - 1) * 160); };
    if (source >= top && source <= bottom) {
      std::copy_n(before.bytes.begin() + static_cast<std::ptrdiff_t>(row_at(source)), 160,
                  buffer.bytes.begin() + static_cast<std::ptrdiff_t>(row_at(r)));
    } else {
      for (int c = 0; c < 160; c += 2) {
        buffer.bytes[row_at(r) + static_cast<std::size_t>(c)] =
            static_cast<std::uint8_t>('a' + random() % 26);
        buffer.bytes[row_at(r) + static_cast<std::size_t>(c) + 1] = 0x1F;
      }
    }
  }
}

// Lines of 0 to 80 characters: words of lower-case letters (one character in one_in above
// 127) between runs of blanks.
std::vector<std::string> random_lines(std::mt19937& random, std::size_t count,
                                      std::mt19937::result_type one_in) {
  std::vector<std::string> lines(count);
  for (std::string& line : lines) {
    const std::size_t length = random() % 81;
    while (line.size() < length) {
      for (std::size_t k = 1 + random() % 9; k > 0; --k) {
        line += random() % one_in == 0 ? static_cast<char>(0x80 + random() % 128)
                                       : static_cast<char>('a' + random() % 26);
      }
      line.append(random() % 5 == 0 ? 1 + random() % 20 : 1, ' ');
    }
    line.resize(length);
  }
  return lines;
}

// A text window as a viewer paints it: the status on row 1, then 24 lines from top, in the
// window's colour.
void paint_window(ScreenBuffer& buffer, std::string status, const std::vector<std::string>& lines,
                  int top, std::uint8_t window) {
  fill(buffer, ' ', window);
  status.resize(80, ' ');
  put(buffer, 1, 1, status, 0x30);
  for (int r = 2; r <= 25; ++r) {
    put(buffer, r, 1, lines[static_cast<std::size_t>(top + r - 2)], window);
  }
}

ScreenBuffer random_buffer(std::mt19937& random, int attribute_palette) {
  ScreenBuffer buffer;
  std::uint8_t attribute = 0x07;
  for (std::size_t i = 0; i < buffer.bytes.size(); i += 2) {
    if (random() % 7 == 0)
      attribute = static_cast<std::uint8_t>(random() % static_cast<unsigned>(attribute_palette));
    buffer.bytes[i] = static_cast<std::uint8_t>(random() % 256);
    buffer.bytes[i + 1] = attribute;
  }
  return buffer;
}

// --- Tests ----------------------------------------------------------------------------------

TEST(presenter, random_screens_leave_the_terminal_showing_the_buffer) {
  for (const TerminalSetup& setup : setups()) {
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{31, 97}}) {
      std::mt19937 random(1234);
      TerminalCapabilities capabilities = setup.capabilities;
      capabilities.rows = rows;
      capabilities.columns = columns;
      Presenter presenter(capabilities);
      SimTerminal sim(rows, columns, capabilities.utf8, false,
                      capabilities.background_colour_erase);
      ScreenBuffer wanted;
      fill(wanted, ' ', 0x07);
      Cursor cursor;
      present(presenter, sim, wanted, cursor, setup, "first frame");
      for (int step = 0; step < 60; ++step) {
        const std::string name =
            std::to_string(rows) + "x" + std::to_string(columns) + " step " + std::to_string(step);
        switch (step % 6) {
          case 0:  // everything new
            wanted = random_buffer(random, 256);
            break;
          case 1:  // a few cells
            for (int n = 0; n < 12; ++n) {
              const auto offset = random() % 4000;
              wanted.bytes[offset] = static_cast<std::uint8_t>(random() % 256);
            }
            break;
          case 2:  // a block of rows moves up or down by 1-3 rows
          case 3: {
            const int top = 1 + static_cast<int>(random() % 5);
            const int bottom = 20 + static_cast<int>(random() % 6);
            const int distance = 1 + static_cast<int>(random() % 3);
            shift_rows(wanted, top, bottom, step % 2 == 0 ? distance : -distance, random);
            break;
          }
          case 4:  // attribute runs across a row
            for (int c = 1; c <= 80; c += 10) {
              const auto attribute = static_cast<std::uint8_t>(random() % 256);
              for (int k = 0; k < 10; ++k) {
                wanted.bytes[static_cast<std::size_t>((c + k - 1) * 2 + 1 + 160 * 12)] = attribute;
              }
            }
            break;
          case 5:  // the cursor
            cursor.row = 1 + static_cast<int>(random() % 25);
            cursor.column = 1 + static_cast<int>(random() % 80);
            cursor.visible = random() % 2 == 0;
            break;
        }
        const int scrolls_before = sim.scrolls;
        present(presenter, sim, wanted, cursor, setup, name);
        if (step % 6 == 2 || step % 6 == 3) {
          // A moved block of random rows is far cheaper to scroll than to repaint.
          EXPECT_GT(sim.scrolls, scrolls_before) << setup.name << ", " << name;
        }
      }
    }
  }
}

// Screens like a text viewer's and a form's: lines of words and runs of blanks in a window
// colour that changes now and then, moved by lines and pages, with boxes of blanks over them.
TEST(presenter, random_text_windows_leave_the_terminal_showing_the_buffer) {
  constexpr std::uint8_t window_attributes[] = {0x17, 0x07, 0x1F, 0x70, 0x9E, 0x00, 0x4F};
  for (const TerminalSetup& setup : setups()) {
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{26, 80}, std::pair{31, 97}}) {
      std::mt19937 random(77);
      const std::vector<std::string> lines = random_lines(random, 300, 40);
      TerminalCapabilities capabilities = setup.capabilities;
      capabilities.rows = rows;
      capabilities.columns = columns;
      Presenter presenter(capabilities);
      SimTerminal sim(rows, columns, capabilities.utf8, false,
                      capabilities.background_colour_erase);
      int top = 0;
      std::uint8_t window = 0x17;
      for (int step = 0; step < 80; ++step) {
        switch (random() % 8) {
          case 0:
            window = window_attributes[random() % std::size(window_attributes)];
            break;
          case 1:
          case 2:
            top += random() % 2 == 0 ? 1 : -1;
            break;
          case 3:
            top += random() % 2 == 0 ? 24 : -24;
            break;
          case 4:
            top += static_cast<int>(random() % 7) - 3;
            break;
          default:
            top = static_cast<int>(random() % 276);
        }
        top = std::clamp(top, 0, 275);
        ScreenBuffer wanted;
        paint_window(wanted, " Line: " + std::to_string(top + 1) + "     File: NAME.TXT", lines,
                     top, window);
        if (random() % 4 == 0) {  // a box of blanks with a title
          const int box_top = 3 + static_cast<int>(random() % 10);
          const int box_left = 1 + static_cast<int>(random() % 40);
          const auto attribute = static_cast<std::uint8_t>(random() % 256);
          for (int r = box_top; r < box_top + 8; ++r) {
            put(wanted, r, box_left, std::string(30, ' '), attribute);
          }
          put(wanted, box_top, box_left + 2, "Title", attribute);
        }
        present(
            presenter, sim, wanted, Cursor{25, 1, false}, setup,
            std::to_string(rows) + "x" + std::to_string(columns) + " step " + std::to_string(step));
      }
    }
  }
}

// A text of paragraphs between runs of empty lines, in the default colour and in blue, its
// window moved anywhere: many frames are shortest erased from a row down (ED 0) and painted
// from that row on. Each must leave the terminal showing the buffer, that row included.
TEST(presenter, frames_erased_from_a_row_down_leave_the_terminal_showing_the_buffer) {
  std::mt19937 random(5);
  std::vector<std::string> lines;
  while (lines.size() < 300) {
    const std::vector<std::string> paragraph = random_lines(random, 1 + random() % 8, 40);
    lines.insert(lines.end(), paragraph.begin(), paragraph.end());
    lines.resize(lines.size() + 1 + random() % 20);  // empty lines
  }
  const auto tops = static_cast<std::mt19937::result_type>(lines.size() - 24);
  for (const TerminalSetup& setup : setups()) {
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, setup.capabilities.utf8, false,
                    setup.capabilities.background_colour_erase);
    std::uint8_t window = 0x07;
    int erased_from_a_row = 0;  // frames after the first with an ED 0
    for (int step = 0; step < 100; ++step) {
      if (step % 10 == 0) window = window == 0x07 ? 0x17 : 0x07;
      const int top = static_cast<int>(random() % tops);
      ScreenBuffer wanted;
      paint_window(wanted, " Line: " + std::to_string(top + 1), lines, top, window);
      const std::string frame = present(presenter, sim, wanted, Cursor{25, 1, false}, setup,
                                        "step " + std::to_string(step));
      if (step > 0 && frame.find("\x1b[J") != std::string::npos) ++erased_from_a_row;
    }
    // Erasing gives the window's blanks with background colour erase, and without it where
    // 0x07 is the default rendition.
    if (setup.capabilities.background_colour_erase || setup.kind == Kind::monochrome) {
      EXPECT_GT(erased_from_a_row, 25) << setup.name;
    }
  }
}

// --- The seeded sequence of screens ---------------------------------------------------------

// The screens of a long seeded sequence (generation): a text window moved by every distance up
// and down, by pages and anywhere, with cells and rows changed, blank regions in a colour and
// whole new screens between. The same seed always gives the same screens.
class SeededScreens {
 public:
  SeededScreens() : random_(2024), lines_(random_lines(random_, 200, 30)) {}

  // Makes the screen of the step from the one before.
  void next(int step) {
    const auto operation = random_() % 10;
    if (operation <= 4) {
      move_window(operation, step);
    } else if (operation == 5) {  // a few cells
      for (int n = 0; n < 12; ++n) {
        wanted_.bytes[random_() % 4000] = static_cast<std::uint8_t>(random_() % 256);
      }
    } else if (operation == 6) {  // a row of new text
      std::string text(random_() % 81, ' ');
      for (char& ch : text) ch = static_cast<char>('a' + random_() % 26);
      // Drawn one at a time: the order of a call's arguments is the compiler's choice.
      const auto attribute = static_cast<std::uint8_t>(random_() % 256);
      const int row = 1 + static_cast<int>(random_() % 25);
      put(wanted_, row, 1, text, attribute);
    } else if (operation == 7) {
      blank_region();
    } else if (operation == 8) {
      wanted_ = random_buffer(random_, random_() % 2 == 0 ? 256 : 3);
    } else {
      cursor_ = Cursor{1 + static_cast<int>(random_() % 25), 1 + static_cast<int>(random_() % 80),
                       random_() % 2 == 0};
    }
  }

  const ScreenBuffer& wanted() const { return wanted_; }
  const Cursor& cursor() const { return cursor_; }

 private:
  // The window moves: by every distance in turn, a page, anywhere.
  void move_window(std::mt19937::result_type operation, int step) {
    const int distance = operation <= 2 ? 1 + step % 24 : 24;
    top_ += operation == 4 ? static_cast<int>(random_() % 176) - top_
                           : (random_() % 2 == 0 ? distance : -distance);
    top_ = std::clamp(top_, 0, 175);
    if (random_() % 8 == 0) window_ = static_cast<std::uint8_t>(random_() % 128);
    paint_window(wanted_, " Line: " + std::to_string(top_ + 1) + "  NAME.TXT", lines_, top_,
                 window_);
  }

  // A region of blanks in a colour, from a column to the end of its rows.
  void blank_region() {
    const auto attribute = static_cast<std::uint8_t>(random_() % 256);
    const int first = 1 + static_cast<int>(random_() % 25);
    const int last = std::min(25, first + static_cast<int>(random_() % 12));
    const int column = 1 + static_cast<int>(random_() % 80);
    for (int r = first; r <= last; ++r) {
      put(wanted_, r, column, std::string(static_cast<std::size_t>(81 - column), ' '), attribute);
    }
  }

  std::mt19937 random_;
  std::vector<std::string> lines_;
  ScreenBuffer wanted_;
  Cursor cursor_{25, 1, false};
  int top_ = 80;
  std::uint8_t window_ = 0x17;
};

// The record of the frames' bytes: the hash of each frame (FNV-1a, 64 bits folded to 32, as
// eight hex digits) in order, and the text data/presenter_frames.txt holds for them.
struct FrameRecord {
  std::vector<std::string> hashes;
  std::string file_text;

  // A heading for the frames of one set-up and size.
  void begin(const TerminalSetup& setup, int rows, int columns) {
    file_text += "# " + std::string(setup.name) + ", " + std::to_string(rows) + "x" +
                 std::to_string(columns) + "\n";
  }
  void add(std::string_view bytes) {
    std::uint64_t hash = 14695981039346656037u;
    for (const char ch : bytes) hash = (hash ^ static_cast<unsigned char>(ch)) * 1099511628211u;
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>((hash >> 32) ^ hash));
    hashes.push_back(hex);
    file_text += std::string(hex) + "\n";
  }
};

// The hashes kept in the file, in order; comment lines are left out.
std::vector<std::string> read_frame_hashes(const std::string& path) {
  std::vector<std::string> kept;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);) {
    if (!line.empty() && line[0] != '#') kept.push_back(line);
  }
  return kept;
}

bool write_frame_hashes(const std::string& path, const FrameRecord& record) {
  std::ofstream file(path, std::ios::trunc);
  file << "# The hash (FNV-1a, 64 bits folded to 32) of the bytes of each frame of the\n"
          "# presenter's seeded sequence, in order; made by presenter_test with\n"
          "# PRESENTER_FRAMES_WRITE=1.\n"
       << record.file_text;
  return file.good();
}

// The comparison: "" while the last frame recorded has the hash kept for it, else the frame
// named with its cursor, its cells and its bytes.
std::string frame_difference(const FrameRecord& record, const std::vector<std::string>& kept,
                             const std::string& frame, const SeededScreens& screens,
                             std::string_view bytes) {
  const std::size_t n = record.hashes.size() - 1;
  if (n < kept.size() && kept[n] == record.hashes[n]) return {};
  const Cursor& cursor = screens.cursor();
  return "the first frame whose bytes differ: " + frame + " (hash " + record.hashes[n] + ", kept " +
         (n < kept.size() ? kept[n] : "none") + ")\ncursor " + std::to_string(cursor.row) + "," +
         std::to_string(cursor.column) + (cursor.visible ? " visible" : " hidden") +
         ", its cells:\n" + screen_dump::text_of(screens.wanted()) +
         screen_dump::attributes_of(screens.wanted()) + "its bytes (" +
         std::to_string(bytes.size()) + "): " + support::escape_bytes(bytes);
}

// What the frames of the seeded sequence send, byte for byte, on every terminal set up here.
// Each frame is checked on the simulated terminal as well, and the hash of its bytes against
// the one kept for it in data/presenter_frames.txt; a failure names the first frame that
// differs and shows its cells and bytes. A deliberate change of what is sent renews that
// file, once the new bytes are seen to be right: run the test with PRESENTER_FRAMES_WRITE=1.
TEST(presenter, frame_bytes_of_a_seeded_sequence_are_unchanged) {
  const std::string path = std::string(TEST_SOURCE_DIR) + "/unit/data/presenter_frames.txt";
  const bool write = std::getenv("PRESENTER_FRAMES_WRITE") != nullptr;
  std::vector<std::string> kept;  // the hash of each frame, in order
  if (!write) {
    kept = read_frame_hashes(path);
    ASSERT_FALSE(kept.empty()) << "no frame hashes in " << path;
  }
  FrameRecord record;
  bool reported = false;
  for (const TerminalSetup& setup : setups()) {
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{31, 97}}) {
      record.begin(setup, rows, columns);
      TerminalCapabilities capabilities = setup.capabilities;
      capabilities.rows = rows;
      capabilities.columns = columns;
      Presenter presenter(capabilities);
      SimTerminal sim(rows, columns, capabilities.utf8, false,
                      capabilities.background_colour_erase);
      SeededScreens screens;
      for (int step = 0; step < 200; ++step) {
        screens.next(step);
        const std::string frame = std::string(setup.name) + ", " + std::to_string(rows) + "x" +
                                  std::to_string(columns) + ", step " + std::to_string(step);
        const std::string out =
            present(presenter, sim, screens.wanted(), screens.cursor(), setup, frame);
        record.add(out);
        if (write || reported) continue;
        const std::string difference = frame_difference(record, kept, frame, screens, out);
        if (!difference.empty()) {
          reported = true;
          ADD_FAILURE() << difference;
        }
      }
    }
  }
  EXPECT_EQ(record.hashes.size(), 6000u);
  if (write) {
    ASSERT_TRUE(write_frame_hashes(path, record)) << "cannot write " << path;
  } else {
    EXPECT_EQ(record.hashes.size(), kept.size()) << "frames made and kept";
  }
}

TEST(presenter, every_code_is_a_printable_glyph) {
  for (const TerminalSetup& setup : setups()) {
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, setup.capabilities.utf8, false,
                    setup.capabilities.background_colour_erase);
    ScreenBuffer wanted;
    fill(wanted, ' ', 0x07);
    // Each code on a row of its own attribute, and all 256 codes side by side.
    for (int code = 0; code < 256; ++code) {
      const auto offset = static_cast<std::size_t>(code * 2);
      wanted.bytes[offset] = static_cast<std::uint8_t>(code);
      wanted.bytes[offset + 1] = 0x1E;
      wanted.bytes[offset + 1000] = static_cast<std::uint8_t>(255 - code);
      wanted.bytes[offset + 1001] = static_cast<std::uint8_t>(code);
    }
    present(presenter, sim, wanted, Cursor{}, setup, "all codes");
  }
}

TEST(presenter, utf8_glyphs_are_the_code_page_characters) {
  // A few fixed points of the mapping, seen on the simulated terminal.
  const struct {
    std::uint8_t code;
    char32_t shown;
  } cases[] = {
      {0x01, U'\u263A'}, {0x18, U'\u2191'}, {0x19, U'\u2193'}, {0x7F, U'\u2302'},
      {0xB3, U'\u2502'}, {0xC4, U'\u2500'}, {0xCD, U'\u2550'}, {0xDB, U'\u2588'},
      {0xDC, U'\u2584'}, {0xDF, U'\u2580'}, {0x00, U' '},      {0xFF, U' '},
  };
  for (const auto& row : cases) {
    Presenter presenter(caps(16, true));
    SimTerminal sim(25, 80, true);
    ScreenBuffer wanted;
    fill(wanted, ' ', 0x07);
    wanted.bytes[0] = row.code;
    std::string out;
    presenter.render(wanted, Cursor{}, out);
    sim.feed(out);
    EXPECT_EQ(sim.at(1, 1).glyph, static_cast<std::uint32_t>(row.shown)) << int{row.code};
  }
}

TEST(presenter, without_utf8_lines_use_the_line_drawing_set_and_the_rest_look_alikes) {
  const struct {
    std::uint8_t code;
    std::uint32_t xterm;  // with the full line-drawing set
    std::uint32_t bare;   // with none
  } cases[] = {
      {0xC4, line_drawing_mark | 'q', '-'},
      {0xCD, line_drawing_mark | 'q', '='},
      {0xB3, line_drawing_mark | 'x', '|'},
      {0xBA, line_drawing_mark | 'x', '|'},
      {0xDA, line_drawing_mark | 'l', '+'},
      {0xD9, line_drawing_mark | 'j', '+'},
      {0xC5, line_drawing_mark | 'n', '+'},
      {0xB1, line_drawing_mark | 'a', '#'},
      {0xF8, line_drawing_mark | 'f', 'o'},
      {0x82, 'e', 'e'},
      {0x80, 'C', 'C'},
      {0x41, 'A', 'A'},
      {0x00, ' ', ' '},
      {0xFF, ' ', ' '},
  };
  for (const auto& row : cases) {
    for (bool line_drawing : {true, false}) {
      Presenter presenter(line_drawing ? xterm_line_drawing(8) : caps(8, false));
      SimTerminal sim(25, 80, false);
      ScreenBuffer wanted;
      fill(wanted, ' ', 0x07);
      wanted.bytes[0] = row.code;
      wanted.bytes[2] = 'x';  // a plain letter after it must not be drawn as a line
      std::string out;
      presenter.render(wanted, Cursor{}, out);
      sim.feed(out);
      EXPECT_EQ(sim.at(1, 1).glyph, line_drawing ? row.xterm : row.bare) << int{row.code};
      EXPECT_EQ(sim.at(1, 2).glyph, std::uint32_t{'x'}) << int{row.code};
      EXPECT_TRUE(sim.errors.empty()) << int{row.code};
    }
  }
}

TEST(presenter, wide_drawn_glyphs_do_not_shift_the_row) {
  // A terminal that draws every non-ASCII glyph two columns wide, as CJK locales do with
  // the box-drawing characters: each cell must still land in its own column.
  for (bool column_address : {true, false}) {
    TerminalCapabilities capabilities = caps(16, true);
    capabilities.column_address = column_address;
    const TerminalSetup setup{"wide glyphs", Kind::colour16, capabilities};
    Presenter presenter(capabilities);
    SimTerminal sim(25, 80, true, true);
    std::mt19937 random(99);
    for (int step = 0; step < 10; ++step) {
      ScreenBuffer wanted = random_buffer(random, 16);
      put(wanted, 5, 1, std::string(80, '\xCD'), 0x1F);
      present(presenter, sim, wanted, Cursor{}, setup, "step " + std::to_string(step));
    }
  }
}

TEST(presenter, narrow_glyphs_are_sent_without_placing_the_cursor_again) {
  for (bool narrow_glyphs : {false, true}) {
    TerminalCapabilities capabilities = caps(16, true);
    capabilities.narrow_glyphs = narrow_glyphs;
    const TerminalSetup setup{"16 colours", Kind::colour16, capabilities};
    Presenter presenter(capabilities);
    SimTerminal sim(25, 80, true);
    ScreenBuffer wanted;
    fill(wanted, ' ', 0x07);
    present(presenter, sim, wanted, Cursor{}, setup, "blank");
    put(wanted, 5, 1, "\xC9" + std::string(78, '\xCD') + "\xBB", 0x07);  // a box's top line
    const std::string frame = present(presenter, sim, wanted, Cursor{}, setup, "line");
    // 80 glyphs of three bytes; placing the cursor after each costs four or five more.
    if (narrow_glyphs) {
      EXPECT_LT(frame.size(), 80u * 3 + 20) << frame;
    } else {
      EXPECT_GT(frame.size(), 80u * 7) << frame;
    }
  }
}

TEST(presenter, an_unchanged_frame_costs_nothing) {
  for (const TerminalSetup& setup : setups()) {
    Presenter presenter(setup.capabilities);
    std::mt19937 random(5);
    const ScreenBuffer wanted = random_buffer(random, 256);
    const Cursor cursor{7, 9, true};
    std::string out;
    presenter.render(wanted, cursor, out);
    EXPECT_FALSE(out.empty()) << setup.name;
    out.clear();
    presenter.render(wanted, cursor, out);
    EXPECT_EQ(out.size(), 0u) << setup.name;
    // A change that leaves every cell looking the same: a blank's foreground.
    ScreenBuffer same_look = wanted;
    same_look.bytes[0] = ' ';
    same_look.bytes[1] = 0x17;
    presenter.render(same_look, cursor, out);
    out.clear();
    same_look.bytes[1] = 0x1E;
    presenter.render(same_look, cursor, out);
    EXPECT_EQ(out.size(), 0u) << setup.name;
  }
}

// Rows that come back from earlier frames, repeat, swap places or change only in a blank's
// colour: the looks kept from the last frame must be those of the new bytes, and the colour
// the picture is erased in must follow the blanks of the frame shown now.
TEST(presenter, rows_taken_from_the_last_frame_show_the_new_frame) {
  constexpr std::uint8_t row_attributes[] = {0x17, 0x70, 0x07, 0x1E, 0x9F, 0x00};
  for (const TerminalSetup& setup : setups()) {
    std::mt19937 random(31);
    std::vector<std::string> texts = {"", "same text", "  indented", "other text"};
    for (int i = 0; i < 4; ++i) texts.push_back(std::string(1 + random() % 79, 'x'));
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, setup.capabilities.utf8, false,
                    setup.capabilities.background_colour_erase);
    std::array<int, 25> text_of{}, attribute_of{};
    for (int step = 0; step < 120; ++step) {
      for (std::size_t r = 0; r < 25; ++r) {
        if (step == 0 || random() % 4 == 0) {
          text_of[r] = static_cast<int>(random() % texts.size());
          attribute_of[r] = static_cast<int>(random() % std::size(row_attributes));
        }
      }
      if (random() % 3 == 0) {  // the rows move as in a scroll, some repeat
        const int shift = static_cast<int>(random() % 5) - 2;
        std::array<int, 25> text = text_of, attribute = attribute_of;
        for (int r = 0; r < 25; ++r) {
          const int from = std::clamp(r + shift, 0, 24);
          text[static_cast<std::size_t>(r)] = text_of[static_cast<std::size_t>(from)];
          attribute[static_cast<std::size_t>(r)] = attribute_of[static_cast<std::size_t>(from)];
        }
        text_of = text;
        attribute_of = attribute;
      }
      ScreenBuffer wanted;
      for (int r = 1; r <= 25; ++r) {
        const auto attribute =
            row_attributes[static_cast<std::size_t>(attribute_of[static_cast<std::size_t>(r - 1)])];
        std::string text =
            texts[static_cast<std::size_t>(text_of[static_cast<std::size_t>(r - 1)])];
        text.resize(80, ' ');
        put(wanted, r, 1, text, attribute);
      }
      if (random() % 5 == 0) {  // blanks that differ only in their foreground
        for (std::size_t i = 0; i < wanted.bytes.size(); i += 2) {
          if (wanted.bytes[i] == ' ') wanted.bytes[i + 1] ^= 0x05;
        }
      }
      present(presenter, sim, wanted, Cursor{25, 1, false}, setup, "step " + std::to_string(step));
    }
  }
}

// Bytes the terminal is sent as the same character are one look to the shadow.
TEST(presenter, bytes_that_look_the_same_are_not_sent_again) {
  const TerminalCapabilities ascii = caps(16, false);
  Presenter presenter(ascii);
  ScreenBuffer wanted;
  fill(wanted, ' ', 0x07);
  put(wanted, 3, 1, "Cafe", 0x07);
  std::string out;
  presenter.render(wanted, Cursor{1, 1, false}, out);
  ASSERT_FALSE(out.empty());
  // 0x80 is sent as C without UTF-8, and 0x00 and 0xFF are blanks like the space.
  wanted.bytes[(2 * 80 + 0) * 2] = 0x80;
  wanted.bytes[(2 * 80 + 10) * 2] = 0x00;
  wanted.bytes[(2 * 80 + 11) * 2] = 0xFF;
  out.clear();
  presenter.render(wanted, Cursor{1, 1, false}, out);
  EXPECT_EQ(out, "");
  // With UTF-8, 0x80 is its own character and is sent.
  Presenter utf8(caps(16, true));
  put(wanted, 3, 1, "Cafe", 0x07);
  out.clear();
  utf8.render(wanted, Cursor{1, 1, false}, out);
  wanted.bytes[(2 * 80 + 0) * 2] = 0x80;
  out.clear();
  utf8.render(wanted, Cursor{1, 1, false}, out);
  EXPECT_NE(out.find("\xC3\x87"), std::string::npos) << out;
}

// The viewer's screen: a status row and 24 rows of text lines.
ScreenBuffer viewer_screen(int top_line, std::uint8_t text_attribute) {
  ScreenBuffer buffer;
  fill(buffer, ' ', text_attribute);
  std::string status = " file.txt  Line: " + std::to_string(top_line) + "  Esc quits";
  status.resize(80, ' ');
  put(buffer, 1, 1, status, 0x70);
  for (int r = 2; r <= 25; ++r) {
    const int line = top_line + r - 2;
    std::string text = "Line " + std::to_string(line) + ": the quick brown fox jumps over " +
                       std::string(static_cast<std::size_t>(line % 17), '*');
    put(buffer, r, 1, text, text_attribute);
  }
  return buffer;
}

TEST(presenter, one_row_scroll_of_the_text_window_is_cheap) {
  for (const TerminalSetup& setup : setups()) {
    for (int distance : {1, -1, 3, -3}) {
      Presenter presenter(setup.capabilities);
      SimTerminal sim(25, 80, setup.capabilities.utf8, false,
                      setup.capabilities.background_colour_erase);
      const Cursor hidden{25, 1, false};
      present(presenter, sim, viewer_screen(40, 0x07), hidden, setup, "first");
      const std::string frame = present(presenter, sim, viewer_screen(40 + distance, 0x07), hidden,
                                        setup, "scroll " + std::to_string(distance));
      // One row: well under 200 bytes; three rows: three new text lines more.
      EXPECT_LT(frame.size(), std::abs(distance) == 1 ? 200u : 400u)
          << setup.name << ", scroll " << distance;
      EXPECT_NE(frame.find("\x1b[2;25r"), std::string::npos) << setup.name << ": " << frame;
    }
  }
}

// The viewer's picture: a status row in 0x30 and a window of 24 text lines in 0x17.
ScreenBuffer viewer_window(int top_line, int line_length) {
  ScreenBuffer buffer;
  fill(buffer, ' ', 0x17);
  put(buffer, 1, 1, " Line: " + std::to_string(top_line) + "     File: FILE.TXT", 0x30);
  put(buffer, 1, 30, std::string(51, ' '), 0x30);
  for (int r = 2; r <= 25; ++r) {
    std::string text = "line " + std::to_string(top_line + r - 2) + " of the file";
    text.resize(static_cast<std::size_t>(line_length), 'x');
    put(buffer, r, 1, text, 0x17);
  }
  return buffer;
}

TEST(presenter, with_bce_a_line_down_or_up_costs_little_more_than_the_new_line) {
  for (const TerminalSetup& setup : setups()) {
    if (!setup.capabilities.background_colour_erase || setup.kind == Kind::monochrome) continue;
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, setup.capabilities.utf8, false, true);
    const Cursor hidden{25, 1, false};
    present(presenter, sim, viewer_window(10, 30), hidden, setup, "first");
    present(presenter, sim, viewer_window(11, 30), hidden, setup, "down");
    const std::size_t region_limit = setup.kind == Kind::direct ? 170 : 80;
    for (int top : {12, 13, 12, 11, 12}) {
      const std::string frame = present(presenter, sim, viewer_window(top, 30), hidden, setup,
                                        "to " + std::to_string(top));
      // The new line's 30 characters, the status digits, two renditions and three positions.
      EXPECT_LT(frame.size(), region_limit) << setup.name << ", to " << top << ": " << frame;
      // The region is set once and kept.
      EXPECT_EQ(frame.find('r'), std::string::npos) << setup.name << ", to " << top;
    }
  }
}

TEST(presenter, a_page_move_costs_little_more_than_the_new_text) {
  for (const TerminalSetup& setup : setups()) {
    if (setup.kind != Kind::colour16 && setup.kind != Kind::colour8) continue;
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, setup.capabilities.utf8, false,
                    setup.capabilities.background_colour_erase);
    const Cursor hidden{25, 1, false};
    present(presenter, sim, viewer_window(1, 50), hidden, setup, "first");
    const ScreenBuffer page = viewer_window(25, 30);
    const std::string frame = present(presenter, sim, page, hidden, setup, "page");
    // Each row's new text (the window's lines differ from the seventh character on) and its
    // end, erased or overwritten; a line start costs CR LF; blanks a few erases each.
    const std::size_t text = 24 * 24;
    const std::size_t blanks = setup.capabilities.background_colour_erase ? 24 * 6 : 24 * 20;
    EXPECT_LT(frame.size(), text + 24 * 2 + blanks + 60) << setup.name << ": " << frame;
  }
}

TEST(presenter, with_bce_the_first_frame_sends_little_more_than_the_text) {
  for (const TerminalSetup& setup : setups()) {
    if (!setup.capabilities.background_colour_erase || setup.kind == Kind::monochrome) continue;
    for (int rows : {25, 40}) {
      TerminalCapabilities capabilities = setup.capabilities;
      capabilities.rows = rows;
      Presenter presenter(capabilities);
      SimTerminal sim(rows, 80, capabilities.utf8, false, true);
      ScreenBuffer blank;
      fill(blank, ' ', 0x07);
      const std::size_t renditions = setup.kind == Kind::direct ? 130 : 40;
      const std::string clear = present(presenter, sim, blank, Cursor{}, setup, "clear");
      EXPECT_LT(clear.size(), 20 + renditions) << setup.name << ", " << rows << " rows";
      const ScreenBuffer window = viewer_window(1, 40);
      const std::string first = present(presenter, sim, window, Cursor{}, setup, "first");
      std::size_t text = 0;  // each row up to its last non-blank
      for (int r = 0; r < 25; ++r) {
        for (int c = 80; c > 0; --c) {
          if (window.bytes[static_cast<std::size_t>(r * 160 + (c - 1) * 2)] != ' ') {
            text += static_cast<std::size_t>(c);
            break;
          }
        }
      }
      // The text, one CR LF a row, the erase and the renditions: no blank is sent.
      EXPECT_LT(first.size(), text + 2 * 25 + 20 + renditions)
          << setup.name << ", " << rows << " rows: " << first;
    }
  }
}

// The erase from a row down starts at the row from which it pays, by what each row costs to
// paint as it is and over blanks: on the last row when only that row is now mostly blanks
// (ED 0 is shorter than ECH there), and below rows whose bytes changed to ones that look the
// same, which erasing would make to be painted again.
TEST(presenter, the_erase_from_a_row_down_starts_where_it_pays) {
  const TerminalSetup setup{"16 colours, bce", Kind::colour16, with_bce(caps(256, true))};
  ScreenBuffer text_rows;  // rows unlike each other, so that no scroll brings one back
  for (int r = 1; r <= 25; ++r) {
    put(text_rows, r, 1, std::string(80, static_cast<char>('a' + r)), 0x07);
  }
  ScreenBuffer last_row_blank = text_rows;
  put(last_row_blank, 25, 1, std::string(70, ' ') + "abcdefghij", 0x07);
  ScreenBuffer hello_rows;  // rows 1-10 "hello" and blanks, the others full
  fill(hello_rows, ' ', 0x07);
  for (int r = 1; r <= 25; ++r) {
    put(hello_rows, r, 1, r <= 10 ? "hello" : std::string(80, 'x'), 0x07);
  }
  ScreenBuffer hello_rows_alike;  // the blanks of rows 1-10 of code 0, the other rows blank
  fill(hello_rows_alike, ' ', 0x07);
  for (int r = 1; r <= 10; ++r) put(hello_rows_alike, r, 1, "hello" + std::string(75, '\0'), 0x07);
  const struct {
    const char* what;
    ScreenBuffer before, after;
    const char* bytes;
  } cases[] = {
      {"only the last row, mostly blanks", text_rows, last_row_blank, "\r\x1b[J\x1b[71Gabcdefghij"},
      {"below rows that only look the same", hello_rows, hello_rows_alike, "\x1b[11H\x1b[J"},
  };
  const Cursor hidden{25, 1, false};
  for (const auto& c : cases) {
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, true, false, true);
    present(presenter, sim, c.before, hidden, setup, c.what);
    const std::string frame = present(presenter, sim, c.after, hidden, setup, c.what);
    EXPECT_EQ(support::escape_bytes(frame), support::escape_bytes(c.bytes)) << c.what;
  }
}

// The SGR sequences in a frame.
std::size_t sgr_count(std::string_view frame) {
  std::size_t count = 0;
  for (std::size_t at = frame.find("\x1b["); at != std::string_view::npos;
       at = frame.find("\x1b[", at + 1)) {
    const std::size_t end = frame.find_first_not_of("0123456789;", at + 2);
    count += end != std::string_view::npos && frame[end] == 'm';
  }
  return count;
}

// True when the frame sets these SGR parameters: alone, adding to the pen, or after SGR 0.
bool has_sgr(std::string_view frame, std::string_view parameters) {
  const std::string alone = "\x1b[" + std::string(parameters) + "m";
  const std::string whole = "\x1b[0;" + std::string(parameters) + "m";
  return frame.find(alone) != std::string_view::npos || frame.find(whole) != std::string_view::npos;
}

// With background colour erase the picture is erased in the pen of the attribute that has
// the most blanks, of the background that has the most; of attributes with as many, the
// lowest. Each frame here is the first and all blanks, so only the picture's erases are sent.
TEST(presenter, with_bce_the_erase_takes_the_pen_of_the_most_blanks) {
  const TerminalSetup setup{"16 colours, bce", Kind::colour16, with_bce(caps(16, true))};
  struct Run {
    int cells;
    std::uint8_t attribute;
  };
  struct Case {
    const char* name;
    std::vector<Run> runs;  // from the first cell on, 2000 cells in all
    std::string_view pen;   // the SGR parameters before the first erase
  };
  const Case cases[] = {
      {"more of the later", {{900, 0x1E}, {1100, 0x17}}, "37;44"},
      {"more of the earlier", {{1100, 0x1E}, {900, 0x17}}, "93;44"},
      {"as many: the lower attribute", {{1000, 0x1E}, {1000, 0x17}}, "37;44"},
      {"the background of most, not the attribute of most",
       {{800, 0x70}, {650, 0x1E}, {550, 0x17}},
       "93;44"},
  };
  for (const Case& c : cases) {
    ScreenBuffer wanted;
    std::size_t cell = 0;
    for (const Run& run : c.runs) {
      for (int i = 0; i < run.cells; ++i, ++cell) {
        wanted.bytes[2 * cell] = ' ';
        wanted.bytes[2 * cell + 1] = run.attribute;
      }
    }
    ASSERT_EQ(cell, 2000u) << c.name;
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, true, false, true);
    const std::string frame = present(presenter, sim, wanted, Cursor{}, setup, c.name);
    const std::size_t erase = frame.find("\x1b[J");
    ASSERT_NE(erase, std::string::npos) << c.name << ": " << frame;
    const std::string_view before_erase = std::string_view(frame).substr(0, erase);
    const std::size_t end = before_erase.rfind('m');
    ASSERT_NE(end, std::string_view::npos) << c.name << ": " << frame;
    const std::size_t sgr = before_erase.rfind("\x1b[", end);
    EXPECT_EQ(before_erase.substr(sgr + 2, end - sgr - 2), c.pen) << c.name << ": " << frame;
  }
}

TEST(presenter, attribute_runs_cost_one_sgr_each) {
  Presenter presenter(caps(16, true));
  SimTerminal sim(25, 80, true);
  const TerminalSetup setup{"16 colours", Kind::colour16, caps(16, true)};
  ScreenBuffer wanted;
  fill(wanted, ' ', 0x07);
  present(presenter, sim, wanted, Cursor{}, setup, "first");
  put(wanted, 3, 1, std::string(20, 'a'), 0x1F);
  put(wanted, 3, 21, std::string(20, 'b'), 0x4E);
  put(wanted, 3, 41, std::string(20, 'c'), 0x1F);
  const std::string frame = present(presenter, sim, wanted, Cursor{}, setup, "runs");
  EXPECT_EQ(sgr_count(frame), 3u) << frame;
  EXPECT_TRUE(has_sgr(frame, "97;44")) << frame;
  EXPECT_TRUE(has_sgr(frame, "93;41")) << frame;
}

TEST(presenter, sgr_sends_only_what_changes_unless_something_is_switched_off) {
  const struct {
    const char* name;
    Kind kind;
    TerminalCapabilities capabilities;
    std::uint8_t from, to;
    const char* sgr;
  } cases[] = {
      {"16 colours", Kind::colour16, caps(16, true), 0x17, 0x30, "\x1b[30;46m"},
      {"16 colours", Kind::colour16, caps(16, true), 0x17, 0x1F, "\x1b[97m"},
      {"16 colours", Kind::colour16, caps(16, true), 0x17, 0x47, "\x1b[41m"},
      {"16 colours", Kind::colour16, caps(16, true), 0x17, 0x97, "\x1b[5m"},
      {"16 colours", Kind::colour16, caps(16, true), 0x97, 0x17, "\x1b[0;37;44m"},
      {"8 colours", Kind::colour8, caps(8, true), 0x17, 0x1F, "\x1b[1m"},
      {"8 colours", Kind::colour8, caps(8, true), 0x1F, 0x17, "\x1b[0;37;44m"},
      {"monochrome", Kind::monochrome, caps(0, true), 0x07, 0x70, "\x1b[7m"},
      {"monochrome", Kind::monochrome, caps(0, true), 0x70, 0x07, "\x1b[0m"},
      {"direct", Kind::direct, direct_colour(), 0x17, 0x13, "\x1b[38;2;0;170;170m"},
  };
  for (const auto& row : cases) {
    const TerminalSetup setup{row.name, row.kind, row.capabilities};
    Presenter presenter(row.capabilities);
    SimTerminal sim(25, 80, true);
    ScreenBuffer wanted;
    fill(wanted, 'x', row.from);
    present(presenter, sim, wanted, Cursor{}, setup, "from");
    fill(wanted, 'x', row.to);
    const std::string frame = present(presenter, sim, wanted, Cursor{}, setup, "to");
    EXPECT_EQ(frame.substr(0, frame.find('x')), row.sgr)
        << row.name << " " << int{row.from} << " to " << int{row.to};
  }
}

TEST(presenter, colours_are_the_pc_colours_in_ansi_order) {
  const struct {
    TerminalCapabilities capabilities;
    std::uint8_t attribute;
    const char* sgr;
  } cases[] = {
      {caps(16, true), 0x1F, "97;44"},    // white on blue
      {caps(16, true), 0x4E, "93;41"},    // yellow on red
      {caps(16, true), 0x30, "30;46"},    // black on cyan
      {caps(16, true), 0x9F, "5;97;44"},  // blinking white on blue
      {caps(16, true), 0x06, "33;40"},    // brown
      {caps(8, true), 0x1F, "1;37;44"},   // bright as bold
      {caps(8, true), 0x09, "1;34;40"},   // light blue
      {caps(0, true), 0x70, "7"},         // reverse
      {caps(0, true), 0x0F, "1"},         // intensity as bold
      {caps(0, true), 0x87, "5"},         // blink
      {direct_colour(), 0x06, "38;2;170;85;0;48;2;0;0;0"},
  };
  for (const auto& row : cases) {
    Presenter presenter(row.capabilities);
    ScreenBuffer wanted;
    fill(wanted, 'x', row.attribute);
    std::string out;
    presenter.render(wanted, Cursor{}, out);
    EXPECT_TRUE(has_sgr(out, row.sgr))
        << "colours " << row.capabilities.colours << " attribute " << int{row.attribute};
  }
}

TEST(presenter, monochrome_hides_text_in_its_own_background) {
  const TerminalSetup setup{"monochrome", Kind::monochrome, caps(0, true)};
  Presenter presenter(setup.capabilities);
  SimTerminal sim(25, 80, true);
  ScreenBuffer wanted;
  fill(wanted, ' ', 0x07);
  put(wanted, 1, 1, "AAAA", 0x00);  // black on black
  put(wanted, 1, 5, "BBBB", 0x77);  // grey on grey: a reverse blank
  put(wanted, 1, 9, "CCCC", 0x70);
  put(wanted, 1, 13, "DDDD", 0x2A);  // light green on green: readable, so shown
  present(presenter, sim, wanted, Cursor{}, setup, "mono");
  EXPECT_EQ(sim.at(1, 1).glyph, std::uint32_t{' '});
  EXPECT_FALSE(sim.at(1, 1).reverse);
  EXPECT_EQ(sim.at(1, 5).glyph, std::uint32_t{' '});
  EXPECT_TRUE(sim.at(1, 5).reverse);
  EXPECT_EQ(sim.at(1, 9).glyph, std::uint32_t{'C'});
  EXPECT_TRUE(sim.at(1, 9).reverse);
  EXPECT_EQ(sim.at(1, 13).glyph, std::uint32_t{'D'});
  EXPECT_TRUE(sim.at(1, 13).bold);
}

// The first frame on a terminal of unknown content (left by the shell, with any pen and
// scroll region) must leave exactly the picture, with nothing beside or below it, and write
// every cell once: a cell erased and then painted over can flash.
TEST(presenter, first_frame_writes_every_cell_once_on_an_unknown_terminal) {
  std::mt19937 random(11);
  ScreenBuffer blank_grey, blank_blue, short_text, boxes;
  fill(blank_grey, ' ', 0x07);
  fill(blank_blue, ' ', 0x17);
  fill(short_text, ' ', 0x17);
  put(short_text, 1, 1, " Line: 1     File: SHORT.TXT", 0x30);
  put(short_text, 2, 1, "the only line", 0x17);
  fill(boxes, 0xB1, 0x1E);  // a pattern over every cell, as the demo shows
  put(boxes, 24, 1, std::string(80, ' '), 0x07);
  const struct {
    const char* what;
    ScreenBuffer buffer;
  } frames[] = {
      {"random cells", random_buffer(random, 256)},
      {"the viewer's window", viewer_window(1, 40)},
      {"all blank, grey", blank_grey},
      {"all blank, blue", blank_blue},
      {"a short file", short_text},
      {"a pattern", boxes},
  };
  const struct { int rows, columns; } sizes[] = {{25, 80}, {40, 80}, {25, 100}, {30, 90}};
  for (const TerminalSetup& setup : setups()) {
    for (const auto& size : sizes) {
      for (const auto& frame : frames) {
        const std::string where = std::string(setup.name) + ", " + std::to_string(size.rows) +
                                  " x " + std::to_string(size.columns) + ", " + frame.what;
        TerminalCapabilities capabilities = setup.capabilities;
        capabilities.rows = size.rows;
        capabilities.columns = size.columns;
        Presenter presenter(capabilities);
        SimTerminal sim(size.rows, size.columns, capabilities.utf8, false,
                        capabilities.background_colour_erase);
        // Every cell of the terminal, beside and below the picture too, in a blinking pen.
        std::string junk = "\x1b[5;31;42m";
        for (int row = 1; row <= size.rows; ++row) {
          junk += "\x1b[" + std::to_string(row) + ";1H" +
                  std::string(static_cast<std::size_t>(size.columns), 'j');
        }
        sim.feed(junk + "\x1b[3;20r");
        present(presenter, sim, frame.buffer, Cursor{}, setup, where);
        EXPECT_EQ(sim.cells_written_twice(), 0) << where;
      }
    }
  }
}

TEST(presenter, invalidate_repaints_every_cell_once) {
  const TerminalSetup setup{"16 colours", Kind::colour16, caps(16, true)};
  Presenter presenter(setup.capabilities);
  SimTerminal sim(25, 80, true);
  std::mt19937 random(3);
  const ScreenBuffer wanted = random_buffer(random, 256);
  present(presenter, sim, wanted, Cursor{}, setup, "first");
  // Something else scribbles on the terminal (a shell after a stop, say).
  sim.feed("\x1b[0;31;42m\x1b[5;5Hscribble\x1b[2;20r");
  presenter.invalidate();
  present(presenter, sim, wanted, Cursor{}, setup, "repaint");
  EXPECT_EQ(sim.cells_written_twice(), 0);
}

TEST(presenter, a_small_terminal_shows_the_size_notice_until_it_grows) {
  const TerminalSetup setup{"16 colours", Kind::colour16, caps(16, true)};
  TerminalCapabilities capabilities = setup.capabilities;
  capabilities.rows = 24;
  Presenter presenter(capabilities);
  SimTerminal small(24, 80, true);
  std::mt19937 random(8);
  const ScreenBuffer wanted = random_buffer(random, 256);
  std::string out;
  presenter.render(wanted, Cursor{}, out);
  small.feed(out);
  EXPECT_TRUE(small.errors.empty());
  EXPECT_TRUE(presenter.too_small());
  EXPECT_EQ(small.text_of_row(1).substr(0, 78),
            "This program needs a terminal of at least 80 x 25; this one is 80 x 24. Please");
  EXPECT_EQ(small.text_of_row(2).substr(0, 11), "enlarge it.");
  out.clear();
  presenter.render(wanted, Cursor{}, out);
  EXPECT_EQ(out, "") << "the notice is shown once";

  // A narrow terminal: the words wrap to its width.
  Presenter narrow(caps(16, true));
  narrow.resize(30, 20);
  out.clear();
  narrow.render(wanted, Cursor{}, out);
  SimTerminal narrow_sim(30, 20, true);
  narrow_sim.feed(out);
  EXPECT_EQ(narrow_sim.text_of_row(1), "This program needs a");
  EXPECT_TRUE(narrow_sim.errors.empty());

  // Grown to 80 x 25: the whole picture.
  presenter.resize(25, 80);
  SimTerminal grown(25, 80, true);
  grown.feed("\x1b[5;5Hleft over from the notice");
  present(presenter, grown, wanted, Cursor{}, setup, "grown");
  EXPECT_EQ(grown.cells_written_twice(), 0);
}

// Each time the terminal becomes too small the notice is shown again, and when it is large
// enough again the picture.
TEST(presenter, the_size_notice_shows_each_time_the_terminal_is_too_small) {
  const TerminalSetup setup{"16 colours", Kind::colour16, caps(16, true)};
  Presenter presenter(setup.capabilities);
  std::mt19937 random(8);
  const ScreenBuffer wanted = random_buffer(random, 256);
  for (const char* when : {"small", "big", "small again"}) {
    const bool small = std::string_view(when).starts_with("small");
    const int rows = small ? 24 : 25;
    presenter.resize(rows, 80);
    SimTerminal sim(rows, 80, true);
    if (small) {
      std::string out;
      presenter.render(wanted, Cursor{}, out);
      sim.feed(out);
      EXPECT_TRUE(sim.errors.empty()) << when;
      EXPECT_EQ(sim.text_of_row(1).substr(0, 33), "This program needs a terminal of ") << when;
    } else {
      present(presenter, sim, wanted, Cursor{}, setup, when);
    }
  }
}

// On 80 x 24 the notice takes two rows. The terminal is given back with the cursor right
// below them, where the lines written after the picture (the viewer's banner) begin, and
// where the shell's prompt comes when none are written.
TEST(presenter, on_80_x_24_what_follows_the_picture_begins_right_below_the_notice) {
  Presenter presenter(caps(16, true));
  presenter.resize(24, 80);
  SimTerminal sim(24, 80, true);
  std::string out;
  presenter.render(ScreenBuffer{}, Cursor{}, out);
  sim.feed(out + presenter.restore_sequence());
  EXPECT_EQ(sim.cursor_row(), 3);
  EXPECT_EQ(sim.cursor_column(), 1);
  sim.feed(presenter.plain_text("first line\r\nsecond line\r\nthird line\r\n"));
  EXPECT_TRUE(sim.errors.empty());
  EXPECT_EQ(sim.text_of_row(1).substr(0, 78),
            "This program needs a terminal of at least 80 x 25; this one is 80 x 24. Please");
  EXPECT_EQ(sim.text_of_row(2).substr(0, 12), "enlarge it. ");
  EXPECT_EQ(sim.text_of_row(3).substr(0, 11), "first line ");
  EXPECT_EQ(sim.text_of_row(5).substr(0, 11), "third line ");
  EXPECT_EQ(sim.scrolls, 0);
}

// The notice's characters without its spaces, where a wrapped line breaks.
std::string without_spaces(std::string_view text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ') kept += c;
  }
  return kept;
}

// On every terminal too small for the picture, 1 to 79 columns or 1 to 24 rows, the notice
// stays inside it: no line runs past the last column (the simulated terminal refuses a glyph
// that would wrap), nothing scrolls, and the rows read as the notice's beginning. Once the
// longest word fits and there are rows enough, all of it is shown.
TEST(presenter, the_size_notice_stays_inside_every_terminal_too_small_for_the_picture) {
  const ScreenBuffer wanted;
  for (int rows = 1; rows <= 25; ++rows) {
    for (int columns = 1; columns <= 80; ++columns) {
      if (rows == 25 && columns == 80) continue;
      SCOPED_TRACE(std::to_string(columns) + " x " + std::to_string(rows));
      Presenter presenter(caps(16, true));
      presenter.resize(rows, columns);
      std::string out;
      presenter.render(wanted, Cursor{}, out);
      SimTerminal sim(rows, columns, true);
      sim.feed(out);
      ASSERT_TRUE(sim.errors.empty()) << sim.errors.front();
      EXPECT_EQ(sim.scrolls, 0);
      std::string shown;
      for (int row = 1; row <= rows; ++row) shown += without_spaces(sim.text_of_row(row));
      const std::string notice = without_spaces(console::size_notice_text(rows, columns));
      if (columns >= 8 && rows >= 13) {
        EXPECT_EQ(shown, notice);
      } else {
        EXPECT_EQ(shown, notice.substr(0, shown.size()));
        EXPECT_FALSE(shown.empty());
      }
    }
  }
}

TEST(presenter, restore_leaves_the_cursor_below_the_picture_or_on_its_last_row) {
  const struct {
    int rows;
    int expected_row;  // where the cursor ends: column 1 below the picture, or of its last row
  } cases[] = {{25, 25}, {26, 26}, {40, 26}};
  for (const auto& row : cases) {
    TerminalCapabilities capabilities = xterm_line_drawing(8);
    capabilities.rows = row.rows;
    const TerminalSetup setup{"line drawing", Kind::colour8, capabilities};
    Presenter presenter(capabilities);
    SimTerminal sim(row.rows, 80, false);
    ScreenBuffer wanted;
    fill(wanted, 0xC4, 0x1F);
    put(wanted, 1, 1, "top row", 0x1F);
    present(presenter, sim, wanted, Cursor{10, 10, false}, setup, "picture");
    const std::string restore = presenter.restore_sequence();
    sim.feed(restore);
    EXPECT_TRUE(sim.errors.empty()) << row.rows;
    EXPECT_EQ(sim.cursor_row(), row.expected_row) << row.rows;
    EXPECT_EQ(sim.cursor_column(), 1) << row.rows;
    EXPECT_TRUE(sim.cursor_visible()) << row.rows;
    EXPECT_TRUE(sim.region_reset()) << row.rows;
    EXPECT_TRUE(sim.default_rendition()) << row.rows;
    EXPECT_FALSE(sim.line_drawing_active()) << row.rows;
    // Nothing scrolls: the picture stays whole, its top row included.
    EXPECT_EQ(sim.text_of_row(1).substr(0, 7), "top row") << row.rows;
  }
}

}  // namespace

namespace {

console::RowSet rows_set(std::initializer_list<int> rows) {
  console::RowSet set;
  for (const int row : rows) set.add(row);
  return set;
}

using screen_dump::rows_text;

}  // namespace

// A render works only on the rows that changed: the way it sends paints the rows that differ
// after its scroll and no other, it works out the looks of the rows whose bytes no row held
// before (a row moved by any distance keeps the looks the picture shows it with), and a
// render without changed rows does no row work at all.
TEST(presenter, a_frame_paints_only_the_rows_that_differ_after_its_scroll) {
  const TerminalSetup setup{"16 colours, bce", Kind::colour16, with_bce(caps(256, true))};
  ScreenBuffer one_row = viewer_window(40, 30);
  put(one_row, 7, 1, "a new seventh row", 0x17);
  ScreenBuffer status_only = viewer_window(40, 30);
  put(status_only, 1, 1, " Line: 99", 0x30);
  const struct {
    const char* what;
    ScreenBuffer next;
    console::RowSet changed;  // as the screen model marks them
    console::RowSet painted;
    console::RowSet looked_at;  // empty: not checked
    Cursor cursor{25, 1, false};
  } cases[] = {
      {"nothing marked", viewer_window(40, 30), console::RowSet{}, {}, {}},
      {"every row marked, none changed", viewer_window(40, 30), console::RowSet::all(), {}, {}},
      {"a line down", viewer_window(41, 30), console::RowSet::all(), rows_set({1, 25}),
       rows_set({1, 25})},
      {"a line up", viewer_window(39, 30), console::RowSet::all(), rows_set({1, 2}),
       rows_set({1, 2})},
      // The rows moved three rows up keep the looks the picture shows them with.
      {"three lines down", viewer_window(43, 30), console::RowSet::all(), rows_set({1, 23, 24, 25}),
       rows_set({1, 23, 24, 25})},
      {"one row", one_row, rows_set({7}), rows_set({7}), rows_set({7})},
      {"the status row", status_only, rows_set({1}), rows_set({1}), rows_set({1})},
      {"only the cursor shown", viewer_window(40, 30), console::RowSet{}, {}, {}, {3, 7, true}},
      {"the cursor shown, every row marked",
       viewer_window(40, 30),
       console::RowSet::all(),
       {},
       {},
       {3, 7, true}},
  };
  for (const auto& row : cases) {
    Presenter presenter(setup.capabilities);
    SimTerminal sim(25, 80, true, false, true);
    const Cursor hidden{25, 1, false};
    present(presenter, sim, viewer_window(40, 30), hidden, setup, "first");
    std::string out;
    presenter.render(row.next, row.changed, row.cursor, out);
    sim.feed(out);
    EXPECT_TRUE(sim.errors.empty()) << row.what;
    EXPECT_EQ(compare(sim, row.next, setup), "") << row.what;
    EXPECT_EQ(sim.cursor_visible(), row.cursor.visible) << row.what;
    const Presenter::Work work = presenter.last_work();
    EXPECT_EQ(rows_text(work.painted), rows_text(row.painted)) << row.what;
    if (row.cursor.visible) {
      EXPECT_EQ(out, "\x1b[3;7H\x1b[?25h") << row.what;  // the cursor's place and nothing else
      EXPECT_EQ(rows_text(work.looked_at), "") << row.what;
    } else if (row.painted.empty()) {
      EXPECT_EQ(out, "") << row.what;
      EXPECT_EQ(rows_text(work.looked_at), "") << row.what;
    } else if (!row.looked_at.empty()) {
      EXPECT_EQ(rows_text(work.looked_at), rows_text(row.looked_at)) << row.what;
    }
  }
}

// The marks never miss a change: after any writes through the screen model, a frame made
// with the rows it marked is byte for byte the frame made with every row taken as changed.
TEST(presenter, damaged_rows_give_the_frame_of_every_row) {
  const TerminalSetup chosen[] = {
      {"16 colours, bce", Kind::colour16, with_bce(caps(256, true))},
      {"monochrome, shift-out line drawing", Kind::monochrome, vt100_shift_out()},
      {"8 colours, no ECH", Kind::colour8, without_ech(caps(8, true))},
  };
  for (const TerminalSetup& setup : chosen) {
    console::start_program();
    std::mt19937 random(2718);
    Presenter marked(setup.capabilities);
    Presenter whole(setup.capabilities);
    SimTerminal sim(25, 80, setup.capabilities.utf8, false,
                    setup.capabilities.background_colour_erase);
    auto random_text = [&](std::size_t length) {
      std::string text(length, ' ');
      for (char& c : text) c = static_cast<char>(random() % 3 == 0 ? ' ' : random() % 256);
      return text;
    };
    int top = 50;
    for (int step = 0; step < 300; ++step) {
      const auto attribute = static_cast<std::int16_t>(random() % 256);
      const auto row = static_cast<std::int16_t>(1 + random() % 25);
      const auto column = static_cast<std::int16_t>(1 + random() % 80);
      switch (random() % 9) {
        case 0:
          console::put_text_at(random_text(random() % 200), row, column, attribute);
          break;
        case 1:
          console::locate(row, column);
          console::set_color(static_cast<std::int16_t>(random() % 32),
                             static_cast<std::int16_t>(random() % 8));
          console::print_text(random_text(random() % 120), random() % 2 == 0);
          break;
        case 2:
          console::echo_text(random_text(random() % 40));
          break;
        case 3:
          console::screen_poke(static_cast<std::int16_t>(random() % 4000),
                               static_cast<std::int16_t>(random() % 256));
          break;
        case 4:
          console::clear_screen();
          break;
        case 5:
          console::locate(row, column, static_cast<std::int16_t>(random() % 2));
          break;
        default: {  // a window of text moved, written whole as the viewer writes it
          top = std::clamp(top + static_cast<int>(random() % 7) - 3, 1, 200);
          for (int r = 1; r <= 25; ++r) {
            std::string line = "line " + std::to_string(top + r) +
                               std::string(static_cast<std::size_t>(top % 9), 'x');
            line.resize(80, ' ');
            console::put_text_at(line, static_cast<std::int16_t>(r), 1, r == 1 ? 0x30 : 0x17);
          }
        }
      }
      std::string by_marks, by_all;
      marked.render(console::screen_buffer(), console::take_damaged_rows(), console::cursor(),
                    by_marks);
      whole.render(console::screen_buffer(), console::cursor(), by_all);
      ASSERT_EQ(by_marks, by_all) << setup.name << ", step " << step;
      sim.feed(by_marks);
      ASSERT_EQ(compare(sim, console::screen_buffer(), setup), "") << setup.name << ", " << step;
    }
  }
}
