// The viewer and the demo with Linux names and streams: the name as typed opens first, a path
// labels its file's name, names in messages cannot act on the terminal, --help and --version
// answer without the terminal, a file cut short is said so, closed streams stay closed to us.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/harness.h"
#include "support/temp_directory.h"
#include "tests/e2e/expect_exit.h"
#include "tests/viewer_texts.h"

namespace {

using viewer_texts::numbered_lines;

// The status line's label field, columns 20 to 38.
std::string label_field(const support::EmulatorScreen& screen) {
  return screen.row_text(1, 20, 19);
}

// Filling to the field's full width makes the comparison cover the cells after the label too:
// "\README.TXT" has 11 characters, so 8 spaces must follow it in a field of 19. A text longer than
// width is cut.
std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

class LinuxNames : public testing::Test, protected support::TempDirectory {
 protected:
  LinuxNames() : TempDirectory("names_e2e") {}

  support::LaunchOptions launch(const char* program, std::vector<std::string> arguments) const {
    support::LaunchOptions options;
    options.argv = {program};
    options.argv.insert(options.argv.end(), arguments.begin(), arguments.end());
    options.working_directory = directory().string();
    return options;
  }

  // Waits for the first frame with text on row 2.
  static void expect_row_2(support::Session& session, const std::string& text) {
    auto shown = session.wait_for_text(2, 1, text);
    ASSERT_TRUE(shown) << shown.message;
  }

  static void leave(support::Session& session, int status = 0) {
    e2e::expect_exit_on_escape(session, status, e2e::Termios::as_before);
  }
};

TEST_F(LinuxNames, the_name_as_typed_opens_before_its_case_variants) {
  write_file("readme.txt", "lower case\r\n");
  write_file("README.TXT", "upper case\r\n");
  write_file("ReadMe.Txt", "mixed case\r\n");
  const struct {
    const char* typed;
    const char* shown;
  } cases[] = {
      {"readme.txt", "lower case"},
      {"ReadMe.Txt", "mixed case"},
      {"README.TXT", "upper case"},
      {"Readme.TXT", "upper case"},  // no such name: the upper-case spelling
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed);
    support::Session session(launch(READ_PROGRAM, {row.typed, "/N"}));
    ASSERT_NO_FATAL_FAILURE(expect_row_2(session, row.shown));
    EXPECT_EQ(label_field(session.screen()), padded("\\README.TXT", 19));
    leave(session);
  }
}

// Blanks and tabs at the end of a name are part of it as typed; only a name that does not
// exist so is opened without them (and then looked up regardless of case). The blank or tab
// before the switch only sets it apart.
TEST_F(LinuxNames, the_name_as_typed_opens_before_the_one_without_its_trailing_blanks) {
  write_file("notes.txt ", "with a blank");
  write_file("notes.txt", "without a blank");
  write_file("tb.txt\t", "with a tab");
  write_file("only.txt", "only.txt");
  write_file("tab.txt", "tab.txt");
  write_file("README.TXT ", "README.TXT with a blank");
  write_file("README.TXT", "README.TXT");
  const struct {
    std::vector<std::string> typed;
    const char* shown;
  } cases[] = {
      {{"notes.txt "}, "with a blank"},  // as typed, though the name without it exists
      {{"notes.txt"}, "without a blank"},
      {{"tb.txt\t"}, "with a tab"},
      {{"only.txt "}, "only.txt"},  // no such name: without its blank
      {{"tab.txt\t"}, "tab.txt"},
      {{"Only.Txt \t "}, "only.txt"},        // without them, then regardless of case
      {{"README.TXT", "/N"}, "README.TXT"},  // the blank before the switch sets it apart
      {{"README.TXT\t/N"}, "README.TXT"},
      {{"notes.txt ", "/N"}, "with a blank"},
      {{"tb.txt\t", "/N"}, "with a tab"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(testing::PrintToString(row.typed));
    support::Session session(launch(READ_PROGRAM, row.typed));
    ASSERT_NO_FATAL_FAILURE(expect_row_2(session, padded(row.shown, 80)));
    leave(session);
  }
}

TEST_F(LinuxNames, a_path_labels_the_name_of_its_file) {
  std::filesystem::create_directory(directory() / "docs");
  write_file("docs/WELCOME.TXT", "welcome\r\n");
  write_file("back\\slash.txt", "a backslash in the name\r\n");
  const struct {
    std::string typed;
    const char* shown;
    const char* label;
  } cases[] = {
      {(directory() / "docs" / "WELCOME.TXT").string(), "welcome", "\\WELCOME.TXT"},
      {"docs/welcome.txt", "welcome", "\\WELCOME.TXT"},
      {"DOCS\\WELCOME.TXT", "welcome", "\\WELCOME.TXT"},
      {"back\\slash.txt", "a backslash in the name", "\\SLASH.TXT"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.typed);
    support::Session session(launch(READ_PROGRAM, {row.typed, "/N"}));
    ASSERT_NO_FATAL_FAILURE(expect_row_2(session, row.shown));
    EXPECT_EQ(label_field(session.screen()), padded(row.label, 19));
    leave(session);
  }
}

TEST_F(LinuxNames, a_name_in_a_message_holds_no_control_byte) {
  const std::string name = "x\x1b[2J\x1b[1;1HOWNED\x1b[41m.txt";
  std::filesystem::create_directory(directory() / name);
  for (const std::string& typed : {name, "missing " + name, name + "/inside\x07.txt"}) {
    SCOPED_TRACE(testing::PrintToString(typed));
    support::LaunchOptions options = launch(READ_PROGRAM, {typed});
    options.stderr_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(options);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1));
    const std::string& message = session.captured_stderr();
    EXPECT_EQ(message.rfind("read: cannot open '", 0), 0u) << message;
    for (const char c : message.substr(0, message.size() - 1)) {
      EXPECT_GE(static_cast<unsigned char>(c), 0x20) << testing::PrintToString(message);
    }
    EXPECT_EQ(message.back(), '\n');
    EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
  }
  // The directory itself: said to be one.
  support::LaunchOptions options = launch(READ_PROGRAM, {name});
  options.stderr_target.kind = support::StreamTarget::Kind::capture;
  support::Session session(options);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.captured_stderr(),
            "read: cannot open 'x'$'\\033''[2J'$'\\033''[1;1HOWNED'$'\\033''[41m.txt': is a "
            "directory\n");
}

TEST_F(LinuxNames, help_and_version_answer_on_a_pipe_without_the_terminal) {
  const struct {
    const char* program;
    const char* word;
    const char* first_line;  // how the answer starts
    const char* last_line;   // and its last line
  } cases[] = {
      {READ_PROGRAM, "--help", "Usage: read FILE [/N]\n", "The manual page: man read\n"},
      {READ_PROGRAM, "--version", "read 1.0.0\n", "read 1.0.0\n"},
      {BOXDEMO_PROGRAM, "--help", "Usage: boxdemo\n", "The manual page: man boxdemo\n"},
      {BOXDEMO_PROGRAM, "--version", "boxdemo 1.0.0\n", "boxdemo 1.0.0\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(std::string(row.program) + " " + row.word);
    support::LaunchOptions options = launch(row.program, {row.word});
    options.stdout_target.kind = support::StreamTarget::Kind::capture;
    options.stderr_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(options);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 0));
    const std::string& answer = session.captured_stdout();
    EXPECT_EQ(answer.rfind(row.first_line, 0), 0u) << answer;
    const std::string last = row.last_line;
    ASSERT_GE(answer.size(), last.size());
    EXPECT_EQ(answer.substr(answer.size() - last.size()), last);
    EXPECT_EQ(answer.find('\r'), std::string::npos);
    EXPECT_EQ(session.captured_stderr(), "");
    EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
    EXPECT_TRUE(session.termios_unchanged()) << session.termios_difference();
  }
}

// Standard output closed (or full): --help and --version cannot write their text, which ends
// either program with status 1 and the reason on standard error, the terminal untouched.
TEST_F(LinuxNames, help_version_and_usage_into_a_closed_or_full_output_end_with_status_1) {
  const struct {
    const char* redirection;
    const char* reason;
  } outputs[] = {
      {"exec \"$0\" \"$@\" >&-", "bad file descriptor"},
      {"exec \"$0\" \"$@\" >/dev/full", "no space left on device"},
  };
  for (const auto& output : outputs) {
    for (const char* program : {READ_PROGRAM, BOXDEMO_PROGRAM}) {
      for (const char* word : {"--help", "--version"}) {
        const std::string name = std::filesystem::path(program).filename().string();
        SCOPED_TRACE(name + " " + word + ", " + output.redirection);
        support::LaunchOptions options = launch(program, {word});
        options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", output.redirection});
        options.stderr_target.kind = support::StreamTarget::Kind::capture;
        support::Session session(options);
        ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1, e2e::Termios::as_before));
        EXPECT_EQ(session.captured_stderr(),
                  name + ": cannot write to standard output: " + output.reason + "\n");
        EXPECT_EQ(session.all_output(), "") << "the terminal was written to";
      }
    }
    // The viewer's usage text, started without a file name, goes the same way.
    SCOPED_TRACE(std::string("read without a name, ") + output.redirection);
    support::LaunchOptions options = launch(READ_PROGRAM, {});
    options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", output.redirection});
    options.stderr_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(options);
    ASSERT_NO_FATAL_FAILURE(e2e::expect_exit(session, 1, e2e::Termios::as_before));
    EXPECT_EQ(session.captured_stderr(),
              std::string("read: cannot write to standard output: ") + output.reason + "\n");
  }
}

TEST_F(LinuxNames, a_file_named_like_an_option_is_viewed_by_its_path) {
  write_file("--help", "a file called --help\r\n");
  support::Session session(launch(READ_PROGRAM, {"./--help", "/N"}));
  ASSERT_NO_FATAL_FAILURE(expect_row_2(session, "a file called --help"));
  // The label follows the rules: the last dot, in "./", starts the extension.
  EXPECT_EQ(label_field(session.screen()), padded("\\.\\--", 19));
  leave(session);

  // With more than the word, it is a file name like any other.
  support::LaunchOptions options = launch(READ_PROGRAM, {"--help", "/N"});
  support::Session named(options);
  ASSERT_NO_FATAL_FAILURE(expect_row_2(named, "a file called --help"));
  leave(named);
}

TEST_F(LinuxNames, a_file_cut_short_is_said_so_after_the_picture) {
  write_file("wide.txt", numbered_lines(1000, 80));
  write_file("long.txt", viewer_texts::short_lines(2500));
  const struct {
    const char* name;
    const char* first_line;
    const char* reason;
  } cases[] = {
      {"wide.txt", "line 1 ", " lines shown; the rest does not fit in the 32 KB store\n"},
      {"long.txt", "1#", " lines shown; the viewer holds no more than 2000\n"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    support::LaunchOptions options = launch(READ_PROGRAM, {row.name});
    options.stderr_target.kind = support::StreamTarget::Kind::capture;
    options.stdout_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(options);
    ASSERT_NO_FATAL_FAILURE(expect_row_2(session, row.first_line));
    ASSERT_TRUE(session.settle());
    EXPECT_EQ(session.captured_stderr(), "") << "the note came before the end";
    leave(session);
    const std::string& note = session.captured_stderr();
    const std::string start = std::string("read: ") + row.name + ": only ";
    ASSERT_EQ(note.rfind(start, 0), 0u) << note;
    const std::string rest = note.substr(start.size());
    const int count = std::atoi(rest.c_str());
    EXPECT_EQ(rest, std::to_string(count) + row.reason);
    if (std::string(row.name) == "long.txt") {
      EXPECT_EQ(count, 2000);
    } else {
      EXPECT_GT(count, 300);
      EXPECT_LT(count, 1000);
    }
  }
}

// A closed output takes nothing: the banner meant for it is not written, which ends the
// viewer with status 1 and a message on standard error (lost too when that is closed).
TEST_F(LinuxNames, closed_standard_streams_leave_the_banner_going_nowhere) {
  write_file("HUNDRED.TXT", numbered_lines(100));
  const struct {
    const char* what;
    const char* redirection;
    const char* message;
  } cases[] = {
      {"output closed", "exec \"$0\" \"$@\" >&-",
       "read: cannot write the closing banner: bad file descriptor\n"},
      {"all three closed", "exec \"$0\" \"$@\" <&- >&- 2>&-", ""},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    support::LaunchOptions options = launch(READ_PROGRAM, {"HUNDRED.TXT"});
    options.argv.insert(options.argv.begin(), {"/bin/sh", "-c", row.redirection});
    options.stderr_target.kind = support::StreamTarget::Kind::capture;
    support::Session session(options);
    ASSERT_NO_FATAL_FAILURE(expect_row_2(session, "line 1"));
    // The whole file was read: End reaches the last page.
    session.type(support::key::end);
    ASSERT_NO_FATAL_FAILURE(expect_row_2(session, "line 76"));
    leave(session, 1);
    EXPECT_EQ(session.captured_stderr(), row.message);
    ASSERT_TRUE(session.settle());
    // Nothing of the banner or of a message reached the terminal.
    const std::string after = session.screen().dump_text();
    EXPECT_EQ(after.find("\u2552"), std::string::npos) << after;
    EXPECT_EQ(after.find("read:"), std::string::npos) << after;
    EXPECT_NE(after.find("line 99"), std::string::npos) << after;
  }
}

}  // namespace
