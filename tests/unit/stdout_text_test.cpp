// Standard output: code page 437 text in a locale's character set (the glyph where the set has
// it, else its ASCII look-alike, character by character), and the codes a refused write records.
#include "console/tty/stdout_text.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <string>

#include "console/runtime/runtime.h"
#include "console/tty/display.h"

namespace {

// The screen model without a terminal; standard output stays standard output.
console::ModelDisplay screen_only(false);

// The banner's frame pieces: top left, double rule, top right, bar, bottom left, bottom right.
const std::string frame = "\xD5\xCD\xB8\xB3\xD4\xBE";

TEST(stdout_text, each_glyph_in_the_set_or_as_its_look_alike) {
  const struct {
    const char* charset;
    std::string text;
    std::string expected;
  } cases[] = {
      // UTF-8: every glyph as such; ASCII, controls included, as it is.
      {"", frame + " Ab\x82\xE1\xFB", "╒═╕│╘╛ Ab\u00E9\u00DF\u221A"},
      {"", std::string("\x18\t\x7F", 3), std::string("\x18\t\x7F", 3)},
      {"", std::string("\xFF"), " "},  // the blank glyph
      {"", "\x7F\x80", "\x7F\u00C7"},  // the last byte kept as it is, the first glyph
      // ASCII (the C locale): look-alikes only.
      {"ANSI_X3.4-1968", frame + " Ab\x82", "+=+|++ Abe"},
      {"ANSI_X3.4-1968", "\x7F\x80", std::string("\x7F") + 'C'},
      // Latin-1 has the letters but no box drawing.
      {"ISO-8859-1", frame + "\x80\x82\xE1", "+=+|++\xC7\xE9\xDF"},
      // Some of the frame, the rest as look-alikes, piece by piece.
      {"CP850", frame, "+\xCD+\xB3++"},
      {"KOI8-R", frame, "\xA2\xA0\xA6\x81\xA9\xAC"},
      {"IBM437", frame + "\x82", frame + "\x82"},
      // A stateful set ends in its initial state: ASCII after the text reads as ASCII.
      {"ISO-2022-JP", "\xB3\xCD", "\x1b$B(\"\x1b(B="},
      {"ISO-2022-JP", "\xB3", "\x1b$B(\"\x1b(B"},
      // A set iconv does not know: look-alikes.
      {"NO-SUCH-CHARSET", frame + "x", "+=+|++x"},
  };
  for (const auto& row : cases) {
    EXPECT_EQ(console::text_in_charset(row.text, row.charset), row.expected)
        << (*row.charset != '\0' ? row.charset : "UTF-8");
  }
}

// Writes one line to standard output while it is open on target (a path, or the write end of
// a pipe whose read end is closed when target is null), and gives the code recorded.
std::int16_t code_of_a_line_written_to(const char* target) {
  console::start_program();
  console::use_display(screen_only);
  std::fflush(stdout);
  const int saved = ::dup(STDOUT_FILENO);
  int replacement = -1;
  if (target != nullptr) {
    replacement = ::open(target, O_WRONLY | O_CLOEXEC);
  } else {
    int ends[2];
    if (::pipe(ends) == 0) {
      ::close(ends[0]);
      replacement = ends[1];
    }
  }
  EXPECT_GE(replacement, 0);
  ::dup2(replacement, STDOUT_FILENO);
  ::close(replacement);
  console::clear_error();
  console::print_line_stdout("a line for standard output");
  const std::int16_t code = console::last_error();
  ::dup2(saved, STDOUT_FILENO);
  ::close(saved);
  return code;
}

TEST(stdout_text, standard_output_failures_record_their_codes) {
  // A full disk is code 61, whether the system refuses the write or takes only part of it.
  EXPECT_EQ(code_of_a_line_written_to("/dev/full"), console::error_disk_full);
  // Other refusals record the system's own reason.
  EXPECT_EQ(code_of_a_line_written_to(nullptr), EPIPE);
  EXPECT_EQ(code_of_a_line_written_to("/dev/null"), 0);
}

}  // namespace
