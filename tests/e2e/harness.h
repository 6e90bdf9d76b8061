// End-to-end harness: runs a program on a pseudo-terminal, feeds everything it writes into a
// terminal emulator (libvterm) of the same size, types keys at it and reads the screen back.
// No test framework is needed; the benchmark driver uses it too.
//
// Usage:
//
//   e2e::LaunchOptions options;
//   options.argv = {READ_PROGRAM, "WELCOME.TXT"};
//   options.working_directory = TEST_SOURCE_DIR "/../samples";
//   options.term = "xterm-256color";             // rows 25, columns 80, C.UTF-8 by default
//   e2e::Session session(options);               // throws std::runtime_error if it cannot start
//
//   // Wait for a state, never for a fixed time. Every wait gives a WaitResult whose message
//   // names what was awaited and dumps the screen:
//   auto shown = session.wait_for_text(1, 1, " File:");
//   ASSERT_TRUE(shown) << shown.message;
//
//   session.type(e2e::key::page_down);
//   ASSERT_TRUE(session.wait_until([](const e2e::Screen& s) { return s.row_text(2)[0] == 'x'; },
//                                  "row 2 scrolled"));
//   EXPECT_EQ(session.screen().cell(2, 1).text, "x");           // rows and columns from 1
//   EXPECT_EQ(session.screen().pc_attribute(2, 1, e2e::Rendering::colour16), 0x17);
//   EXPECT_EQ(e2e::compare_screen(session.screen(), expected_rows, attribute_rows, legend,
//                                 e2e::Rendering::colour16), "");
//
//   session.type(e2e::key::esc);
//   auto ended = session.wait_for_exit();
//   ASSERT_TRUE(ended) << ended.message;
//   EXPECT_TRUE(session.exit_status()->exited_with(0));
//   EXPECT_TRUE(session.termios_unchanged());    // the pty's settings as before the start
//
// The child runs in its own session with the pty slave as its controlling terminal and as
// stdin/stdout/stderr, unless LaunchOptions redirects a stream (to a file or a captured pipe)
// or asks for no terminal at all. Its environment is the test's, less the variables that
// would change how a program sees the terminal (COLORTERM, LINES, COLUMNS, TMUX, LC_*, ...),
// plus TERM, LANG and LC_ALL (C.UTF-8) and the extra variables given. The destructor kills
// the child's process group and reaps it; every descriptor is close-on-exec.
//
// Keys are typed as the bytes a terminal sends (e2e::key::up is "\x1b[A"). A lone Esc is only
// an Esc to the program once its key decoder has waited for more, so wait for its effect
// before typing the next key. Every byte the program writes is kept with the time it was
// read (output_chunks, mark, output_since) for measuring bytes and latency per key.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

using Clock = std::chrono::steady_clock;

// The byte sequences a terminal sends for keys (xterm-like, normal cursor-key mode).
namespace key {
inline constexpr std::string_view up = "\x1b[A";
inline constexpr std::string_view down = "\x1b[B";
inline constexpr std::string_view right = "\x1b[C";
inline constexpr std::string_view left = "\x1b[D";
inline constexpr std::string_view up_ss3 = "\x1bOA";  // after keypad-transmit
inline constexpr std::string_view down_ss3 = "\x1bOB";
inline constexpr std::string_view page_up = "\x1b[5~";
inline constexpr std::string_view page_down = "\x1b[6~";
inline constexpr std::string_view home = "\x1b[H";
inline constexpr std::string_view home_tilde = "\x1b[1~";  // tmux, vt220
inline constexpr std::string_view home_ss3 = "\x1bOH";
inline constexpr std::string_view home_rxvt = "\x1b[7~";
inline constexpr std::string_view end = "\x1b[F";
inline constexpr std::string_view end_tilde = "\x1b[4~";
inline constexpr std::string_view end_ss3 = "\x1bOF";
inline constexpr std::string_view end_rxvt = "\x1b[8~";
inline constexpr std::string_view insert = "\x1b[2~";
inline constexpr std::string_view delete_key = "\x1b[3~";
inline constexpr std::string_view f1 = "\x1bOP";
inline constexpr std::string_view f1_linux = "\x1b[[A";
inline constexpr std::string_view f5 = "\x1b[15~";
inline constexpr std::string_view f10 = "\x1b[21~";
inline constexpr std::string_view f11 = "\x1b[23~";
inline constexpr std::string_view f12 = "\x1b[24~";
inline constexpr std::string_view esc = "\x1b";
inline constexpr std::string_view enter = "\r";
inline constexpr std::string_view tab = "\t";
inline constexpr std::string_view backspace = "\x7f";
inline constexpr std::string_view ctrl_c = "\x03";
}  // namespace key

// A colour as libvterm reports it: the terminal's default, a palette index (SGR 30-37,
// 90-97, 38;5;n) or a direct RGB value (SGR 38;2;r;g;b).
struct Colour {
  enum class Kind { default_colour, indexed, rgb };
  Kind kind = Kind::default_colour;
  std::uint8_t index = 0;                     // valid for indexed
  std::uint8_t red = 0, green = 0, blue = 0;  // valid for rgb
  friend bool operator==(const Colour&, const Colour&) = default;
};
std::string to_string(const Colour& colour);  // "default", "index 4", "rgb 0000aa"

// One cell of the emulator's screen.
struct Cell {
  std::string text;   // the glyph in UTF-8; "" for a cell nothing was written to
  char32_t code = 0;  // the first code point; 0 for such an empty cell
  int width = 1;      // 2 for the left half of a wide glyph
  Colour foreground, background;
  bool bold = false, blink = false, reverse = false, underline = false, italic = false;
  // Empty, a space or a no-break space: shows no glyph.
  bool blank() const { return code == 0 || code == U' ' || code == U'\u00A0'; }
};

// How a program's PC attributes are expected to appear, for mapping cells back to them.
enum class Rendering {
  colour16,      // ANSI indexes 0-15 for foregrounds, 0-7 for backgrounds, SGR 5 for blink
  colour8_bold,  // ANSI indexes 0-7, bright foregrounds as bold
  monochrome,    // no colours: 0x07 normal, bold for intensity, reverse for a light background
  direct,        // RGB values of the VGA palette
};

// PC colour number (0-15) to ANSI index and back: bits 0 and 2 swap.
int pc_to_ansi(int pc_colour);
int ansi_to_pc(int ansi_index);

// The emulator. Positions are 1-based (row 1 is the top row).
class Screen {
 public:
  Screen(int rows, int columns);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  // Feeds program output into the emulator.
  void feed(std::string_view bytes);
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  // Cells outside the screen read as empty.
  Cell cell(int row, int column) const;
  // The glyphs of a row from the given column as UTF-8, empty cells as spaces.
  std::string row_text(int row, int first_column = 1, int count = -1) const;
  // Every row, one per line.
  std::string dump_text() const;
  // Every row's attributes as two hex digits per cell ("??" where a cell does not map).
  std::string dump_attributes(Rendering rendering) const;

  // The PC attribute a cell shows under the rendering, or nothing when it cannot be one (an
  // RGB colour under colour16, a colour under monochrome, a bright background, ...). Default
  // colours count as light grey (7) on black (0).
  std::optional<std::uint8_t> pc_attribute(int row, int column, Rendering rendering) const;

  struct CursorState {
    int row = 1, column = 1;
    bool visible = true;
  };
  CursorState cursor() const;

  // What the emulator saw besides cells; tests check that nothing unexpected happened.
  struct Events {
    int bells = 0;
    int scrolled_off = 0;  // lines pushed off the top of the whole screen
    int unrecognised = 0;  // control, CSI, OSC or DCS sequences libvterm did not act on
    int resizes = 0;
    bool alternate_screen = false;        // currently on the alternate screen
    std::string title;                    // last window title set, if any
    std::vector<std::string> properties;  // every terminal property change, in order
    std::string answers;                  // what the emulator answered (DSR, DA ...)
  };
  const Events& events() const;
  // The pen (current SGR state): true when it is plain, with default colours.
  bool pen_is_default() const;

  // Bytes the emulator wants to send back (answers to queries); taken by the session.
  std::string take_answers();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  int rows_, columns_;
};

// What a finished child did.
struct ExitStatus {
  bool exited = false;  // ended by exit(); code is valid
  int code = 0;
  int signal = 0;  // the signal that ended it, when not exited
  bool exited_with(int status) const { return exited && code == status; }
  bool killed_by(int sig) const { return !exited && signal == sig; }
};
std::string to_string(const ExitStatus& status);  // "exit status 0", "killed by signal 15 (...)"

// Where a standard stream of the child goes.
struct StreamTarget {
  enum class Kind { terminal, file, capture, null };
  Kind kind = Kind::terminal;
  std::string path;  // for file: created or truncated
};

struct LaunchOptions {
  std::vector<std::string> argv;         // argv[0] is searched in PATH when it holds no '/'
  std::vector<std::string> environment;  // "NAME=value" added, overriding the inherited ones
  std::vector<std::string> unset;        // names removed from the environment
  std::string working_directory;         // empty: the test's own
  int rows = 25;
  int columns = 80;
  std::string term = "xterm-256color";
  std::string locale = "C.UTF-8";  // LANG and LC_ALL; empty leaves them out
  StreamTarget stdin_target;       // terminal or null (or file, read from)
  StreamTarget stdout_target;
  StreamTarget stderr_target;
  // False: the child gets its own session but no controlling terminal, stdin from /dev/null
  // and stdout/stderr captured unless given otherwise; the screen then stays empty.
  bool controlling_terminal = true;
};

// The outcome of a wait: true when the awaited state came. On failure, message names what
// was awaited and holds the screen, the cursor and the child's state.
struct WaitResult {
  bool ok = false;
  std::string message;
  explicit operator bool() const { return ok; }
};

// One read of program output.
struct OutputChunk {
  Clock::time_point time;
  std::string bytes;
};

// A place in the output record.
struct Mark {
  std::size_t chunk = 0;   // index of the first chunk after the mark
  std::size_t offset = 0;  // total bytes before the mark
  Clock::time_point time;
};

inline constexpr std::chrono::milliseconds default_deadline{10000};
inline constexpr std::chrono::milliseconds default_quiet{150};

class Session {
 public:
  explicit Session(const LaunchOptions& options);
  ~Session();  // kills the child's process group if it still runs, reaps it, closes all
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  pid_t pid() const { return pid_; }
  const Screen& screen() const { return *screen_; }

  // Writes bytes to the terminal as typed keys (reading output meanwhile).
  void type(std::string_view bytes);

  // Reads what output is there, waiting up to the given time for the first of it.
  void pump(std::chrono::milliseconds wait = std::chrono::milliseconds{0});

  // Waits until the program has written nothing for quiet, at most until deadline.
  WaitResult settle(std::chrono::milliseconds quiet = default_quiet,
                    std::chrono::milliseconds deadline = default_deadline);
  // Waits until the predicate holds on the screen (checked after every read).
  WaitResult wait_until(const std::function<bool(const Screen&)>& predicate,
                        std::string_view description,
                        std::chrono::milliseconds deadline = default_deadline);
  // Waits until the row shows text starting at the column.
  WaitResult wait_for_text(int row, int column, std::string_view text,
                           std::chrono::milliseconds deadline = default_deadline);
  // Waits until the text appears anywhere on the screen.
  WaitResult wait_for_text_anywhere(std::string_view text,
                                    std::chrono::milliseconds deadline = default_deadline);
  // Waits until the child has ended (reading its last output), then reaps it.
  WaitResult wait_for_exit(std::chrono::milliseconds deadline = default_deadline);

  // The child's end, once wait_for_exit (or any read) has seen it.
  std::optional<ExitStatus> exit_status() const { return status_; }
  bool running();

  // Changes the size of the pty (the child gets SIGWINCH) and of the emulator.
  void resize(int rows, int columns);
  // Sends a signal to the child.
  void send_signal(int signal);
  // Closes the master side: the terminal hangs up. Nothing can be typed or read afterwards.
  void hang_up();

  // The pty's settings now, and as they were before the child started.
  termios current_termios() const;
  const termios& initial_termios() const { return initial_termios_; }
  // True when every field of the current settings equals the initial ones (as `stty -g`).
  bool termios_unchanged() const;
  // The fields that differ between the initial and the current settings, for messages.
  std::string termios_difference() const;

  // Writes bytes to the terminal from the slave side, as a shell would after the program.
  void write_as_program(std::string_view bytes);

  // Captured standard output and standard error (StreamTarget::Kind::capture).
  const std::string& captured_stdout() const { return captured_stdout_; }
  const std::string& captured_stderr() const { return captured_stderr_; }

  // The output record.
  const std::vector<OutputChunk>& output_chunks() const { return chunks_; }
  std::size_t output_size() const { return output_size_; }
  Mark mark() const;
  std::string output_since(const Mark& mark) const;
  const std::string& all_output() const { return output_; }

  // The screen, the cursor, the events, the child's state and the tail of the output.
  std::string report() const;

 private:
  bool read_available();  // true when anything was read
  void reap(bool block);
  WaitResult fail(std::string_view what) const;

  std::unique_ptr<Screen> screen_;
  pid_t pid_ = -1;
  int master_ = -1;
  int slave_ = -1;  // kept open so output is never lost when the child closes its side
  int stdout_pipe_ = -1;
  int stderr_pipe_ = -1;
  termios initial_termios_{};
  std::optional<ExitStatus> status_;
  std::string captured_stdout_, captured_stderr_;
  std::vector<OutputChunk> chunks_;
  std::string output_;
  std::size_t output_size_ = 0;
  Clock::time_point last_output_;
  std::string command_;  // for messages
};

// Compares the screen with an expected picture: rows of glyphs (UTF-8, one code point a cell;
// a space matches any blank cell) and, if given, rows of legend letters naming each cell's
// expected PC attribute (a space in an attribute row means "any"). A cell that shows a blank
// is compared by its background only, as it shows no foreground. Rows left out are not
// checked. Gives "" when all match, else the differences (at most 20) and both pictures.
std::string compare_screen(const Screen& screen, const std::vector<std::string>& text_rows,
                           const std::vector<std::string>& attribute_rows,
                           const std::map<char, std::uint8_t>& legend, Rendering rendering);

// Splits UTF-8 text into code points (invalid bytes give U+FFFD).
std::vector<char32_t> decode_utf8(std::string_view text);
std::string encode_utf8(char32_t code);

}  // namespace e2e
