// The end-to-end harness itself, driven with small shell programs.
#include "support/harness.h"
#include "support/file_text.h"
#include "support/reference/pc_colours.h"
#include "support/temp_directory.h"
#include "tests/e2e/expect_exit.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

namespace {

// Runs the script through /bin/sh -c and leaves the other launch options at their defaults, so a
// test can change the returned options before it builds a Session.
support::LaunchOptions shell(const std::string& script) {
  support::LaunchOptions options;
  options.argv = {"/bin/sh", "-c", script};
  return options;
}

// A shell program that prints and then waits, so the screen can be read while it runs.
support::LaunchOptions shell_then_wait(const std::string& script) {
  // exec turns the shell into sleep under the same process ID, so a signal sent to the child
  // reaches sleep itself and no shell stands between. The 30 seconds bound the life of a child
  // left behind.
  return shell(script + "; exec sleep 30");
}

TEST(harness, cells_show_the_glyphs_written) {
  // The doubled backslashes leave the octal escapes for the shell's printf. 342 225 220 are the
  // UTF-8 bytes E2 95 90, which decode to U+2550, and 316 265 are CE B5, the epsilon U+03B5.
  support::Session session(shell_then_wait("printf 'A\\342\\225\\220B\\r\\n\\316\\265'"));
  // The epsilon is the last thing printed, so once it shows, the first row is complete too and can
  // be checked without another wait.
  auto shown = session.wait_for_text(2, 1, "ε");
  ASSERT_TRUE(shown) << shown.message;
  EXPECT_EQ(session.screen().cell(1, 1).text, "A");
  EXPECT_EQ(session.screen().cell(1, 2).code, U'\u2550');
  EXPECT_EQ(session.screen().cell(1, 2).text, "═");
  EXPECT_EQ(session.screen().cell(1, 3).code, U'B');
  EXPECT_TRUE(session.screen().cell(1, 4).blank());
  EXPECT_EQ(session.screen().cell(1, 4).code, 0u);  // never written
  // The unwritten fourth cell has code 0 but reads as a space here. The widths count cells, not
  // bytes: these four cells make a string of six bytes, three of them for the double line.
  EXPECT_EQ(session.screen().row_text(1, 1, 4), "A═B ");
  EXPECT_EQ(session.screen().cell(2, 1).code, U'\u03B5');
}

TEST(harness, cells_report_colours_and_attributes) {
  // SGR attributes add up until a reset: R is plain red on blue, B adds bold, K adds blink, V adds
  // reverse. N follows a reset, and M takes a bright foreground.
  support::Session session(shell_then_wait(
      "printf '\\033[31;44mR\\033[1mB\\033[5mK\\033[7mV\\033[0mN\\033[95;47mM\\033[0m.'"));
  // The full stop comes after the last reset, so waiting for it also ensures that the pen is back
  // to its default for the check at the end.
  auto shown = session.wait_for_text(1, 1, "RBKVNM.");
  ASSERT_TRUE(shown) << shown.message;
  const support::EmulatorScreen& screen = session.screen();
  const support::Colour red{support::Colour::Kind::indexed, 1};
  const support::Colour blue{support::Colour::Kind::indexed, 4};
  // The attributes expected in one column. Each row keeps those of the row before it, as the
  // program sends no reset between them.
  struct Row {
    int column;
    bool bold, blink, reverse;
  } rows[] = {{1, false, false, false},
              {2, true, false, false},
              {3, true, true, false},
              {4, true, true, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE("column " + std::to_string(row.column));
    const support::EmulatorCell cell = screen.cell(1, row.column);
    // Holds for the reversed column 4 as well: the emulator reports reverse as a flag and leaves
    // the two colours unswapped.
    EXPECT_EQ(cell.foreground, red);
    EXPECT_EQ(cell.background, blue);
    EXPECT_EQ(cell.bold, row.bold);
    EXPECT_EQ(cell.blink, row.blink);
    EXPECT_EQ(cell.reverse, row.reverse);
  }
  const support::EmulatorCell plain = screen.cell(1, 5);
  EXPECT_EQ(plain.foreground.kind, support::Colour::Kind::default_colour);
  EXPECT_EQ(plain.background.kind, support::Colour::Kind::default_colour);
  EXPECT_FALSE(plain.bold || plain.blink || plain.reverse);
  // Codes 90 to 97 are the bright colours 8 to 15, so 95 gives 95 - 90 + 8 = 13. Background 47
  // gives 47 - 40 = 7.
  EXPECT_EQ(screen.cell(1, 6).foreground, (support::Colour{support::Colour::Kind::indexed, 13}));
  EXPECT_EQ(screen.cell(1, 6).background, (support::Colour{support::Colour::Kind::indexed, 7}));
  EXPECT_TRUE(screen.pen_is_default());
}

TEST(harness, pc_colours_swap_bits_0_and_2) {
  // The PC has blue in bit 0 and red in bit 2, ANSI the reverse; green and the brightness bit stay
  // put. PC 1 (001) becomes 4 (100), PC 9 (1001) becomes 12 (1100), while 0, 2, 5 and 7 read the
  // same both ways.
  const int ansi[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
  for (int pc = 0; pc < 16; ++pc) {
    EXPECT_EQ(reference::pc_to_ansi(pc), ansi[pc]) << "PC colour " << pc;
    EXPECT_EQ(reference::ansi_to_pc(ansi[pc]), pc) << "PC colour " << pc;
  }
}

TEST(harness, cells_map_back_to_pc_attributes) {
  // One SGR sequence and the PC attribute byte it stands for: foreground in bits 0 to 3,
  // background in bits 4 to 6, blink in bit 7. For 94;42;5 the foreground 12 is PC 9, the
  // background 2 stays 2 and blink adds 80, giving A9. In colour8_bold, bold supplies the
  // brightness bit: 1;33;44 is PC 6 + 8 on PC 1, giving 1E.
  struct Case {
    const char* sgr;
    support::Rendering rendering;
    // No value means that the given rendering has no PC attribute for such a cell.
    std::optional<std::uint8_t> expected;
  } cases[] = {
      {"\x1b[0m", support::Rendering::colour16, 0x07},          // defaults: grey on black
      {"\x1b[0;34;41m", support::Rendering::colour16, 0x41},    // ANSI blue is PC 1
      {"\x1b[0;94;42;5m", support::Rendering::colour16, 0xA9},  // bright, blinking
      {"\x1b[0;37;40m", support::Rendering::colour16, 0x07},
      {"\x1b[0;1;34m", support::Rendering::colour16, std::nullopt},  // bold is no 16-colour form
      {"\x1b[0;101m", support::Rendering::colour16, std::nullopt},   // no bright backgrounds
      {"\x1b[0;38;5;200m", support::Rendering::colour16, std::nullopt},  // outside the 16
      {"\x1b[0;7m", support::Rendering::colour16, std::nullopt},
      {"\x1b[0;1;34m", support::Rendering::colour8_bold, 0x09},
      {"\x1b[0;1;33;44m", support::Rendering::colour8_bold, 0x1E},
      {"\x1b[0;93m", support::Rendering::colour8_bold, std::nullopt},  // needs 16 colours
      {"\x1b[0m", support::Rendering::monochrome, 0x07},
      {"\x1b[0;7m", support::Rendering::monochrome, 0x70},
      {"\x1b[0;1m", support::Rendering::monochrome, 0x0F},
      {"\x1b[0;1;5;7m", support::Rendering::monochrome, 0xF8},
      {"\x1b[0;31m", support::Rendering::monochrome, std::nullopt},  // no colours at all
      {"\x1b[0;38;2;170;0;0;48;2;0;0;170m", support::Rendering::direct, 0x14},
      {"\x1b[0;38;2;255;255;85m", support::Rendering::direct, 0x0E},
      {"\x1b[0;38;2;1;2;3m", support::Rendering::direct, std::nullopt},  // not a VGA colour
  };
  for (const Case& c : cases) {
    // A new screen for each case, so that no pen state carries over from the one before.
    support::EmulatorScreen screen(25, 80);
    // SGR changes only the pen; it takes a written character to put the attributes into a cell.
    screen.feed(std::string(c.sgr) + "X");
    // The failure message skips the first byte of the sequence, the escape, so that printing it
    // does not recolour the terminal of whoever runs the tests.
    EXPECT_EQ(screen.pc_attribute(1, 1, c.rendering), c.expected)
        << "SGR " << (c.sgr + 1) << ", rendering " << static_cast<int>(c.rendering);
  }
}

TEST(harness, cursor_position_and_visibility_are_tracked) {
  // The cursor is hidden last, so the wait for that also covers the move and the x. Writing x in
  // column 20 moves the cursor on to 21.
  support::Session session(shell_then_wait("printf '\\033[10;20Hx\\033[?25l'"));
  auto hidden =
      session.wait_until([](const support::EmulatorScreen& s) { return !s.cursor().visible; },
                         "the cursor to be hidden");
  ASSERT_TRUE(hidden) << hidden.message;
  EXPECT_EQ(session.screen().cell(10, 20).text, "x");
  EXPECT_EQ(session.screen().cursor().row, 10);
  EXPECT_EQ(session.screen().cursor().column, 21);

  support::Session shown(shell_then_wait("printf '\\033[?25l\\033[3;4H\\033[?25h'"));
  // The row is part of the condition because a visible cursor alone could be the state before the
  // program has printed anything.
  auto back = shown.wait_until(
      [](const support::EmulatorScreen& s) { return s.cursor().visible && s.cursor().row == 3; },
      "the cursor to be shown on row 3");
  ASSERT_TRUE(back) << back.message;
  EXPECT_EQ(shown.screen().cursor().column, 4);
}

TEST(harness, exit_status_and_terminating_signal_are_reported) {
  support::Session exits(shell("exit 3"));
  auto ended = exits.wait_for_exit();
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_TRUE(exits.exit_status()->exited_with(3)) << support::to_string(*exits.exit_status());

  // $$ is the shell's own process ID, so the shell dies of the signal and does not exit with a
  // status.
  support::Session killed(shell("kill -TERM $$"));
  ended = killed.wait_for_exit();
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_TRUE(killed.exit_status()->killed_by(SIGTERM))
      << support::to_string(*killed.exit_status());

  // Waiting for "ready" before the signal proves that the program has started. SIGUSR1 ends it by
  // default action, as nothing in it handles the signal.
  support::Session signalled(shell_then_wait("printf ready"));
  auto ready = signalled.wait_for_text(1, 1, "ready");
  ASSERT_TRUE(ready) << ready.message;
  EXPECT_TRUE(signalled.running());
  signalled.send_signal(SIGUSR1);
  ended = signalled.wait_for_exit();
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_TRUE(signalled.exit_status()->killed_by(SIGUSR1))
      << support::to_string(*signalled.exit_status());
}

TEST(harness, output_written_just_before_the_end_is_not_lost) {
  // Writes 200 numbers of six bytes each and then END, 1203 bytes in all, and exits at once.
  // Output still held by the terminal when the child ends must therefore be read before the wait
  // reports the exit.
  support::Session session(
      shell("i=0; while [ $i -lt 200 ]; do printf '%05d ' $i; i=$((i+1)); done; printf END"));
  auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_NE(session.all_output().find("00199 END"), std::string::npos) << session.report();
}

TEST(harness, resize_reaches_the_program_and_the_emulator) {
  // A shell runs a trap only once its foreground command has finished, so the loop sleeps in short
  // steps to answer the resize within about 0.05 seconds.
  support::LaunchOptions options =
      shell("trap 'stty size' WINCH; stty size; while :; do sleep 0.05; done");
  options.rows = 24;
  support::Session session(options);
  // The trap is set before the first size is printed, so seeing that size means that the resize
  // cannot arrive too early and go unanswered.
  auto first = session.wait_for_text(1, 1, "24 80");
  ASSERT_TRUE(first) << first.message;
  session.resize(30, 100);
  auto second = session.wait_for_text(2, 1, "30 100");
  ASSERT_TRUE(second) << second.message;
  EXPECT_EQ(session.screen().rows(), 30);
  EXPECT_EQ(session.screen().columns(), 100);
}

TEST(harness, the_child_has_the_pty_as_controlling_terminal) {
  // Opening /dev/tty succeeds only with a controlling terminal. The subshell confines a failed
  // exec redirection, which could otherwise end the whole script, and the final true keeps the
  // last test from deciding the exit status.
  const char* script =
      "if (exec 3</dev/tty) 2>/dev/null; then echo has-tty; else echo no-tty; fi; "
      "test -t 0 && echo stdin-tty; test -t 1 && echo stdout-tty; true";
  support::LaunchOptions with = shell(script);
  // With standard output captured, test -t 1 fails, hence no stdout-tty in the expected text.
  with.stdout_target.kind = support::StreamTarget::Kind::capture;
  support::Session terminal(with);
  ASSERT_TRUE(terminal.wait_for_exit());
  EXPECT_EQ(terminal.captured_stdout(), "has-tty\nstdin-tty\n");

  support::LaunchOptions without = shell(script);
  // Without a controlling terminal, standard input is not a terminal either: the expected output
  // has no stdin-tty line.
  without.controlling_terminal = false;
  support::Session none(without);
  ASSERT_TRUE(none.wait_for_exit());
  EXPECT_EQ(none.captured_stdout(), "no-tty\n");
}

TEST(harness, streams_can_be_redirected) {
  const support::TempDirectory temporary;
  const std::string directory = temporary.directory().string();
  support::LaunchOptions options = shell("echo out; echo err >&2; pwd");
  options.stdout_target = {support::StreamTarget::Kind::file, temporary.file("out.txt")};
  options.stderr_target.kind = support::StreamTarget::Kind::capture;
  options.working_directory = directory;
  {
    support::Session session(options);
    auto ended = session.wait_for_exit();
    ASSERT_TRUE(ended) << ended.message;
    EXPECT_EQ(session.captured_stderr(), "err\n");
    // Both output streams go elsewhere, so the screen must stay blank.
    EXPECT_TRUE(session.screen().row_text(1).find_first_not_of(' ') == std::string::npos)
        << session.report();
  }
  // The path is resolved before comparing, since the temporary directory may be reached through a
  // symbolic link.
  EXPECT_EQ(support::file_text(temporary.file("out.txt")),
            "out\n" + std::filesystem::canonical(directory).string() + "\n");
}

TEST(harness, environment_is_set_for_the_terminal) {
  // Set in the test's own environment, which a child would normally inherit, to show that the
  // harness removes both variables. In the script ${COLORTERM-none} gives "none" only when the
  // variable is unset; an empty one would print nothing.
  setenv("COLORTERM", "truecolor", 1);
  setenv("LC_CTYPE", "de_DE.ISO-8859-1", 1);
  support::LaunchOptions options =
      shell("echo \"$TERM|$LANG|$LC_ALL|${COLORTERM-none}|${LC_CTYPE-none}|$EXTRA\"");
  options.term = "vt100";
  options.environment = {"EXTRA=given"};
  options.stdout_target.kind = support::StreamTarget::Kind::capture;
  support::Session session(options);
  ASSERT_TRUE(session.wait_for_exit());
  EXPECT_EQ(session.captured_stdout(), "vt100|C.UTF-8|C.UTF-8|none|none|given\n");
  unsetenv("COLORTERM");
  unsetenv("LC_CTYPE");
}

TEST(harness, termios_changes_are_seen_and_restoration_is_recognised) {
  support::Session changed(shell("stty raw -echo"));
  ASSERT_TRUE(changed.wait_for_exit());
  EXPECT_FALSE(changed.termios_unchanged());
  EXPECT_NE(changed.termios_difference().find("c_lflag"), std::string::npos)
      << changed.termios_difference();

  // stty -g prints the settings in a form stty can read back. The comparison looks at the state
  // after the exit, so the raw spell in between does not count.
  support::Session restored(shell("saved=$(stty -g); stty raw -echo; stty \"$saved\""));
  ASSERT_TRUE(restored.wait_for_exit());
  EXPECT_TRUE(restored.termios_unchanged()) << restored.termios_difference();
  EXPECT_EQ(restored.termios_difference(), "");
}

TEST(harness, typed_keys_reach_the_program_and_output_is_recorded) {
  // Raw mode hands over keys without waiting for a newline, and -echo keeps them out of the
  // output. Up is three bytes and Page Down four, so head takes six of the seven and the closing
  // tilde is missing from the dump.
  support::Session session(shell("stty raw -echo; printf ready; head -c 6 | od -An -tx1"));
  auto ready = session.wait_for_text(1, 1, "ready");
  ASSERT_TRUE(ready) << ready.message;
  // Taken after "ready" has arrived and before any key is sent, so output_since returns what the
  // keys caused.
  const support::Mark mark = session.mark();
  session.type(support::key::up);
  session.type(support::key::page_down);
  auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended) << ended.message;
  const std::string since = session.output_since(mark);
  EXPECT_NE(since.find("1b 5b 41 1b 5b 36"), std::string::npos) << session.report();
  // mark.chunk is the index of the first chunk recorded after the mark; this check keeps the
  // subscript below in range.
  ASSERT_GT(session.output_chunks().size(), mark.chunk);
  EXPECT_GE(session.output_chunks()[mark.chunk].time, mark.time);
  // The chunks must add up to the recorded size, so that no byte is lost or counted twice.
  std::size_t total = 0;
  for (const support::OutputChunk& chunk : session.output_chunks()) total += chunk.bytes.size();
  EXPECT_EQ(total, session.output_size());
}

TEST(harness, emulator_answers_queries_through_the_terminal) {
  // A device status report is answered "\e[0n"; the program reads the answer back.
  support::Session session(shell("stty raw -echo; printf '\\033[5n'; head -c 4 | od -An -c"));
  auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended) << ended.message;
  EXPECT_EQ(session.screen().events().answers, "\x1b[0n");
  EXPECT_NE(session.all_output().find("033   [   0   n"), std::string::npos) << session.report();
}

TEST(harness, events_record_bells_titles_and_the_alternate_screen) {
  support::Session session(shell_then_wait("printf '\\a\\033]0;name\\007\\033[?1049hx'"));
  auto alternate = session.wait_for_text(1, 1, "x");
  ASSERT_TRUE(alternate) << alternate.message;
  const auto& events = session.screen().events();
  // One, although two BEL bytes are sent: the second ends the title sequence and does not ring.
  EXPECT_EQ(events.bells, 1);
  EXPECT_EQ(events.title, "name");
  EXPECT_TRUE(events.alternate_screen);
}

TEST(harness, hang_up_ends_a_program_waiting_on_the_terminal) {
  support::Session session(shell_then_wait("printf ready"));
  auto ready = session.wait_for_text(1, 1, "ready");
  ASSERT_TRUE(ready) << ready.message;
  // sleep does not read its input, so it cannot notice the hang-up as an end of file; only SIGHUP
  // can end it early.
  session.hang_up();
  ASSERT_NO_FATAL_FAILURE(e2e::expect_killed(session, SIGHUP));
}

TEST(harness, timeouts_name_the_wait_and_show_the_screen) {
  support::Session session(shell_then_wait("printf 'hello there'"));
  ASSERT_TRUE(session.wait_for_text(1, 1, "hello there"));
  // The short limit keeps this expected failure quick. The message must name the awaited text and
  // its place, show the screen with numbered rows, and say that the program is still running.
  const support::WaitResult missing =
      session.wait_for_text(3, 5, "never", std::chrono::milliseconds{100});
  EXPECT_FALSE(missing);
  EXPECT_NE(missing.message.find("\"never\" at row 3, column 5"), std::string::npos)
      << missing.message;
  EXPECT_NE(missing.message.find(" 1|hello there"), std::string::npos) << missing.message;
  EXPECT_NE(missing.message.find("running"), std::string::npos) << missing.message;
}

TEST(harness, settle_waits_for_quiet_output) {
  support::Session session(shell_then_wait("printf a; sleep 0.3; printf b"));
  // The quiet time asked for is longer than the 0.3 second pause, so settling cannot end between a
  // and b. With 200 ms it could return with only the a on the screen.
  auto quiet = session.settle(std::chrono::milliseconds{1000});
  ASSERT_TRUE(quiet) << quiet.message;
  EXPECT_EQ(session.screen().row_text(1, 1, 2), "ab");

  support::Session busy(shell("while :; do printf x; sleep 0.05; done"));
  // An x about every 50 ms never leaves 400 ms of quiet, so the wait gives up at its limit of 1000
  // ms.
  EXPECT_FALSE(busy.settle(std::chrono::milliseconds{400}, std::chrono::milliseconds{1000}));
}

TEST(harness, compare_screen_lists_the_differing_cells) {
  support::EmulatorScreen screen(25, 80);
  // White on blue is PC 7 on PC 1, attribute 17; with bold as the brightness bit, the second row
  // has 1F.
  screen.feed("\x1b[0;37;44mAB\x1b[0m\r\n\x1b[0;1;37;44m\xe2\x95\x90");
  // Each letter of an attribute row stands for the attribute of one cell, so the double line,
  // three bytes long, takes a single w.
  const std::map<char, std::uint8_t> legend = {{'b', 0x17}, {'w', 0x1F}};
  EXPECT_EQ(support::compare_screen(screen, {"AB", "═"}, {"bb", "w"}, legend,
                                    support::Rendering::colour8_bold),
            "");

  // Row 1 differs in column 2 in both glyph and attribute, and row 3 is blank where z is expected.
  // Rows 2 and 3 have no attribute row, so only their text is compared and row 2 matches.
  const std::string differences = support::compare_screen(screen, {"AC", "═", "z"}, {"bw"}, legend,
                                                          support::Rendering::colour8_bold);
  EXPECT_NE(differences.find("row 1, column 2: expected 'C'"), std::string::npos) << differences;
  EXPECT_NE(differences.find("row 1, column 2: expected attribute 1F, got 17"), std::string::npos)
      << differences;
  EXPECT_NE(differences.find("row 3, column 1: expected 'z'"), std::string::npos) << differences;
  EXPECT_EQ(differences.find("row 2"), std::string::npos) << differences;
}

TEST(harness, a_missing_program_cannot_start) {
  support::LaunchOptions options;
  options.argv = {"/nonexistent/program"};
  // A failed start shows as an exception from the constructor, not as an exit status of the child.
  EXPECT_THROW(support::Session session(options), std::runtime_error);
}

TEST(harness, destruction_kills_and_reaps_the_child) {
  pid_t pid = 0;
  {
    support::Session session(shell("exec sleep 30"));
    pid = session.pid();
    // Also guards the check below: kill with process ID 0 would address the test's own process
    // group and succeed.
    ASSERT_GT(pid, 0);
  }
  // Cleared so that an ESRCH left by an earlier call cannot satisfy the check.
  errno = 0;
  // Signal 0 only asks whether the process exists. A killed child that nobody has waited for still
  // exists as a zombie, so ESRCH shows that it was reaped as well as killed.
  EXPECT_EQ(kill(pid, 0), -1);
  EXPECT_EQ(errno, ESRCH);
}

}  // namespace
