/*
 * Runs the text viewer against a screen model with scripted keys and compares what it leaves
 * behind: screen cells and attributes, stored lines, standard output and error, and the exit
 * status. The label, key and loading rules are first tested by direct calls, then whole runs go
 * through run_viewer. The viewer keeps its lines, line count, top line and label parts in globals,
 * so a case that loads or shows something begins with fresh_start. In a run the order is fixed:
 * start afresh, write the file, set the command line, queue the keys, call the viewer, and only
 * then look at the globals and the screen.
 */
#include "read/viewer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console/input/keyboard.h"
#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"
#include "support/temp_directory.h"
#include "tests/unit/screen_dump.h"
#include "tests/viewer_texts.h"

namespace {

// The screen model without a terminal; standard output stays standard output.
console::ModelDisplay screen_only(false);
// The screen model without a terminal, showing standard output as the terminal would.
console::ModelDisplay screen_with_stdout(true);

using viewer_texts::numbered_line;
using viewer_texts::numbered_lines;
using viewer_texts::short_line;
using viewer_texts::short_lines;

using console::KeyPress;

// The keys in the form a test queues them. The constants ending in _code further down are the same
// keys as the integers that next_top_line takes; the two forms do not mix.
const KeyPress up = KeyPress::extended(console::scan_up);
const KeyPress down = KeyPress::extended(console::scan_down);
const KeyPress page_up = KeyPress::extended(console::scan_page_up);
const KeyPress page_down = KeyPress::extended(console::scan_page_down);
const KeyPress home = KeyPress::extended(console::scan_home);
const KeyPress end = KeyPress::extended(console::scan_end);
// Ends the view. ViewerFiles::run adds it after the keys it is given, so key lists leave it out.
const KeyPress escape = KeyPress::character(27);

// Starts a run afresh without a terminal: the banner and the usage text go to standard output.
void fresh_start() {
  // The display is chosen last, so a call of fresh_start goes back to screen_only. A test that
  // wants screen_with_stdout has to select it after fresh_start or SetUp, not before.
  console::start_program();
  console::use_display(screen_only);
}

// The characters of a screen row as bytes, all 80 of them.
std::string row_text(int row) {
  std::string text;
  // Screen rows and columns count from 1, the string from 0: column 5 is index 4 of the result.
  // Tests that cut pieces out of a row depend on this.
  for (int column = 1; column <= console::screen_columns; ++column) {
    text += static_cast<char>(console::screen_buffer().character(row, column));
  }
  return text;
}

// True when every cell of the row has the attribute.
bool row_in(int row, int attribute) {
  for (int column = 1; column <= console::screen_columns; ++column) {
    if (console::screen_buffer().attribute(row, column) != attribute) return false;
  }
  return true;
}

// text padded with blanks or cut to 80 characters, as a window row shows it.
std::string shown(std::string text) {
  // resize does both jobs: it adds blanks to a shorter text and drops what goes past 80. An empty
  // text becomes 80 blanks, which is how tests expect a row below the last line.
  text.resize(80, ' ');
  return text;
}

// The result owns its characters, so it can still be compared after the descriptor is released or
// the run is started afresh.
std::string as_string(const console::StringDescriptor& d) {
  return std::string(console::text_of(d));
}

// A temporary directory that is the working directory while the test runs; the viewer's
// file names are relative to it.
class ViewerFiles : public testing::Test, protected support::TempDirectory {
 protected:
  void SetUp() override {
    // Saved before the change of directory, since TearDown needs it to go back.
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(directory());
    fresh_start();
  }
  // Goes back before the TempDirectory base is destroyed, so the process does not stay in a
  // directory that belongs to a finished test.
  void TearDown() override { std::filesystem::current_path(previous_); }

  // Runs the viewer on the arguments with the keys, then Esc; the banner goes to a captured
  // standard output, which is given back.
  std::string run(const std::vector<const char*>& arguments, const std::vector<KeyPress>& keys) {
    // The first entry stands for the program name and is not an argument. The vector holds
    // pointers only; it stays alive until run_viewer has returned.
    std::vector<const char*> argv = {"read"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    console::set_command_line(static_cast<int>(argv.size()), argv.data());
    // The keys must be queued before the call, because run_viewer returns only when the view has
    // ended and nobody types meanwhile.
    for (const KeyPress& key : keys) console::queue_key(key);
    console::queue_key(escape);
    // Only standard output is captured here. A test that also wants standard error captures it
    // around the call of run.
    testing::internal::CaptureStdout();
    viewer::run_viewer();
    return testing::internal::GetCapturedStdout();
  }

  std::filesystem::path previous_;
};

// --- the file-name label and the switch --------------------------------------------------

struct LabelCase {
  const char* typed;      // the argument as typed
  const char* label;      // the label of the status line
  const char* file_name;  // the name to open, as typed: without the switch and what sets it apart
  // True when the closing banner will be written, so the opposite of viewer::no_banner.
  bool banner;
};

// The label is a drive, a backslash, at most 8 characters of name and at most 4 of extension, in
// capitals. It is cut from the argument with the switch still on it, unlike the file name. For
// "a:\x.c /n" the extension starts at the last dot as ".c /n" and is cut to ".C /". For
// "NOTES.OLD.TXT" the part before the last dot has 9 characters, of which the last 8 stay:
// "OTES.OLD". "C:README.TXT" has no separator, so its drive appears twice.
const LabelCase label_cases[] = {
    {"C:\\DOCS\\README.TXT", "C:\\README.TXT", "C:\\DOCS\\README.TXT", true},
    {"README", "\\README", "README", true},
    // The blank and slash of the switch fall inside the 4-character extension.
    {"a:\\x.c /n", "A:\\X.C /", "a:\\x.c", false},
    {"README.TXT /N", "\\README.TXT", "README.TXT", false},
    // The last 8 characters of "README /N".
    {"README /N", "\\EADME /N", "README", false},
    {"C:\\LONGFILENAME.TXT", "C:\\FILENAME.TXT", "C:\\LONGFILENAME.TXT", true},
    {"FILE.TEXT", "\\FILE.TEX", "FILE.TEXT", true},
    {"C:\\DOCS\\", "C:\\DOCS", "C:\\DOCS\\", true},
    {"C:README.TXT", "C:\\C:README.TXT", "C:README.TXT", true},
    // The last dot is in the directory name.
    {"C:\\V1.0\\README", "C:\\V1.0\\R", "C:\\V1.0\\README", true},
    // The extension runs from the last dot, also with more than one.
    {"NOTES.OLD.TXT", "\\OTES.OLD.TXT", "NOTES.OLD.TXT", true},
    {"V1.0\\README.TXT", "\\README.TXT", "V1.0\\README.TXT", true},
    {"readme.txt /n", "\\README.TXT", "readme.txt", false},
    {"/N", "\\/N", "", false},
    {".PROFILE", "\\.PRO", ".PROFILE", true},
    {"\\", "\\", "\\", true},
    // A Linux path: its slashes separate directories as backslashes do.
    {"/home/user/docs/WELCOME.TXT", "\\WELCOME.TXT", "/home/user/docs/WELCOME.TXT", true},
    {"/dev/zero", "\\ZERO", "/dev/zero", true},
    {"/proc/self/maps /n", "\\MAPS /N", "/proc/self/maps", false},
    {"docs/notes.old.txt", "\\OTES.OLD.TXT", "docs/notes.old.txt", true},
    {"v1.0/readme", "\\V1.0\\R", "v1.0/readme", true},
    {"docs/", "\\DOCS", "docs/", true},
    {"/", "\\", "/", true},
    {"./a long name.txt", "\\ONG NAME.TXT", "./a long name.txt", true},
    // The switch is a word of its own: not inside or at the end of a name, where its slash
    // separates directories.
    {"DOCS/N", "\\N", "DOCS/N", true},
    {"NOTES /NEW", "\\NEW", "NOTES /NEW", true},
    {"A/N/B", "\\B", "A/N/B", true},
    {"NOTES\t/n", "\\NOTES\t/N", "NOTES", false},
    {"X.TXT /N MORE", "\\X.TXT", "X.TXT", false},
    {"A/N B /N", "\\N B /N", "A/N B", false},
    {"dir/x /N", "\\X /N", "dir/x", false},
    // Blanks and tabs at the end may be part of the name; only the one before the switch,
    // which sets it apart, goes.
    {"notes.txt ", "\\NOTES.TXT", "notes.txt ", true},
    {"tb.txt\t", "\\TB.TXT", "tb.txt\t", true},
    {"README.TXT \t/N", "\\README.TXT", "README.TXT ", false},
    {"tb.txt\t /n", "\\TB.TXT", "tb.txt\t", false},
};

TEST(viewer, label_file_name_and_banner_follow_the_argument) {
  for (const LabelCase& row : label_cases) {
    // Names the argument in a failure message, as the checks below are the same for all rows of
    // the table.
    SCOPED_TRACE(row.typed);
    fresh_start();
    console::StringDescriptor typed;
    // take_argument changes the string it is given, so the typed text is first assigned to a
    // descriptor of its own.
    console::assign_string(console::make_string(row.typed), typed);
    viewer::take_argument(typed);
    EXPECT_EQ(as_string(viewer::file_label), row.label);
    EXPECT_EQ(as_string(viewer::drive_part) + as_string(viewer::name_part) +
                  as_string(viewer::extension_part),
              row.label);
    // The argument itself has become the name to open: "README /N" is now "README", while the
    // label still shows the end of the switch.
    EXPECT_EQ(as_string(typed), row.file_name);
    EXPECT_EQ(viewer::no_banner, !row.banner);
    console::release_string(typed);
  }
}

// The backslash belongs to the name piece, and the directory DOCS is left out. The three pieces
// therefore join to the label with nothing put between them.
TEST(viewer, label_pieces_of_a_full_path) {
  fresh_start();
  console::StringDescriptor argument;
  console::assign_string(console::make_string("C:\\DOCS\\README.TXT"), argument);
  viewer::split_file_name(argument);
  EXPECT_EQ(as_string(viewer::drive_part), "C:");
  EXPECT_EQ(as_string(viewer::name_part), "\\README");
  EXPECT_EQ(as_string(viewer::extension_part), ".TXT");
}

// --- the key rules -------------------------------------------------------------------------

struct KeyCase {
  // One key press: top is the line in the first window row before it, count the number of lines
  // loaded, expected the top line after it.
  std::int16_t top;
  std::int16_t count;
  std::int32_t key;
  std::int16_t expected;
};

// The key codes of the extended keys the rules name.
constexpr std::int32_t up_code = viewer::extended_key_code(console::scan_up);
constexpr std::int32_t down_code = viewer::extended_key_code(console::scan_down);
constexpr std::int32_t page_up_code = viewer::extended_key_code(console::scan_page_up);
constexpr std::int32_t page_down_code = viewer::extended_key_code(console::scan_page_down);
constexpr std::int32_t home_code = viewer::extended_key_code(console::scan_home);
constexpr std::int32_t end_code = viewer::extended_key_code(console::scan_end);

// Up and Down move by 1, PgUp and PgDn by 24, and the result stays within 1 and the line count.
// With 100 lines the limit for PgDn is 100 - 24 = 76: from 75 it goes to 99, from 76 it does
// nothing. PgUp from 30 gives 6, from 10 it stops at 1. End goes to count - 24, but only if that
// is further down than the present top line. With no_more_room the count is taken as 2000, so End
// gives 1976.
const KeyCase key_cases[] = {
    {1, 100, up_code, 1},
    {5, 100, up_code, 4},
    {1, 100, down_code, 2},
    {99, 100, down_code, 100},
    {100, 100, down_code, 100},  // the last line alone on row 2
    {23, 24, down_code, 24},     // few lines: Down still scrolls
    {24, 24, down_code, 24},
    {1, 1, down_code, 1},
    {10, 100, page_up_code, 1},
    {30, 100, page_up_code, 6},
    {25, 100, page_up_code, 1},
    {1, 100, page_up_code, 1},
    {1, 100, page_down_code, 25},
    {70, 100, page_down_code, 94},  // the last PgDn that applies
    {75, 100, page_down_code, 99},
    {76, 100, page_down_code, 76},  // only while top_line < line_count - 24
    {94, 100, page_down_code, 94},
    {1, 24, page_down_code, 1},
    {1, 25, page_down_code, 1},
    {1, 26, page_down_code, 25},
    {50, 100, home_code, 1},
    {1, 100, home_code, 1},
    {1, 100, end_code, 76},  // the last line just below the window
    {76, 100, end_code, 76},
    {90, 100, end_code, 90},  // End never moves back
    {1, 25, end_code, 1},     // 25 - 24 = 1 is not above top_line
    {1, 26, end_code, 2},
    {1, 24, end_code, 1},
    {1, 10, end_code, 1},
    {1, 2000, end_code, 1976},
    {1999, 2000, down_code, 2000},
    {2000, 2000, down_code, 2000},
    // Lines left unread: the rules work as for 2000 lines.
    {1, viewer::no_more_room, down_code, 2},
    {1, viewer::no_more_room, page_down_code, 25},
    {1, viewer::no_more_room, end_code, 1976},
    {2000, viewer::no_more_room, down_code, 2000},
    {1976, viewer::no_more_room, page_down_code, 1976},
    {50, viewer::no_more_room, home_code, 1},
    // Other keys change nothing.
    {7, 100, 'a', 7},
    {7, 100, 13, 7},
    {7, 100, viewer::extended_key_code(console::scan_left), 7},
    {7, 100, viewer::extended_key_code(console::scan_f1), 7},
    {7, 100, viewer::key_escape, 7},
};

TEST(viewer, key_rules_move_the_window) {
  for (const KeyCase& row : key_cases) {
    // The three inputs identify the failing row, because many rows differ in one number only.
    SCOPED_TRACE("top " + std::to_string(row.top) + ", count " + std::to_string(row.count) +
                 ", key " + std::to_string(row.key));
    EXPECT_EQ(viewer::next_top_line(row.top, row.count, row.key), row.expected);
  }
}

TEST(viewer, key_code_is_first_byte_plus_256_times_second) {
  fresh_start();
  // The keys are read back in the order they were queued, so the expectations below follow the
  // same order.
  console::queue_key(page_down);
  console::queue_key(KeyPress::character('a'));
  console::queue_key(escape);
  console::queue_key(KeyPress::extended(console::scan_f12));
  // An extended key has a first byte of 0: PgDn is 0 + 256 * 81 = 0x5100. A character has no
  // second byte, so its code is the character itself.
  EXPECT_EQ(viewer::read_key_code(), 0x5100);
  EXPECT_EQ(viewer::read_key_code(), 'a');
  EXPECT_EQ(viewer::read_key_code(), 27);
  // 134 * 256 is 34304, more than a signed 16-bit integer holds. Key codes therefore need 32 bits,
  // while line numbers fit in 16.
  EXPECT_EQ(viewer::read_key_code(), 134 * 256);
}

// --- loading -------------------------------------------------------------------------------

struct LoadCase {
  const char* what;
  std::string content;
  // The expected viewer::line_count. It can be smaller than the number of slots listed below: a
  // row with an extra "" also checks that the slot after the last line is empty.
  std::int16_t line_count;
  std::vector<std::string> lines;  // the first slots
};

TEST_F(ViewerFiles, load_lines_counts_the_lines_up_to_the_end_of_the_data) {
  // A line ends at CR, and an LF right after it belongs to the line end; an LF alone is part of
  // the text, so "AB\rC\nD\r\n" has the two lines "AB" and "C\nD". Even an empty file counts as
  // one empty line. Some literals are split after \x1a because a hexadecimal escape takes in all
  // the hexadecimal digits that follow: "\x1aEF" would be read as one character too large for a
  // byte, not as Ctrl-Z and two letters.
  const LoadCase cases[] = {
      {"empty file", "", 1, {""}},
      {"one line with its end", "AB\r\n", 1, {"AB"}},
      {"last line without a line end", "AB\r\nCD", 2, {"AB", "CD"}},
      {"lone CR and lone LF", "AB\rC\nD\r\n", 2, {"AB", "C\nD"}},
      {"Ctrl-Z ends the data",
       "AB\r\nCD\r\n\x1a"
       "EF\r\nGH\r\n",
       2,
       {"AB", "CD", ""}},
      {"Ctrl-Z inside a line",
       "AB\x1a"
       "CD\r\n",
       1,
       {"AB", ""}},
      {"Ctrl-Z at the very end", "AB\r\n\x1a", 1, {"AB"}},
      {"several Ctrl-Z at the end", "AB\r\nCD\x1a\x1a\x1a", 2, {"AB", "CD"}},
      {"Ctrl-Z alone", "\x1a", 1, {""}},
      {"Ctrl-Z first, then data",
       "\x1a"
       "AB\r\n",
       1,
       {"", ""}},
  };
  for (const LoadCase& row : cases) {
    SCOPED_TRACE(row.what);
    fresh_start();
    write_file("DATA.TXT", row.content);
    EXPECT_EQ(viewer::load_lines("DATA.TXT"), 0);
    EXPECT_EQ(viewer::line_count, row.line_count);
    // Compares the listed slots only; the count above tells whether there are more lines.
    for (std::size_t k = 0; k < row.lines.size(); ++k) {
      EXPECT_EQ(as_string(viewer::line_store[k]), row.lines[k]) << "slot " << k + 1;
    }
  }
}

TEST_F(ViewerFiles, load_lines_fills_2000_slots_and_marks_more) {
  write_file("EXACT.TXT", short_lines(2000));
  EXPECT_EQ(viewer::load_lines("EXACT.TXT"), 0);
  EXPECT_EQ(viewer::line_count, 2000);
  EXPECT_EQ(as_string(viewer::line_store[1999]), short_line(2000));

  fresh_start();
  write_file("MORE.TXT", short_lines(2001));
  EXPECT_EQ(viewer::load_lines("MORE.TXT"), 0);
  EXPECT_EQ(viewer::line_count, viewer::no_more_room);
  EXPECT_EQ(as_string(viewer::line_store[1999]), short_line(2000));

  // A Ctrl-Z right after the 2000th line ends the data: nothing more to show.
  fresh_start();
  write_file("MARKED.TXT", short_lines(2000) + "\x1a" + short_lines(5));
  EXPECT_EQ(viewer::load_lines("MARKED.TXT"), 0);
  EXPECT_EQ(viewer::line_count, 2000);
}

TEST_F(ViewerFiles, load_lines_keeps_room_for_drawing_when_the_store_fills) {
  struct {
    // The contents are 60000, 60000 and 40000 characters before line ends, more than the 32 KB
    // store holds. The store therefore fills before the 2000 slots do.
    int lines;
    std::size_t width;
  } const cases[] = {{1000, 60}, {600, 100}, {2000, 20}};
  for (const auto& row : cases) {
    SCOPED_TRACE(std::to_string(row.lines) + " lines of " + std::to_string(row.width));
    fresh_start();
    std::string content;
    std::vector<std::string> lines;
    for (int k = 1; k <= row.lines; ++k) {
      std::string line = numbered_line(k);
      line.resize(row.width, static_cast<char>('a' + k % 26));
      lines.push_back(line);
      content += line + "\r\n";
    }
    write_file("BIG.TXT", content);
    ASSERT_EQ(viewer::load_lines("BIG.TXT"), 0);
    const int stored = viewer::line_count;
    // The top lines tried below, such as stored / 2 and stored - 23, make sense only with enough
    // lines stored. ASSERT ends the test here otherwise.
    ASSERT_GT(stored, 100);
    ASSERT_LT(stored, row.lines);
    // Drawing needs strings from the same store, so loading has to stop while at least screen_room
    // is still free.
    EXPECT_GE(console::store_figures().free, viewer::screen_room);
    // Every stored line is whole, and nothing beyond line_count is kept.
    for (int k = 1; k <= stored; ++k) {
      ASSERT_EQ(as_string(viewer::line_store[static_cast<std::size_t>(k - 1)]),
                lines[static_cast<std::size_t>(k - 1)]);
    }
    // Slots count from 1 and the vector index from 0, so index stored is the first slot after the
    // last line.
    EXPECT_EQ(viewer::line_store[static_cast<std::size_t>(stored)].length, 0);

    // Screens drawn anywhere in the file come out whole, with nothing cut short.
    console::StringDescriptor argument;
    // run_viewer is not called here, so the label, the two attributes and the top line that
    // draw_screen uses are set by hand.
    console::assign_string(console::make_string("BIG.TXT"), argument);
    viewer::split_file_name(argument);
    viewer::text_attribute = 0x17;
    viewer::status_attribute = 0x30;
    // The first window, one in the middle, the last full one and the last line alone. From stored
    // - 23 the 24 rows end exactly at line stored.
    for (const int top_value : {1, stored / 2, stored - 23, stored}) {
      const auto top = static_cast<std::int16_t>(top_value);
      SCOPED_TRACE("top line " + std::to_string(top));
      viewer::top_line = top;
      console::clear_screen();
      // Cleared just before drawing, so that an error found afterwards comes from draw_screen.
      console::clear_error();
      viewer::draw_screen();
      EXPECT_EQ(console::last_error(), 0);
      // " Line: " takes 7 characters and the number with its blanks 6 more. Only these 13 are
      // compared, because the file label follows them.
      EXPECT_EQ(row_text(1).substr(0, 13), shown(" Line: " + std::to_string(top)).substr(0, 13));
      // The status line ends with these 21 characters, and 80 - 21 = 59. If a string had been cut
      // short while the row was built, they would be missing or moved.
      EXPECT_EQ(row_text(1).substr(59), "  PgUp PgDn Home End ");
      for (int i = 0; i < 24; ++i) {
        // Row 1 is the status line, so row i + 2 shows line top + i. With top at the last stored
        // line, row 2 has text and rows 3 to 25 must be blank.
        const int number = top + i;
        EXPECT_EQ(row_text(i + 2),
                  shown(number <= stored ? lines[static_cast<std::size_t>(number - 1)] : ""))
            << "row " << i + 2;
      }
    }
  }
}

// The viewer loads the first window, draws it, then loads the rest: the lines, line_count and
// the store must come out as from one load, wherever the data, the store or the slots end.
TEST_F(ViewerFiles, loading_in_two_parts_around_a_drawn_screen_equals_one_load) {
  auto wide_lines = [](int count, std::size_t width) {
    std::string content;
    for (int k = 1; k <= count; ++k) {
      std::string line = numbered_line(k);
      line.resize(width, static_cast<char>('a' + k % 26));
      content += line + "\r\n";
    }
    return content;
  };
  // The sizes lie on both sides of the places where loading can stop. 24 and 25 lines end at the
  // window or just after it, and 2001 lines go past the slots. 600 lines of 100 characters fill
  // the store after the window. Of 2000-character lines at most 16 fit in 32 KB, so the store is
  // full before 24 rows are.
  struct {
    const char* what;
    std::string content;
  } const cases[] = {
      {"10 lines", numbered_lines(10)},
      {"24 lines", numbered_lines(24)},
      {"25 lines", numbered_lines(25)},
      {"Ctrl-Z after line 24", numbered_lines(24) + "\x1a" + numbered_lines(3)},
      {"Ctrl-Z after line 25", numbered_lines(25) + "\x1a" + numbered_lines(3)},
      {"2001 lines", short_lines(2001)},
      {"store fills after the first window", wide_lines(600, 100)},
      {"store fills within the first window", wide_lines(40, 2000)},
  };
  // A copy of the loaded state as plain values, so that the first load can still be compared after
  // the second has replaced it.
  struct Loaded {
    std::int16_t line_count;
    std::vector<std::string> lines;
    std::uint32_t used;
    std::uint32_t free;
  };
  auto loaded = [] {
    Loaded result{viewer::line_count, {}, 0, 0};
    // Takes all slots, also those after line_count, so a leftover beyond the last line counts as a
    // difference too.
    for (const console::StringDescriptor& slot : viewer::line_store) {
      result.lines.push_back(as_string(slot));
    }
    console::compact_store();  // freed blocks left by drawing are not a difference
    result.used = console::store_figures().used;
    result.free = console::store_figures().free;
    return result;
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    fresh_start();
    write_file("DATA.TXT", row.content);
    ASSERT_EQ(viewer::load_lines("DATA.TXT"), 0);
    const Loaded whole = loaded();

    // Empties the viewer's state but not the directory: DATA.TXT is written once and read by both
    // loads.
    fresh_start();
    ASSERT_EQ(viewer::open_lines("DATA.TXT"), 0);
    // open_lines must come first, and the two calls of load_lines_through continue the same
    // reading: up to the window, then up to the last slot.
    viewer::load_lines_through(viewer::window_rows);
    viewer::top_line = 1;
    // Drawing between the two parts is the point of the comparison: it uses the store that the
    // remaining lines still have to go into.
    viewer::draw_screen();
    viewer::load_lines_through(viewer::line_slots);
    const Loaded parts = loaded();

    EXPECT_EQ(parts.line_count, whole.line_count);
    EXPECT_EQ(parts.used, whole.used);
    EXPECT_EQ(parts.free, whole.free);
    for (std::size_t k = 0; k < whole.lines.size(); ++k) {
      // ASSERT stops at the first slot that differs. One shifted line could otherwise give up to
      // 2000 failures.
      ASSERT_EQ(parts.lines[k], whole.lines[k]) << "slot " << k + 1;
    }
  }
}

TEST_F(ViewerFiles, load_lines_cuts_a_first_line_that_fills_the_store) {
  std::string line(40000, 'x');
  // Puts a digit at every seventh position: '0' at 0, '7' at 7, '4' at 14. Text taken from a wrong
  // place in the line would then not match.
  for (std::size_t i = 0; i < line.size(); i += 7) line[i] = static_cast<char>('0' + i % 10);
  write_file("HUGE.TXT", line + "\r\nsecond\r\n");
  ASSERT_EQ(viewer::load_lines("HUGE.TXT"), 0);
  // The line alone is larger than the store, so it is kept in part and counts as the one line;
  // "second" is not loaded.
  EXPECT_EQ(viewer::line_count, 1);
  EXPECT_GE(console::store_figures().free, viewer::screen_room);
  // Only the 80 characters a row can show are compared. Where exactly the line was cut is left
  // open.
  EXPECT_EQ(as_string(viewer::line_store[0]).substr(0, 80), line.substr(0, 80));
}

// A name that does not exist as typed is tried without the blanks and tabs at its end (and
// looked up regardless of letter case); open_for_input itself drops blanks only.
TEST_F(ViewerFiles, open_lines_tries_the_name_as_typed_then_without_trailing_blanks_and_tabs) {
  write_file("tb.txt\t", "with a tab\r\n");
  write_file("tb.txt", "without\r\n");
  write_file("TAB.TXT", "TAB.TXT\r\n");
  // Each file holds a different text, so the first line tells which one was opened. "tb.txt\t"
  // exists and is taken as typed. "tb.txt\t\t" does not, and loses both tabs at once: it opens
  // "tb.txt", not "tb.txt\t". In "tab.txt\tx" the tab is not at the end, so nothing is dropped and
  // the name is not found.
  const struct {
    const char* name;
    std::int16_t code;
    const char* first_line;
  } cases[] = {
      {"tb.txt\t", 0, "with a tab"},
      {"tb.txt", 0, "without"},
      {"tb.txt\t\t", 0, "without"},
      {"tab.txt \t ", 0, "TAB.TXT"},
      {"tab.txt\tx", console::error_file_not_found, ""},
      {"none.txt\t", console::error_file_not_found, ""},
      {"nowhere/tab.txt\t", console::error_path_not_found, ""},
  };
  for (const auto& row : cases) {
    // Prints the name with its tabs as escapes, as they could not be told from blanks in a
    // message.
    SCOPED_TRACE(testing::PrintToString(row.name));
    fresh_start();
    ASSERT_EQ(viewer::open_lines(row.name), row.code);
    // After a failed open there is nothing to read from, so the checks of the content apply only
    // to code 0.
    if (row.code != 0) continue;
    viewer::load_lines_through(viewer::line_slots);
    EXPECT_EQ(as_string(viewer::line_store[0]), row.first_line);
  }
}

// A file cut short by the 2000 lines or by the store is said so on standard error once the
// view ends; the view itself and the exit status stay as they are.
TEST_F(ViewerFiles, a_file_cut_short_is_said_so_at_the_end) {
  // 1000 lines of 80 characters are 80000 bytes, so the store fills long before the slots.
  std::string wide;
  for (int k = 1; k <= 1000; ++k) {
    std::string line = numbered_line(k);
    line.resize(80, '-');
    wide += line + "\r\n";
  }
  const struct {
    const char* what;
    std::string content;
    std::vector<const char*> arguments;
    std::string note;  // with the number of lines stored filled in for "#"
  } cases[] = {
      {"2001 lines",
       short_lines(2001),
       {"more.txt"},
       "read: more.txt: only 2000 lines shown; the viewer holds no more than 2000\n"},
      {"1000 lines of 80 characters",
       wide,
       {"Wide Lines.txt", "/n"},
       "read: 'Wide Lines.txt': only # lines shown; the rest does not fit in the 32 KB store\n"},
      {"one line larger than the store",
       std::string(40000, 'x') + "\r\nnext\r\n",
       {"huge.txt"},
       "read: huge.txt: only 1 line shown; the rest does not fit in the 32 KB store\n"},
      {"2000 lines exactly", short_lines(2000), {"exact.txt"}, ""},
      {"more after a Ctrl-Z", short_lines(3) + "\x1a" + short_lines(3000), {"marked.txt"}, ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    fresh_start();
    // The file gets the name exactly as the argument has it, so no search regardless of letter
    // case is involved here.
    write_file(row.arguments[0], row.content);
    testing::internal::CaptureStderr();
    run(row.arguments, {});
    const std::string note = testing::internal::GetCapturedStderr();
    std::string expected = row.note;
    // How many wide lines fit depends on the store, so the number is taken from line_count after
    // the run. It is first checked to be more than one window and fewer than the 1000 lines
    // written. Without a "#" the note is compared as it stands; an empty one means that nothing
    // may be written.
    if (const std::size_t at = expected.find('#'); at != std::string::npos) {
      ASSERT_GT(viewer::line_count, 24);
      ASSERT_LT(viewer::line_count, 1000);
      expected.replace(at, 1, std::to_string(viewer::line_count));
    }
    EXPECT_EQ(note, expected);
    EXPECT_EQ(console::exit_status(), 0);
  }
}

// --- whole runs with scripted keys ---------------------------------------------------------

TEST_F(ViewerFiles, first_screen_shows_status_line_and_24_lines_in_colour) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  const std::string banner = run({"hundred.txt"}, {});

  const std::string status = std::string(" Line: 1     File: \\HUNDRED.TXT       Quit: {Esc} ") +
                             "Move: \x18 \x19  PgUp PgDn Home End ";
  // Checks the expectation itself: a miscounted blank in the literal is found here and not taken
  // for a fault of the screen.
  ASSERT_EQ(status.size(), 80u);
  EXPECT_EQ(row_text(1), status);
  EXPECT_EQ(screen_dump::text({1, 1, 3, 80}), screen_dump::golden(R"(
 Line: 1     File: \HUNDRED.TXT       Quit: {Esc} Move: ↑ ↓  PgUp PgDn Home End
line 1 of the file
line 2 of the file
)"));
  // The dump gives two hexadecimal digits for a cell and one text line for a row: 80 times "30"
  // for the status line, then two rows of "17".
  std::string colours;
  for (const char* attribute : {"30", "17", "17"}) {
    for (int column = 1; column <= 80; ++column) colours += attribute;
    colours += '\n';
  }
  EXPECT_EQ(screen_dump::attributes({1, 1, 3, 80}), colours);
  EXPECT_TRUE(row_in(1, 0x30));
  for (int row = 2; row <= 25; ++row) {
    EXPECT_EQ(row_text(row), shown(numbered_line(row - 1))) << "row " << row;
    EXPECT_TRUE(row_in(row, 0x17)) << "row " << row;
  }
  EXPECT_EQ(console::take_pending_bells(), 0);
  EXPECT_TRUE(console::cursor().visible);
  // With screen_only the banner does not reach the screen model, so it does not move the cursor
  // from the upper left corner.
  EXPECT_EQ(console::cursor(), (console::Cursor{1, 1, true}));
  EXPECT_EQ(console::exit_status(), 0);

  // 4 blanks, a corner, 62 border characters and a corner make 68 columns. The credit has to be 62
  // characters long for the sides to line up.
  const std::string border(62, '\xCD');
  EXPECT_EQ(banner, "    \xD5" + border + "\xB8\r\n    \xB3" + viewer::banner_credit +
                        "\xB3\r\n    \xD4" + border + "\xBE\r\n");
}

std::vector<KeyPress> repeated(std::size_t times, KeyPress key) {
  return std::vector<KeyPress>(times, key);
}

// Brings the top line to 70 by 1, 25, 49 and 21 times Down. The first PgDn after that goes to 94,
// because 70 is below 100 - 24 = 76; the second finds 94 and does nothing.
std::vector<KeyPress> from_70_page_down_twice() {
  std::vector<KeyPress> keys = repeated(2, page_down);  // 49
  keys.insert(keys.end(), 21, down);                    // 70
  keys.insert(keys.end(), 2, page_down);
  return keys;
}

TEST_F(ViewerFiles, keys_page_through_a_hundred_lines) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  // The top lines follow from the key rules for 100 lines. Five PgDn give 25, 49, 73 and 97, and
  // the fifth has no effect. End and four PgUp give 76, 52, 28, 4 and then 1, since 4 - 24 is
  // below the first line.
  struct {
    const char* what;
    std::vector<KeyPress> keys;
    int top;
  } const cases[] = {
      {"no key", {}, 1},
      {"Down", {down}, 2},
      {"Down, Up", {down, up}, 1},
      {"Up at the top", {up}, 1},
      {"PgDn", {page_down}, 25},
      {"PgDn x3", {page_down, page_down, page_down}, 73},
      {"PgDn x5 stops at 97", repeated(5, page_down), 97},
      {"PgDn from 70 goes to 94, then no further", from_70_page_down_twice(), 94},
      {"PgDn then PgUp", {page_down, page_down, page_up}, 25},
      {"End", {end}, 76},
      {"End, Down", {end, down}, 77},
      {"End, Home", {end, home}, 1},
      {"End, PgUp x4", {end, page_up, page_up, page_up, page_up}, 1},
      {"other keys change nothing", {KeyPress::character('x'), KeyPress::extended(75)}, 1},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    fresh_start();
    run({"HUNDRED.TXT", "/N"}, row.keys);
    // The viewer's globals keep their last values after the view has ended, so the final position
    // can be read here.
    EXPECT_EQ(viewer::top_line, row.top);
    EXPECT_EQ(row_text(1).substr(0, 13), shown(" Line: " + std::to_string(row.top)).substr(0, 13));
    for (int i = 0; i < 24; ++i) {
      const int number = row.top + i;
      EXPECT_EQ(row_text(i + 2), shown(number <= 100 ? numbered_line(number) : ""))
          << "row " << i + 2;
    }
  }
}

TEST_F(ViewerFiles, down_scrolls_until_the_last_line_stands_alone) {
  write_file("FEW.TXT", numbered_lines(3));
  run({"FEW.TXT"}, {down, down, down, down, page_down, end});
  EXPECT_EQ(viewer::top_line, 3);
  EXPECT_EQ(row_text(2), shown(numbered_line(3)));
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(row_text(row), shown("")) << "row " << row;
}

TEST_F(ViewerFiles, end_with_25_and_26_lines) {
  write_file("L25.TXT", numbered_lines(25));
  run({"L25.TXT"}, {end});
  EXPECT_EQ(viewer::top_line, 1);
  EXPECT_EQ(row_text(25), shown(numbered_line(24)));

  fresh_start();
  write_file("L26.TXT", numbered_lines(26));
  run({"L26.TXT"}, {end});
  EXPECT_EQ(viewer::top_line, 2);
  EXPECT_EQ(row_text(2), shown(numbered_line(2)));
  EXPECT_EQ(row_text(25), shown(numbered_line(25)));
}

TEST_F(ViewerFiles, every_line_of_2000_and_of_a_longer_file_can_be_reached) {
  write_file("EXACT.TXT", short_lines(2000));
  std::vector<KeyPress> keys = {end};
  keys.insert(keys.end(), 24, down);
  run({"EXACT.TXT"}, keys);
  EXPECT_EQ(viewer::top_line, 2000);
  EXPECT_EQ(row_text(2), shown(short_line(2000)));
  for (int row = 3; row <= 25; ++row) EXPECT_EQ(row_text(row), shown("")) << "row " << row;

  fresh_start();
  write_file("MORE.TXT", short_lines(2001));
  run({"MORE.TXT"}, {end, down});
  EXPECT_EQ(viewer::line_count, viewer::no_more_room);
  // End treats the longer file as 2000 lines and gives 1976, Down makes it 1977. The last row then
  // shows 1977 + 23 = 2000, the last line that was stored.
  EXPECT_EQ(viewer::top_line, 1977);
  EXPECT_EQ(row_text(25), shown(short_line(2000)));
}

TEST_F(ViewerFiles, rows_show_each_byte_as_one_cell_and_cut_at_80) {
  std::string every_byte;
  for (int code = 0; code < 256; ++code) {
    // CR would end the line and Ctrl-Z the data, so these two cannot be part of a line. The other
    // 254 bytes stay in order, including 0 and an LF that has no CR before it.
    if (code != 13 && code != 26) every_byte += static_cast<char>(code);
  }
  // A digit at every tenth place works as a ruler: the row must end just before the '8' at index
  // 80.
  std::string long_line(100, '-');
  for (std::size_t i = 0; i < long_line.size(); i += 10)
    long_line[i] = static_cast<char>('0' + i / 10);
  write_file("BYTES.TXT", long_line + "\r\nA\tB\r\n" + every_byte + "\r\nlast, no line end");
  run({"BYTES.TXT"}, {});
  EXPECT_EQ(row_text(2), long_line.substr(0, 80));
  EXPECT_EQ(row_text(3), shown("A\tB"));
  EXPECT_EQ(row_text(4), every_byte.substr(0, 80));
  EXPECT_EQ(row_text(5), shown("last, no line end"));

  // The rest of the bytes, a row at a time.
  fresh_start();
  // The pieces start at 80, 160 and 240 but run on to the end of the 254 bytes. The first two are
  // therefore cut at 80 again, and the third has 14 bytes and is filled with blanks.
  write_file("REST.TXT", every_byte.substr(80) + "\r\n" + every_byte.substr(160) + "\r\n" +
                             every_byte.substr(240));
  run({"REST.TXT"}, {});
  EXPECT_EQ(row_text(2), every_byte.substr(80, 80));
  EXPECT_EQ(row_text(3), every_byte.substr(160, 80));
  EXPECT_EQ(row_text(4), shown(every_byte.substr(240)));
}

TEST_F(ViewerFiles, monochrome_display_gets_normal_and_reverse_and_one_beep) {
  write_file("MONO.TXT", numbered_lines(30));
  // Set after the fresh start in SetUp and before the run, because the viewer picks its attributes
  // while it runs.
  console::set_model_adapter_kind(console::AdapterKind::monochrome);
  run({"MONO.TXT", "/N"}, {});
  EXPECT_TRUE(row_in(1, 0x70));
  for (int row = 2; row <= 25; ++row) EXPECT_TRUE(row_in(row, 0x07)) << "row " << row;
  EXPECT_EQ(console::take_pending_bells(), 1);
}

TEST_F(ViewerFiles, banner_lands_over_the_last_screen_keeping_its_colours) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  // Here the model also shows standard output, so the banner becomes part of the screen that is
  // checked.
  console::use_display(screen_with_stdout);
  run({"HUNDRED.TXT"}, {page_down});
  const std::string border(62, '\xCD');
  EXPECT_EQ(row_text(1).substr(0, 68), "    \xD5" + border + "\xB8");
  // The banner covers 68 columns, and the last 12 of the status line stay. The cut falls inside
  // "PgDn", which leaves "Dn".
  EXPECT_EQ(row_text(1).substr(68), "Dn Home End ");
  EXPECT_EQ(row_text(2).substr(0, 68), "    \xB3" + std::string(viewer::banner_credit) + "\xB3");
  EXPECT_EQ(row_text(3).substr(0, 68), "    \xD4" + border + "\xBE");
  EXPECT_EQ(row_text(4), shown(numbered_line(27)));
  EXPECT_TRUE(row_in(1, 0x30));
  EXPECT_TRUE(row_in(2, 0x17));
  EXPECT_TRUE(row_in(3, 0x17));
  // The banner starts at the upper left corner and its three line ends bring the cursor to row 4.
  EXPECT_EQ(console::cursor(), (console::Cursor{4, 1, true}));
}

TEST_F(ViewerFiles, switch_leaves_the_last_screen_untouched) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  console::use_display(screen_with_stdout);
  const std::string output = run({"hundred.txt", "/n"}, {down});
  EXPECT_EQ(output, "");
  // The 38 characters are the line number and the file label with the blanks after it, the part
  // the banner would have covered.
  EXPECT_EQ(row_text(1).substr(0, 38), " Line: 2     File: \\HUNDRED.TXT       ");
  EXPECT_EQ(row_text(2), shown(numbered_line(2)));
  EXPECT_EQ(console::cursor(), (console::Cursor{1, 1, true}));
}

// --- the usage text and reported failures --------------------------------------------------

// Puts a mark on the screen model, to show that a run left the screen alone.
void mark_screen() {
  // The attribute differs from those the viewer uses in these tests, 0x17, 0x30, 0x07 and 0x70, so
  // a redrawn cell cannot pass for the mark.
  console::put_text_at("untouched", 5, 5, 0x4E);
}
bool screen_marked() {
  // Column 5 is index 4 of the row text. The attribute is looked at in the first marked cell only.
  return row_text(5).substr(4, 9) == "untouched" &&
         console::screen_buffer().attribute(5, 5) == 0x4E;
}

TEST_F(ViewerFiles, without_a_file_name_the_usage_text_is_written) {
  // No argument at all, and one of blanks and tabs only, which counts as none.
  for (const std::vector<const char*>& arguments :
       {std::vector<const char*>{}, std::vector<const char*>{" \t "}}) {
    fresh_start();
    mark_screen();
    testing::internal::CaptureStdout();
    std::vector<const char*> argv = {"read"};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    console::set_command_line(static_cast<int>(argv.size()), argv.data());
    // No key is queued, unlike in ViewerFiles::run: the usage text has to end the run without
    // waiting for one.
    viewer::run_viewer();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\r\nType: READ Filename.Ext\r\n");
    EXPECT_EQ(console::take_pending_bells(), 1);
    EXPECT_TRUE(screen_marked());
    EXPECT_EQ(console::exit_status(), 0);
  }
}

TEST_F(ViewerFiles, a_file_that_cannot_be_opened_is_reported) {
  std::filesystem::create_directory(directory() / "FOLDER");
  // The message repeats the name as typed, not as found: "folder" stays in small letters though
  // the directory is FOLDER. Names with blanks or control characters are quoted, and an escape
  // byte is written as \033, so it does not reach standard error as it is.
  struct {
    std::vector<const char*> arguments;
    const char* message;
  } const cases[] = {
      {{"Missing.Txt"}, "read: cannot open Missing.Txt: file not found\n"},
      {{"Missing.Txt  ", "/n"}, "read: cannot open Missing.Txt: file not found\n"},
      {{"nowhere/Missing.Txt"}, "read: cannot open nowhere/Missing.Txt: path not found\n"},
      {{"folder"}, "read: cannot open folder: is a directory\n"},
      {{"FOLDER"}, "read: cannot open FOLDER: is a directory\n"},
      {{"my file.txt"}, "read: cannot open 'my file.txt': file not found\n"},
      {{"x\x1b[2J\x1b[41m.txt"},
       "read: cannot open 'x'$'\\033''[2J'$'\\033''[41m.txt': file not found\n"},
      {{"/n"}, "read: no file name given before the /N switch\n"},
      // Found in none of its forms: named without the blanks and tabs at its end, as last tried.
      {{"Missing.Txt \t"}, "read: cannot open Missing.Txt: file not found\n"},
      {{"nowhere/Missing.Txt\t"}, "read: cannot open nowhere/Missing.Txt: path not found\n"},
      {{"FOLDER "}, "read: cannot open 'FOLDER ': is a directory\n"},
      // It opens, but its first read fails: the run ends as for a file that cannot be opened.
      {{"/proc/self/mem"}, "read: cannot read /proc/self/mem: input/output error\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.message);
    fresh_start();
    mark_screen();
    std::vector<const char*> argv = {"read"};
    argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
    console::set_command_line(static_cast<int>(argv.size()), argv.data());
    // None of the cases should get as far as a view. If one did, this key would end it, and the
    // checks below would fail instead of the run waiting for input.
    console::queue_key(escape);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    viewer::run_viewer();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), row.message);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(console::exit_status(), 1);
    // A failure must show before the first screen is drawn: the mark is still there, nothing went
    // to standard output and no bell was rung.
    EXPECT_TRUE(screen_marked());
    EXPECT_EQ(console::take_pending_bells(), 0);
  }
}

// An argument the store cannot hold while the label and the name are cut from it is refused,
// never cut to another name nor taken for no argument at all.
TEST_F(ViewerFiles, a_name_too_long_for_the_store_is_refused) {
  // Measured against the 32 KB of the store, 32768 bytes: 40000 characters do not fit even once,
  // 17000 fit once but not twice, and 12000 fit twice but not three times. The refusal must be the
  // same wherever the room runs out.
  for (const std::size_t length : {std::size_t{12000}, std::size_t{17000}, std::size_t{40000}}) {
    SCOPED_TRACE(length);
    fresh_start();
    mark_screen();
    // argv holds a pointer into this string, so it has to outlive the call of run_viewer.
    const std::string name(length, 'n');
    std::vector<const char*> argv = {"read", name.c_str()};
    console::set_command_line(static_cast<int>(argv.size()), argv.data());
    console::queue_key(escape);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    viewer::run_viewer();
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "read: cannot open the file: its name is too long\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(console::exit_status(), 1);
    EXPECT_TRUE(screen_marked());
  }
}

// Runs the viewer on the arguments with Esc typed, then ends the process (death tests).
[[noreturn]] void run_and_end(std::vector<const char*> arguments) {
  // The vector is a copy, so adding the program name in front does not change the caller's list.
  arguments.insert(arguments.begin(), "read");
  console::set_command_line(static_cast<int>(arguments.size()), arguments.data());
  console::queue_key(escape);
  viewer::run_viewer();
  // Ends the process with the run's exit status, which is what EXPECT_EXIT compares. It must not
  // return, as the function is declared noreturn.
  console::end_program();
}

// Runs as an ordinary user when the test is root, who may read every file.
[[noreturn]] void run_as_nobody(const char* file_name) {
  // The group is changed first, because after giving up root the process may no longer change it.
  // If either call fails, abort ends the process by a signal, which cannot be mistaken for the
  // expected exit code 1.
  if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) std::abort();
  run_and_end({file_name});
}

// A null device means that standard output is closed altogether; a null switch_text means a run
// without the switch. It changes descriptor 1 of the whole process, so it is called only within
// EXPECT_EXIT, which runs it in a child process.
[[noreturn]] void run_with_stdout_on(const char* device, const char* file_name,
                                     const char* switch_text) {
  if (device == nullptr) {
    close(STDOUT_FILENO);
  } else {
    const int target = open(device, O_WRONLY);
    // Puts the device in place of standard output under the same descriptor number, so the viewer
    // writes to it without knowing.
    if (target < 0 || dup2(target, STDOUT_FILENO) < 0) std::abort();
  }
  std::vector<const char*> arguments = {file_name};
  if (switch_text != nullptr) arguments.push_back(switch_text);
  run_and_end(arguments);
}

TEST_F(ViewerFiles, an_unreadable_file_is_reported) {
  write_file("SECRET.TXT", "hidden\r\n");
  ASSERT_EQ(chmod((directory() / "SECRET.TXT").c_str(), 0), 0);
  // The other user must be able to enter the directory and find the name in it. Otherwise the
  // directory and not the mode of the file would decide the result.
  ASSERT_EQ(chmod(directory().c_str(), 0755), 0);
  EXPECT_EXIT(run_as_nobody("secret.txt"), testing::ExitedWithCode(1),
              "read: cannot open secret.txt: access denied");
}

TEST_F(ViewerFiles, a_banner_that_cannot_be_written_is_reported) {
  write_file("SHORT.TXT", "one line\r\n");
  // Linux lets /dev/full be opened but fails writes to it as if the disk were full. The reason at
  // the end of the message differs between a full device and a closed descriptor, so the pattern
  // accepts any text there.
  EXPECT_EXIT(run_with_stdout_on("/dev/full", "SHORT.TXT", nullptr), testing::ExitedWithCode(1),
              "read: cannot write the closing banner: .+");
  EXPECT_EXIT(run_with_stdout_on(nullptr, "SHORT.TXT", nullptr), testing::ExitedWithCode(1),
              "read: cannot write the closing banner: .+");
  // With the switch nothing is written, so nothing can fail.
  EXPECT_EXIT(run_with_stdout_on(nullptr, "SHORT.TXT", "/N"), testing::ExitedWithCode(0), "");
}

}  // namespace
