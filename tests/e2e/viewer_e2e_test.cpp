// The viewer on a real terminal: a pseudo-terminal read back through a terminal emulator.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "console/screen/cp437.h"
#include "support/harness.h"
#include "support/reference/viewer_rules.h"
#include "support/temp_directory.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/viewer_view.h"
#include "tests/viewer_texts.h"

namespace {

using viewer_texts::numbered_line;
using viewer_texts::numbered_lines;
using viewer_texts::short_line;
using viewer_texts::short_lines;

// text padded with blanks to 80 columns.
std::string shown(std::string text) {
  // resize also cuts a longer text at 80, so the result is one full screen row whatever the length
  // of the input.
  text.resize(80, ' ');
  return text;
}

// The first 19 columns of the status line for a top line: " Line:", the number, "File: ".
std::string status_start(int top) {
  std::string number = " Line: " + std::to_string(top);
  number.resize(13, ' ');
  return number + "File: ";
}

// The same two values as e2e::status_attribute and e2e::text_attribute; if the viewer's colours
// change, both places have to follow.
const std::map<char, std::uint8_t> colour_legend = {{'s', 0x30}, {'t', 0x17}};

// The expected attribute rows: the status line, then the window.
std::vector<std::string> frame_attributes(char status, char text) {
  // One status row and 24 text rows make the 25 rows of the picture.
  std::vector<std::string> rows = {std::string(80, status)};
  rows.insert(rows.end(), 24, std::string(80, text));
  return rows;
}

// How the screen differs from HUNDRED.TXT's first window, cell for cell ("" when it shows it).
std::string differences_from_first_hundred_window(const support::EmulatorScreen& screen) {
  // The label is upper case with a leading backslash, however the name was typed on the command
  // line.
  return e2e::view_difference(screen, reference::viewer_lines(numbered_lines(100)), 1,
                              "\\HUNDRED.TXT");
}

// GoogleTest builds a new fixture object for each test, so tests share no files. Files written
// into the temporary directory can be opened by bare name, because options makes that directory
// the program's working directory.
class ViewerOnTerminal : public testing::Test, protected support::TempDirectory {
 protected:
  ViewerOnTerminal() : TempDirectory("viewer_e2e") {}

  // The result is a plain value: a test that needs another height or a captured stream changes it
  // before building the Session from it.
  support::LaunchOptions options(std::vector<std::string> arguments,
                                 const std::string& term = "xterm-256color") {
    support::LaunchOptions launch;
    launch.argv = {READ_PROGRAM};
    launch.argv.insert(launch.argv.end(), arguments.begin(), arguments.end());
    launch.working_directory = directory().string();
    launch.term = term;
    return launch;
  }

  // Waits until the status line shows the top line.
  static void expect_top(support::Session& session, int top) {
    // Only the status line is waited for, and the rows below may still be on their way, so tests
    // call settle before reading them. Where a key leaves the top line unchanged, the old status
    // line satisfies this wait at once. A failed ASSERT returns from this helper only; the calling
    // test runs on.
    auto shown_top = session.wait_for_text(1, 1, status_start(top));
    ASSERT_TRUE(shown_top) << shown_top.message;
  }

  static void leave(support::Session& session, int status = 0) {
    e2e::expect_exit_on_escape(session, status);
  }
};

TEST_F(ViewerOnTerminal, first_frame_of_a_hundred_lines_cell_for_cell) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  // The name is typed in lower case although the file is HUNDRED.TXT, so the program has to find
  // it whatever the case.
  support::Session session(options({"hundred.txt"}));
  expect_top(session, 1);
  ASSERT_TRUE(session.settle());

  EXPECT_EQ(differences_from_first_hundred_window(session.screen()), "");
  EXPECT_FALSE(session.screen().cursor().visible);
  EXPECT_EQ(session.screen().events().bells, 0);
  leave(session);
}

TEST_F(ViewerOnTerminal, every_key_pages_through_a_hundred_lines) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  support::Session session(options({"HUNDRED.TXT", "/N"}));
  expect_top(session, 1);
  struct Step {
    std::string_view key;
    // The top line expected after the key; it depends on the steps before it, so a step can't be
    // moved or removed alone.
    int top;
  } const steps[] = {
      {support::key::down, 2},       {support::key::down, 3},       {support::key::up, 2},
      {support::key::page_down, 26}, {support::key::page_down, 50}, {support::key::page_up, 26},
      {support::key::page_up, 2},    {support::key::page_up, 1},    {support::key::up, 1},
      {support::key::end, 76},       {support::key::down, 77},      {support::key::end, 77},
      {support::key::home, 1},       {support::key::end_tilde, 76}, {support::key::home_tilde, 1},
      {support::key::page_down, 25}, {support::key::page_down, 49}, {support::key::page_down, 73},
      {support::key::page_down, 97}, {support::key::page_down, 97}, {support::key::down, 98},
      {support::key::down, 99},      {support::key::down, 100},     {support::key::down, 100},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE("to top line " + std::to_string(step.top));
    session.type(step.key);
    expect_top(session, step.top);
    // Needed above all for steps that keep the top line, such as the second PgDn at 97: expect_top
    // is met before the key has been handled.
    ASSERT_TRUE(session.settle());
    for (int row = 2; row <= 25; ++row) {
      const int number = step.top + row - 2;
      ASSERT_EQ(session.screen().row_text(row), shown(number <= 100 ? numbered_line(number) : ""))
          << "row " << row;
    }
  }
  leave(session);
  EXPECT_EQ(session.captured_stdout(), "");
}

// rxvt sends its own forms for the arrows, Home and End held with Shift; they move as the
// plain keys do.
TEST_F(ViewerOnTerminal, rxvt_shift_forms_move_as_the_plain_keys) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  support::Session session(options({"HUNDRED.TXT", "/N"}, "rxvt-unicode-256color"));
  expect_top(session, 1);
  // Neighbouring steps have different top lines, starting from 1, so expect_top can't be met by
  // the status line of the step before and no settle is needed. PgDn comes first to give Shift+Up
  // room to move.
  const struct {
    const char* name;
    std::string_view key;
    int top;
  } steps[] = {
      {"PgDn", support::key::page_down, 25}, {"Shift+Up", "\x1b[a", 24},
      {"Shift+Down", "\x1b[b", 25},          {"Shift+End", "\x1b[8$", 76},
      {"Shift+Home", "\x1b[7$", 1},          {"Shift+PgDn", "\x1b[6$", 25},
      {"Shift+PgUp", "\x1b[5$", 1},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    session.type(step.key);
    expect_top(session, step.top);
  }
  leave(session);
}

// A FIFO can keep a read waiting for its writer. It is read whole before the terminal is
// taken, so while the writer holds back the terminal is untouched and Ctrl-C still ends the
// wait; once the writer is done, every line can be reached.
TEST_F(ViewerOnTerminal, slow_fifo_is_read_whole_before_the_terminal_is_taken) {
  const std::filesystem::path fifo = directory() / "SLOW.TXT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  // Both rounds use the same FIFO. The writer is joined in each, so its end is closed before the
  // next round opens the FIFO again.
  for (const bool interrupt : {true, false}) {
    SCOPED_TRACE(interrupt ? "Ctrl-C while the writer holds back" : "the writer finishes");
    // A promise can be set only once, so each round needs its own.
    std::promise<void> go_on;
    // The thread uses fifo and interrupt by reference and must be joined before the round ends.
    // The future is moved into the lambda and belongs to the thread.
    std::thread writer([&, release = go_on.get_future()] {
      // Opening a FIFO for writing blocks until a reader opens it, so the thread can start before
      // the program does.
      const int fd = ::open(fifo.c_str(), O_WRONLY);
      if (fd < 0) return;
      const std::string first = numbered_lines(30);
      bool written = ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
      // Until the reader has taken every byte written so far.
      for (int waited = 0; written && waited < 1000; ++waited) {
        // FIONREAD gives the number of bytes still in the FIFO. The loop gives up after 1000 waits
        // of 5 ms, about five seconds.
        int unread = 0;
        if (::ioctl(fd, FIONREAD, &unread) != 0 || unread == 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      // The FIFO stays open during this wait, so the reader gets no end of file and has to go on
      // waiting. In the Ctrl-C round nothing more is written: the reader is gone by then, and
      // writing to a FIFO without a reader raises SIGPIPE. The time limit keeps the thread from
      // waiting for good.
      if (release.wait_for(std::chrono::seconds(10)) == std::future_status::ready && !interrupt) {
        std::string rest;
        for (int k = 31; k <= 60; ++k) rest += numbered_line(k) + "\r\n";
        written =
            written && ::write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
      }
      static_cast<void>(written);
      ::close(fd);
    });
    support::Session session(options({"SLOW.TXT", "/N"}));
    // The result is kept and checked later. A failing ASSERT here would leave the test with the
    // writer thread unjoined, and destroying a joinable std::thread ends the whole test program.
    const bool quiet = static_cast<bool>(session.settle());
    // Taken before any key is typed, so that the echo of Ctrl-C can't count as output of the
    // program.
    const std::string before = session.all_output();
    if (interrupt) {
      session.type(support::key::ctrl_c);
      auto ended = session.wait_for_exit();
      // The writer is released only after the wait for the exit, so it is the signal and not an
      // end of file that ends the program. The checks follow the join for the same reason as
      // above.
      go_on.set_value();
      writer.join();
      ASSERT_TRUE(quiet);
      EXPECT_EQ(before, "") << "the terminal was taken while the file was still coming";
      ASSERT_TRUE(ended) << ended.message;
      // Death by SIGINT shows that the terminal still turned Ctrl-C into a signal instead of
      // handing it over as a key.
      EXPECT_TRUE(session.exit_status()->killed_by(SIGINT))
          << support::to_string(*session.exit_status());
      EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
      continue;
    }
    go_on.set_value();
    writer.join();
    EXPECT_EQ(before, "") << "the terminal was taken while the file was still coming";
    expect_top(session, 1);
    session.type(support::key::end);  // 60 lines: End shows lines 36 to 59
    expect_top(session, 36);
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.screen().row_text(25), shown(numbered_line(59)));
    leave(session);
  }
}

TEST_F(ViewerOnTerminal, end_with_25_and_26_lines) {
  write_file("L25.TXT", numbered_lines(25));
  write_file("L26.TXT", numbered_lines(26));
  {
    support::Session session(options({"L25.TXT", "/N"}));
    expect_top(session, 1);
    session.type(support::key::end);
    session.type("x");  // a key without a rule, to know that End has been taken
    ASSERT_TRUE(session.settle());
    expect_top(session, 1);
    EXPECT_EQ(session.screen().row_text(25), shown(numbered_line(24)));
    leave(session);
  }
  support::Session session(options({"L26.TXT", "/N"}));
  expect_top(session, 1);
  session.type(support::key::end);
  expect_top(session, 2);
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.screen().row_text(2), shown(numbered_line(2)));
  EXPECT_EQ(session.screen().row_text(25), shown(numbered_line(25)));
  leave(session);
}

TEST_F(ViewerOnTerminal, files_of_2000_and_2001_lines_reach_their_last_stored_line) {
  write_file("EXACT.TXT", short_lines(2000));
  write_file("MORE.TXT", short_lines(2001));
  {
    support::Session session(options({"EXACT.TXT", "/N"}));
    expect_top(session, 1);
    session.type(support::key::end);
    expect_top(session, 1976);
    for (int i = 0; i < 24; ++i) session.type(support::key::down);
    expect_top(session, 2000);
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.screen().row_text(2), shown(short_line(2000)));
    for (int row = 3; row <= 25; ++row) {
      EXPECT_EQ(session.screen().row_text(row), shown("")) << "row " << row;
    }
    leave(session);
  }
  support::Session session(options({"MORE.TXT", "/N"}));
  expect_top(session, 1);
  session.type(support::key::end);
  expect_top(session, 1976);
  session.type(support::key::down);
  expect_top(session, 1977);
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.screen().row_text(25), shown(short_line(2000)));
  leave(session);
}

// At the end the terminal layer gives the shell its cursor at column 1 below the picture, or,
// on a terminal of exactly 25 rows, of the picture's last row: nothing scrolls either way.
constexpr int terminal_heights[] = {25, 26};

TEST_F(ViewerOnTerminal, banner_lands_over_the_last_frame_in_its_colours) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  std::string border;
  // The border character takes several bytes in UTF-8, so it is appended as a string;
  // std::string(62, c) could only repeat a single byte.
  for (int i = 0; i < 62; ++i) border += "═";
  const std::string credit = "      READ, the text-file viewer - thank you for reading      ";
  for (const int rows : terminal_heights) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    support::LaunchOptions launch = options({"HUNDRED.TXT"});
    launch.rows = rows;
    support::Session session(launch);
    expect_top(session, 1);
    // Leaving from the second page shows that the banner goes over the frame last shown, not over
    // the first one.
    session.type(support::key::page_down);
    expect_top(session, 25);
    leave(session);

    const support::EmulatorScreen& screen = session.screen();
    // The banner is 68 columns wide: 4 blanks, a corner, 62 border characters and a corner.
    // Columns 69 to 80 keep what the status line had there, the end of its key help.
    EXPECT_EQ(screen.row_text(1), "    ╒" + border + "╕Dn Home End ");
    EXPECT_EQ(screen.row_text(2, 1, 68), "    │" + credit + "│");
    EXPECT_EQ(screen.row_text(3), "    ╘" + border + "╛" + std::string(12, ' '));
    for (int row = 4; row <= 25; ++row) {
      EXPECT_EQ(screen.row_text(row), shown(numbered_line(row + 23))) << "row " << row;
    }
    // The colours must be those of a frame without a banner: row 1 in the status colour, the
    // banner's other two rows in the text colour.
    EXPECT_EQ(support::compare_screen(screen, {}, frame_attributes('s', 't'), colour_legend,
                                      support::Rendering::colour16),
              "");
    EXPECT_EQ(screen.events().scrolled_off, 0);
    EXPECT_TRUE(screen.cursor().visible);
    // With 25 rows this is the picture's last row, with 26 the free row below it.
    EXPECT_EQ(screen.cursor().row, rows);
    EXPECT_EQ(screen.cursor().column, 1);
    EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  }
}

TEST_F(ViewerOnTerminal, switch_leaves_the_last_frame_as_it_was) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  for (const int rows : terminal_heights) {
    SCOPED_TRACE(std::to_string(rows) + " rows");
    support::LaunchOptions launch = options({"hundred.txt", "/n"});
    launch.rows = rows;
    support::Session session(launch);
    expect_top(session, 1);
    session.type(support::key::down);
    expect_top(session, 2);
    ASSERT_TRUE(session.settle());
    const std::string before = session.screen().dump_text();
    leave(session);
    EXPECT_EQ(session.screen().dump_text(), before);
    // The label starts at column 20, right after the 19 columns of status_start; its 12 characters
    // and 7 blanks make 19.
    EXPECT_EQ(session.screen().row_text(1, 20, 19), "\\HUNDRED.TXT       ");
    EXPECT_EQ(session.captured_stdout(), "");
    EXPECT_EQ(session.screen().events().scrolled_off, 0);
    EXPECT_TRUE(session.screen().cursor().visible);
    EXPECT_EQ(session.screen().cursor().row, rows);
    EXPECT_EQ(session.screen().cursor().column, 1);
    EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  }
}

// While the terminal is too small the picture, and the banner written into it, are not shown:
// once the terminal is given back the banner is written below the size notice, where it is
// seen. /N still leaves without it.
TEST_F(ViewerOnTerminal, banner_is_written_below_the_size_notice_on_a_terminal_too_small) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  std::string border;
  for (int i = 0; i < 62; ++i) border += "═";
  const std::string credit = "      READ, the text-file viewer - thank you for reading      ";
  for (const bool banner : {true, false}) {
    SCOPED_TRACE(banner ? "with the banner" : "with /N");
    support::LaunchOptions launch = options(banner ? std::vector<std::string>{"HUNDRED.TXT"}
                                                   : std::vector<std::string>{"HUNDRED.TXT", "/N"});
    // One row short of the 25 the picture needs.
    launch.rows = 24;
    support::Session session(launch);
    auto notice = session.wait_for_text_anywhere("80 x 24");
    ASSERT_TRUE(notice) << notice.message;
    ASSERT_TRUE(session.settle());
    const std::string before = session.screen().dump_text();
    leave(session);
    const support::EmulatorScreen& screen = session.screen();
    // An equal offset in the dump means that the notice neither moved nor scrolled when the banner
    // was written.
    EXPECT_EQ(screen.dump_text().find("80 x 24"), before.find("80 x 24")) << "the notice moved";
    // 0 stands for no banner; otherwise this is the row of its upper left corner.
    int top = 0;
    for (int row = 1; row <= 24 && top == 0; ++row) {
      if (screen.row_text(row, 1, 5) == "    ╒") top = row;
    }
    EXPECT_TRUE(screen.cursor().visible);
    EXPECT_EQ(screen.cursor().column, 1);
    if (!banner) {
      EXPECT_EQ(top, 0) << screen.dump_text();
      EXPECT_EQ(screen.dump_text(), before);
      continue;
    }
    // Stops here when no banner was found, as the rows read next are counted from top.
    ASSERT_GT(top, 1) << "no banner below the notice\n" << screen.dump_text();
    EXPECT_EQ(screen.row_text(top, 1, 68), "    ╒" + border + "╕");
    EXPECT_EQ(screen.row_text(top + 1, 1, 68), "    │" + credit + "│");
    EXPECT_EQ(screen.row_text(top + 2, 1, 68), "    ╘" + border + "╛");
    EXPECT_EQ(screen.cursor().row, top + 3);
  }
}

// Ctrl-L repaints the whole terminal: what another program wrote over the picture goes, also
// from the rows a later scroll would reuse. For the viewer it is a key without action.
TEST_F(ViewerOnTerminal, ctrl_l_repaints_what_another_program_wrote_over_the_picture) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  support::Session session(options({"HUNDRED.TXT", "/N"}));
  expect_top(session, 1);
  ASSERT_TRUE(session.settle());
  session.write_as_program("\x1b[5;5H\x1b[31mGARBAGE");
  auto written = session.wait_for_text(5, 5, "GARBAGE");
  ASSERT_TRUE(written) << written.message;
  session.type("\x0c");
  auto repainted = session.wait_for_text(5, 1, shown(numbered_line(4)));
  ASSERT_TRUE(repainted) << repainted.message;
  EXPECT_EQ(differences_from_first_hundred_window(session.screen()), "");
  // Down and Up move the rows both ways, which would bring back GARBAGE if a stale copy of a row
  // were reused.
  session.type(support::key::down);
  expect_top(session, 2);
  session.type(support::key::up);
  expect_top(session, 1);
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.screen().dump_text().find("GARBAGE"), std::string::npos)
      << session.screen().dump_text();
  EXPECT_EQ(session.screen().row_text(5), shown(numbered_line(4)));
  leave(session);
}

TEST_F(ViewerOnTerminal, every_byte_value_shows_as_its_glyph) {
  std::string every_byte;
  for (int code = 0; code < 256; ++code) {
    // Carriage return and byte 26 are left out, the first because it belongs to the line ending.
    // Byte 10 stays in: a line feed without a carriage return must show as a glyph and not end the
    // line.
    if (code != 13 && code != 26) every_byte += static_cast<char>(code);
  }
  std::string content;
  // 254 bytes give lines of 80, 80, 80 and 14 bytes, shown in rows 2 to 5.
  for (std::size_t start = 0; start < every_byte.size(); start += 80) {
    content += every_byte.substr(start, 80) + "\r\n";
  }
  write_file("BYTES.BIN", content);
  support::Session session(options({"BYTES.BIN", "/N"}));
  expect_top(session, 1);
  ASSERT_TRUE(session.settle());
  for (std::size_t i = 0; i < every_byte.size(); ++i) {
    const int row = 2 + static_cast<int>(i / 80);
    const int column = 1 + static_cast<int>(i % 80);
    // The code is read back from the text, since the index no longer equals it after the gaps:
    // index 13 holds byte 14. The cast keeps codes from 128 up from turning negative where char is
    // signed.
    const auto code = static_cast<std::uint8_t>(every_byte[i]);
    const support::EmulatorCell cell = session.screen().cell(row, column);
    const char32_t glyph = console::cp437_to_unicode(code);
    if (glyph == U' ' || glyph == U'\u00A0') {  // 0x00 and 0xFF: blanks
      EXPECT_TRUE(cell.blank() || cell.code == glyph) << "byte " << int{code};
    } else {
      EXPECT_EQ(cell.code, glyph) << "byte " << int{code};
    }
    EXPECT_EQ(cell.width, 1) << "byte " << int{code};
  }
  // Nothing in the file acted on the terminal: the status line is still where it was.
  EXPECT_EQ(session.screen().row_text(1, 1, 19), status_start(1));
  EXPECT_EQ(session.screen().events().scrolled_off, 0);
  leave(session);
}

TEST_F(ViewerOnTerminal, missing_file_is_reported_and_the_terminal_left_alone) {
  support::LaunchOptions launch = options({"Missing.Txt"});
  // With stderr captured, the message stays off the terminal, and all_output can be required to be
  // empty.
  launch.stderr_target.kind = support::StreamTarget::Kind::capture;
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1));
  EXPECT_EQ(session.captured_stderr(), "read: cannot open Missing.Txt: file not found\n");
  EXPECT_EQ(session.all_output(), "");
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

TEST_F(ViewerOnTerminal, monochrome_colours_on_a_terminal_without_colours) {
  write_file("MONO.TXT", numbered_lines(40));
  support::Session session(options({"MONO.TXT", "/N"}, "vt100"));
  expect_top(session, 1);
  ASSERT_TRUE(session.settle());
  // Without colours the status line is expected in reverse video and the text in normal video.
  EXPECT_EQ(support::compare_screen(session.screen(), {}, frame_attributes('r', 'n'),
                                    {{'r', 0x70}, {'n', 0x07}}, support::Rendering::monochrome),
            "");
  EXPECT_EQ(session.screen().row_text(2), shown(numbered_line(1)));
  // One bell is expected here, where the first frame on a colour terminal has none.
  EXPECT_EQ(session.screen().events().bells, 1);
  leave(session);
}

TEST_F(ViewerOnTerminal, unknown_or_dumb_terminal_still_shows_the_view_and_is_put_back) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  for (const std::string term : {"dumb", "no-such-terminal", ""}) {
    SCOPED_TRACE("TERM=" + term);
    support::Session session(options({"HUNDRED.TXT"}, term));
    // This variable hides the function shown for the rest of the loop body, so the rows are
    // compared without padding.
    auto shown = session.wait_for_text(2, 1, numbered_line(1));
    ASSERT_TRUE(shown) << shown.message;
    session.type(support::key::down);
    shown = session.wait_for_text(2, 1, numbered_line(2));
    ASSERT_TRUE(shown) << shown.message;
    // Read without a wait of its own: the changed row 2 is taken as the sign that the status line
    // has changed too.
    EXPECT_EQ(session.screen().row_text(1, 1, 8), " Line: 2");
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit_on_escape(session));
    e2e::expect_terminal_given_back(session);
  }
}

TEST_F(ViewerOnTerminal, usage_text_byte_for_byte_on_a_pipe) {
  support::LaunchOptions launch = options({});
  launch.stdout_target.kind = support::StreamTarget::Kind::capture;
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0));
  EXPECT_EQ(session.captured_stdout(), "\r\nType: READ Filename.Ext\r\n");
  // The bell is counted on the terminal although stdout is a pipe, so it has to travel apart from
  // the usage text, which contains no bell character.
  EXPECT_EQ(session.screen().events().bells, 1);
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

}  // namespace
