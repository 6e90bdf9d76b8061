// The viewer given hostile files and names, and standard output that cannot take its banner.
//
// Every picture is checked cell by cell against an independent reading of the rules: the
// lines as the line-end and Ctrl-Z rules cut the file, the label as the file-name rules make
// it, each byte shown as its code page 437 glyph (a table of this test's own). Whatever the
// file holds, nothing of it may reach the terminal as a control: no bell, no sequence the
// emulator does not know, no title, no scrolling.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/file_text.h"
#include "support/harness.h"
#include "support/reference/cp437.h"
#include "support/reference/viewer_rules.h"
#include "support/temp_directory.h"
#include "tests/e2e/expect_exit.h"
#include "tests/e2e/viewer_view.h"
#include "tests/viewer_texts.h"

namespace {

using namespace std::chrono_literals;

constexpr char ctrl_z = '\x1a';

// The top line the status line shows, or 0.
int shown_top(const support::EmulatorScreen& screen) {
  const std::string number = screen.row_text(1, 7, 7);
  return std::atoi(number.c_str());
}

// "" when the screen shows some window of lines consistently: the status line names top,
// and the rows show lines top, top + 1, ... of lines, except that from some row on they may
// all be blank (lines the store had no room for).
std::string consistent_difference(const support::EmulatorScreen& screen,
                                  const std::vector<std::string>& lines, const std::string& label) {
  const int top = shown_top(screen);
  if (top < 1) return "no top line in the status line\n";
  std::string difference =
      e2e::row_difference(screen, 1, reference::status_line(top, label), e2e::status_attribute);
  bool blank_from_here = false;
  for (int row = 2; row <= 25 && difference.empty(); ++row) {
    const auto index = static_cast<std::size_t>(top + row - 3);
    const std::string line = index < lines.size() && !blank_from_here ? lines[index] : "";
    difference = e2e::row_difference(screen, row, line, e2e::text_attribute);
    if (!difference.empty() && !line.empty() &&
        e2e::row_difference(screen, row, "", e2e::text_attribute).empty()) {
      blank_from_here = true;
      difference.clear();
    }
  }
  return difference;
}

// Nothing of the content acted as a control on the terminal.
void expect_no_controls(const support::Session& session) {
  const auto& events = session.screen().events();
  EXPECT_EQ(events.bells, 0);
  EXPECT_EQ(events.unrecognised, 0);
  EXPECT_EQ(events.scrolled_off, 0);
  EXPECT_EQ(events.title, "");
  EXPECT_FALSE(events.alternate_screen);
}

class HostileFiles : public testing::Test, protected support::TempDirectory {
 protected:
  HostileFiles() : TempDirectory("hostile_files_e2e") {}

  support::LaunchOptions viewer(const std::string& argument) const {
    support::LaunchOptions launch;
    launch.argv = {READ_PROGRAM, argument};
    launch.working_directory = directory().string();
    return launch;
  }

  // Views the file under argument: its first page exactly, then End, then Esc and status 0
  // with the terminal as before.
  void expect_viewed(const std::string& argument, const std::string& content) {
    const std::vector<std::string> lines = reference::viewer_lines(content);
    const std::string label = reference::viewer_label(argument);
    support::Session session(viewer(argument));
    auto shown = session.wait_until(
        [&](const support::EmulatorScreen& s) {
          return e2e::view_difference(s, lines, 1, label).empty();
        },
        "the first page");
    ASSERT_TRUE(shown) << e2e::view_difference(session.screen(), lines, 1, label) << shown.message;
    session.type(support::key::end);
    session.type(support::key::up);
    shown = session.wait_until(
        [&](const support::EmulatorScreen& s) {
          return consistent_difference(s, lines, label).empty();
        },
        "a consistent window after End and Up");
    ASSERT_TRUE(shown) << consistent_difference(session.screen(), lines, label) << shown.message;
    expect_no_controls(session);
    e2e::expect_exit_on_escape(session, 0, e2e::Termios::as_before);
  }

  // The file cannot be opened: status 1, one line on standard error, the terminal untouched.
  void expect_refused(const std::string& argument) {
    support::LaunchOptions launch = viewer(argument);
    launch.stderr_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(launch);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1));
    const std::string& message = session.captured_stderr();
    EXPECT_EQ(message.rfind("read: cannot open " + argument + ": ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), message.size() - 1) << message;
    EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
    EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  }
};

TEST_F(HostileFiles, small_odd_files_show_as_the_line_rules_cut_them) {
  const struct {
    const char* name;
    std::string content;
  } cases[] = {
      {"EMPTY.TXT", ""},
      {"ONE.TXT", "A"},
      {"CTRLZ.TXT", "\x1a"},
      {"CTRLZS.TXT", "\x1a\x1a\x1a"},
      {"AFTERZ.TXT",
       "before\r\n\x1a"
       "after\r\n"},
      {"CRS.TXT", std::string(30, '\r')},
      {"CRLF.TXT", "\r\n"},
      {"LFS.TXT", "one\ntwo\n\nthree\n"},
      {"NULS.TXT", std::string(100, '\0') + "\r\n" + std::string(3, '\0')},
      {"FINALCR.TXT", "last\r"},
      {"LONG.TXT", std::string(300, 'w') + "\r\nshort\r\n"},
      {"TABS.TXT", "\ta\tb\t\r\n\x7f\x1b\x07\x08\x0c\x9b[31m\r\n"},
  };
  for (const auto& [name, content] : cases) {
    SCOPED_TRACE(name);
    write_file(name, content);
    ASSERT_NO_FATAL_FAILURE(expect_viewed(name, content));
  }
}

TEST_F(HostileFiles, two_thousand_lines_and_one_more_show_only_stored_lines) {
  for (const int count : {2000, 2001}) {
    SCOPED_TRACE(count);
    const std::string content = viewer_texts::short_lines(count);
    write_file("MANY.TXT", content);
    ASSERT_NO_FATAL_FAILURE(expect_viewed("MANY.TXT", content));
  }
}

TEST_F(HostileFiles, text_larger_than_the_store_shows_its_first_lines) {
  const std::string content = viewer_texts::numbered_lines(1000, 38);  // 40 bytes a line, 40 KB
  write_file("BIG.TXT", content);
  ASSERT_NO_FATAL_FAILURE(expect_viewed("BIG.TXT", content));
}

TEST_F(HostileFiles, one_megabyte_line_without_a_line_end_shows_its_start) {
  std::string content(1 << 20, 'm');
  for (std::size_t i = 0; i < content.size(); i += 7) content[i] = static_cast<char>('0' + i % 10);
  write_file("MEGA.TXT", content);
  ASSERT_NO_FATAL_FAILURE(expect_viewed("MEGA.TXT", content));
}

TEST_F(HostileFiles, binary_noise_shows_as_glyphs_and_sends_no_control) {
  std::mt19937 random(1);
  for (const bool with_ctrl_z : {false, true}) {
    SCOPED_TRACE(with_ctrl_z ? "with Ctrl-Z" : "without Ctrl-Z");
    std::string content(6000, '\0');
    for (char& c : content) {
      c = static_cast<char>(random() & 0xFF);
      if (!with_ctrl_z && c == ctrl_z) c = '\x1b';
    }
    write_file("NOISE.BIN", content);
    ASSERT_NO_FATAL_FAILURE(expect_viewed("NOISE.BIN", content));
  }
}

TEST_F(HostileFiles, endless_and_sparse_zeros_load_in_bounded_time) {
  {
    const int fd = ::open((directory() / "SPARSE.DAT").c_str(), O_WRONLY | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  for (const std::string name : {"SPARSE.DAT", "/dev/zero"}) {
    SCOPED_TRACE(name);
    // Both are zeros as far as the store reaches; the first line is the first zeros.
    ASSERT_NO_FATAL_FAILURE(expect_viewed(name, std::string(40000, '\0')));
  }
}

TEST_F(HostileFiles, fifo_is_read_as_it_is_written) {
  ASSERT_EQ(::mkfifo((directory() / "PIPE.TXT").c_str(), 0644), 0);
  const std::string content = "first\r\nsecond\rthird\r\n" + viewer_texts::short_lines(40) + "end";
  std::thread writer([&] {
    const int fd = ::open((directory() / "PIPE.TXT").c_str(), O_WRONLY);
    if (fd < 0) return;
    for (std::size_t at = 0; at < content.size(); at += 5) {  // in small pieces
      const std::size_t n = std::min<std::size_t>(5, content.size() - at);
      if (::write(fd, content.data() + at, n) != static_cast<ssize_t>(n)) break;
      std::this_thread::sleep_for(1ms);
    }
    ::close(fd);
  });
  expect_viewed("PIPE.TXT", content);
  writer.join();
}

TEST_F(HostileFiles, directory_or_missing_file_is_refused_with_the_terminal_untouched) {
  std::filesystem::create_directory(directory() / "FOLDER");
  for (const std::string name : {"FOLDER", "MISSING.TXT", "NOWHERE/MISSING.TXT"}) {
    SCOPED_TRACE(name);
    ASSERT_NO_FATAL_FAILURE(expect_refused(name));
  }
}

// A name longer than the string store names no file: a failure, never the usage path.
TEST_F(HostileFiles, name_longer_than_the_string_store_is_refused_with_the_terminal_untouched) {
  const std::string name(40000, 'n');
  support::LaunchOptions launch = viewer(name);
  launch.stderr_target.kind = support::StreamTarget::Kind::capture;
  support::Session session(launch);
  ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1));
  const std::string& message = session.captured_stderr();
  EXPECT_EQ(message.rfind("read: ", 0), 0u) << message.substr(0, 80);
  EXPECT_EQ(message.find('\n'), message.size() - 1);
  EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
  EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
}

TEST_F(HostileFiles, unreadable_file_is_refused_with_the_terminal_untouched) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads files whatever their permissions";
  write_file("SECRET.TXT", "hidden\r\n");
  std::filesystem::permissions(directory() / "SECRET.TXT", std::filesystem::perms::none);
  expect_refused("SECRET.TXT");
}

TEST_F(HostileFiles, names_with_blanks_newlines_and_escapes_show_as_glyphs) {
  const std::vector<std::string> names = {"my file.txt",
                                          "a\nb.txt",
                                          "\x1b[31mred.txt",
                                          "\x1b]0;title\x07.txt",
                                          "\x9b"
                                          "2J.txt",
                                          "bell\x07\x07.txt"};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    const std::string content = "contents of " + name + "\r\nsecond line\r\n";
    write_file(name, content);
    ASSERT_NO_FATAL_FAILURE(expect_viewed(name, content));
  }
}

TEST_F(HostileFiles, path_longer_than_255_bytes_opens) {
  std::filesystem::path path;
  for (int level = 0; level < 7; ++level) {
    path /= "level_" + std::to_string(level) + "_of_a_deep_tree_of_directories_here";
  }
  std::filesystem::create_directories(directory() / path);
  path /= "deep.txt";
  ASSERT_GT(path.string().size(), 255u);
  const std::string content = viewer_texts::short_lines(30);
  write_file(path.string(), content);
  ASSERT_NO_FATAL_FAILURE(expect_viewed(path.string(), content));
}

// --- Standard output ------------------------------------------------------------------------

// The banner's frame pieces as standard output holds them, in its character set: top left,
// double rule, top right, bar, bottom left, bottom right.
using Frame = std::array<std::string, 6>;
const Frame utf8_frame = {"\u2552", "\u2550", "\u2555", "\u2502", "\u2558", "\u255B"};

// Where the banner with these pieces holds its credit text.
std::size_t credit_offset(const Frame& frame) {
  return 4 + frame[0].size() + 62 * frame[1].size() + frame[2].size() + 2 + 4 + frame[3].size();
}

// The banner with its credit text (62 characters of the viewer's choice) as question marks.
std::string banner(const Frame& frame = utf8_frame) {
  std::string rule;
  for (int i = 0; i < 62; ++i) rule += frame[1];
  return "    " + frame[0] + rule + frame[2] + "\r\n" + "    " + frame[3] + std::string(62, '?') +
         frame[3] + "\r\n" + "    " + frame[4] + rule + frame[5] + "\r\n";
}

// The text with the banner's credit masked, when it is as long as the banner.
std::string masked(std::string text, const Frame& frame = utf8_frame) {
  if (text.size() == banner(frame).size()) {
    text.replace(credit_offset(frame), 62, std::string(62, '?'));
  }
  return text;
}

class BannerOutput : public HostileFiles {
 protected:
  // Views a small file and leaves with Esc.
  std::unique_ptr<support::Session> view_and_leave(support::LaunchOptions launch) {
    write_file("SMALL.TXT", "small\r\n");
    launch.stderr_target.kind = support::StreamTarget::Kind::capture;
    auto session = std::make_unique<support::Session>(launch);
    auto shown = session->wait_for_text(2, 1, "small");
    EXPECT_TRUE(shown) << shown.message;
    session->type(support::key::esc);
    auto ended = session->wait_for_exit();
    EXPECT_TRUE(ended) << ended.message;
    EXPECT_TRUE(session->termios_unchanged()) << session->termios_difference();
    return session;
  }
};

TEST_F(BannerOutput, banner_to_a_file_or_a_pipe_is_written_whole) {
  support::LaunchOptions to_file = viewer("SMALL.TXT");
  to_file.stdout_target = {support::StreamTarget::Kind::file, (directory() / "out").string()};
  auto session = view_and_leave(to_file);
  EXPECT_TRUE(session->exit_status()->exited_with(0))
      << support::to_string(*session->exit_status());
  EXPECT_EQ(masked(support::file_text(directory() / "out")), banner());
  EXPECT_EQ(session->captured_stderr(), "");

  support::LaunchOptions to_pipe = viewer("SMALL.TXT");
  to_pipe.stdout_target.kind = support::StreamTarget::Kind::capture;
  session = view_and_leave(to_pipe);
  EXPECT_TRUE(session->exit_status()->exited_with(0))
      << support::to_string(*session->exit_status());
  EXPECT_EQ(masked(session->captured_stdout()), banner());
  EXPECT_EQ(session->captured_stderr(), "");
}

// Written to a file, the banner is text in the locale's character set: its box drawing where
// the set has it, piece by piece, else the look-alikes a terminal without UTF-8 shows.
TEST_F(BannerOutput, banner_to_a_file_is_text_in_the_locales_character_set) {
  const Frame look_alikes = {"+", "=", "+", "|", "+", "+"};
  const struct {
    const char* locale;
    Frame frame;
  } cases[] = {
      {"C.UTF-8", utf8_frame},
      {"C", look_alikes},
      {"en_US.ISO-8859-1", look_alikes},
      {"ru_RU.KOI8-R", {"\xA2", "\xA0", "\xA6", "\x81", "\xA9", "\xAC"}},
      {"en_US.CP850", {"+", "\xCD", "+", "\xB3", "+", "+"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.locale);
    support::LaunchOptions to_file = viewer("SMALL.TXT");
    to_file.locale = row.locale;
    to_file.stdout_target = {support::StreamTarget::Kind::file, (directory() / "out").string()};
    auto session = view_and_leave(to_file);
    EXPECT_TRUE(session->exit_status()->exited_with(0))
        << support::to_string(*session->exit_status());
    EXPECT_EQ(masked(support::file_text(directory() / "out"), row.frame), banner(row.frame));
    EXPECT_EQ(session->captured_stderr(), "");
  }
}

TEST_F(BannerOutput, banner_that_cannot_be_written_ends_with_status_1_and_a_message) {
  support::LaunchOptions full = viewer("SMALL.TXT");
  full.stdout_target = {support::StreamTarget::Kind::file, "/dev/full"};
  auto session = view_and_leave(full);
  EXPECT_TRUE(session->exit_status()->exited_with(1))
      << support::to_string(*session->exit_status());
  EXPECT_EQ(session->captured_stderr(),
            "read: cannot write the closing banner: no space left on device\n");
  // Nothing of the banner went to the terminal instead.
  EXPECT_EQ(session->screen().row_text(1).find("\u2552"), std::string::npos) << session->report();
}

TEST_F(BannerOutput, no_banner_switch_ends_with_status_0_even_on_a_full_disk) {
  support::LaunchOptions full = viewer("SMALL.TXT");
  full.argv.push_back("/N");
  full.stdout_target = {support::StreamTarget::Kind::file, "/dev/full"};
  auto session = view_and_leave(full);
  EXPECT_TRUE(session->exit_status()->exited_with(0))
      << support::to_string(*session->exit_status());
  EXPECT_EQ(session->captured_stderr(), "");
}

}  // namespace
