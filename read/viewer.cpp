// The viewer's own procedures: the argument and its switch, the file-name label, loading the
// line store, the colours, drawing the screen, the key loop and the closing banner.
#include "read/viewer.h"

#include <sched.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "console/files/text_file.h"
#include "console/input/keyboard.h"
#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"
#include "console/tty/quoted_name.h"

namespace viewer {

using console::assign_string;
using console::char_string;
using console::find_string;
using console::join;
using console::left_string;
using console::mid_string;
using console::Operand;
using console::release_string;
using console::right_string;
using console::spaces;
using console::StringDescriptor;
using console::text_of;

// Composing the screen holds at most three temporaries of up to 80 characters at once (a text cut
// to its width, its padding and their join: 3 x 82 = 246 bytes); the status line's pieces are
// smaller, and so is each line of the banner (68 characters). Twice that, rounded up, leaves a
// margin for the freed blocks that compaction has not yet reclaimed.
const std::uint16_t screen_room = 512;

const char* const banner_credit = "      READ, the text-file viewer - thank you for reading      ";
static_assert(std::char_traits<char>::length(
                  "      READ, the text-file viewer - thank you for reading      ") == 62);

// Never destroyed: releasing the 2000 slots one by one at exit would add that work to every
// start and Esc (the start-up count of make bench).
LineStore& line_store = *new LineStore;
std::int16_t line_count = 0;
std::int16_t top_line = 0;
std::int16_t text_attribute = 0;
std::int16_t status_attribute = 0;
bool no_banner = false;
StringDescriptor drive_part;
StringDescriptor name_part;
StringDescriptor extension_part;
StringDescriptor file_label;

namespace {

// Why loading stopped before the end of the file's data, if it did.
enum class Shortfall { none, line_slots, string_store };

// How far loading has got: the file's number and the next line to read, until the file, the
// store or the slots end.
struct Loading {
  std::int16_t number = 0;
  std::int16_t next_line = 1;
  bool finished = true;
  Shortfall shortfall = Shortfall::none;
  std::int16_t read_failure = 0;  // the errno of a read that failed and ended the loading
};
Loading loading;

StringDescriptor typed_argument;  // the argument as typed, later cut to the file name as typed
StringDescriptor argument;        // upper-cased; later cut to the file name that is opened

// Empties every variable as at the start of a run. The store itself has just been emptied by
// start_program, so the descriptors are only forgotten, not released.
void reset_viewer() {
  auto forget = [](StringDescriptor& d) {
    d.length = 0;
    d.position = 0;
  };
  for (StringDescriptor& slot : line_store) forget(slot);
  for (StringDescriptor* d :
       {&drive_part, &name_part, &extension_part, &file_label, &typed_argument, &argument}) {
    forget(*d);
  }
  loading = Loading{};
  line_count = 0;
  top_line = 0;
  text_attribute = 0;
  status_attribute = 0;
  no_banner = false;
}
[[maybe_unused]] const bool reset_registered = console::on_start_program(&reset_viewer);

std::int16_t length_of(const StringDescriptor& d) {
  return static_cast<std::int16_t>(d.length);
}

// The position of the last occurrence of needle in s, or 0.
std::int16_t find_last(StringDescriptor& s, std::string_view needle) {
  std::int16_t found = 0;
  for (std::int16_t at = find_string(s, needle); at > 0;
       at = find_string(s, needle, static_cast<std::int16_t>(at + 1))) {
    found = at;
  }
  return found;
}

bool is_separator(char byte) {
  return byte == ' ' || byte == '\t';
}

// True when the slash at index at of the upper-cased text starts the "/N" switch as a word of
// its own: at the start or after a blank or tab, and followed by the end, a blank or a tab.
bool starts_switch_word(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "/N") != 0) return false;
  const bool starts_word = at == 0 || is_separator(text[at - 1]);
  const bool ends_word = at + 2 == text.size() || is_separator(text[at + 2]);
  return starts_word && ends_word;
}

// Cuts the blanks and tabs off the end of d.
void drop_trailing_separators(StringDescriptor& d) {
  const std::string_view text = text_of(d);
  std::int16_t keep = length_of(d);
  while (keep > 0 && is_separator(text[static_cast<std::size_t>(keep - 1)])) --keep;
  if (keep < length_of(d)) assign_string(left_string(d, keep), d);
}

// A failure code in a few words, for the messages on standard error.
std::string reason_text(std::int16_t code) {
  // A full disk is said in the system's words, as for the system's own code.
  if (code == console::error_disk_full) return "no space left on device";
  std::string named = console::error_name(code);
  if (code <= 0 || named.rfind("error ", 0) != 0) return named;
  return console::system_reason(code);  // a system reason without a name of its own
}

// True for the codes of a name that names no file: no such file, or no such directory on the
// way.
bool names_no_file(std::int16_t code) {
  return code == console::error_file_not_found || code == console::error_path_not_found;
}

// A message written while the terminal is taken over, written once the terminal is put back.
std::string deferred_messages;

void write_deferred_messages() {
  if (deferred_messages.empty()) return;
  std::fputs(deferred_messages.c_str(), stderr);
  std::fflush(stderr);
  deferred_messages.clear();
}

// Writes message as one line to standard error. While the picture is on the terminal the line
// waits until the end has restored the terminal, so it lands below the picture instead of over
// it at the terminal's cursor.
void report(const std::string& message) {
  if (console::terminal_active()) {
    deferred_messages += message;
    deferred_messages += '\n';
  } else {
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
  }
}

// Reports message and makes the run end with status 1.
void report_failure(const std::string& message) {
  report(message);
  console::set_exit_status(1);
}

// An argument too long for the store to hold while its label and name are cut from it would
// be cut short itself, and a cut name could open another file than the one typed: refuse it.
void report_name_too_long() {
  release_string(typed_argument);
  release_string(argument);
  report_failure("read: cannot open the file: its name is too long");
}

// The file name as typed, in the form a message shows it.
std::string quoted_file_name() {
  return console::quoted_name(text_of(typed_argument));
}

// Says that a read of the file failed (a read error of the system, not its end) and makes
// the run end with status 1.
void report_read_failure() {
  report_failure("read: cannot read " + quoted_file_name() + ": " +
                 console::system_reason(loading.read_failure));
}

// Says that the file was cut short: how many lines are shown and why no more.
void report_shortfall() {
  const int shown_lines = line_count == no_more_room ? line_slots : line_count;
  std::string message = "read: " + quoted_file_name() + ": only " + std::to_string(shown_lines);
  message += shown_lines == 1 ? " line shown; " : " lines shown; ";
  message += loading.shortfall == Shortfall::line_slots
                 ? "the viewer holds no more than 2000"
                 : "the rest does not fit in the 32 KB store";
  report(message);
}

// Copies the text into `cells`, cut to their number, and fills the rest with blanks.
void put_padded(std::span<char> cells, std::string_view text) {
  const std::size_t length = std::min(text.size(), cells.size());
  std::copy_n(text.begin(), length, cells.begin());
  std::fill(cells.begin() + static_cast<std::ptrdiff_t>(length), cells.end(), ' ');
}

// Writes one banner line, four blanks and then middle, and gives the code of a failed write.
std::int16_t print_banner_line(Operand middle) {
  StringDescriptor& line = join(spaces(4), middle);
  console::clear_error();
  console::print_line_stdout(text_of(line));
  const std::int16_t failure = console::last_error();
  release_string(line);
  return failure;
}

}  // namespace

void split_file_name(StringDescriptor& argument_text) {
  StringDescriptor work;  // the argument without a final backslash, then without the extension
  StringDescriptor tail;  // the part of work after its last backslash

  assign_string(left_string(argument_text, find_string(argument_text, ":")), drive_part);

  const std::string_view text = text_of(argument_text);
  if (!text.empty() && text.back() == '\\') {
    assign_string(left_string(argument_text, static_cast<std::int16_t>(text.size() - 1)), work);
  } else {
    assign_string(argument_text, work);
  }

  const std::int16_t dot = find_last(work, ".");
  if (dot > 0) {
    assign_string(left_string(mid_string(work, dot), 4), extension_part);
    assign_string(left_string(work, static_cast<std::int16_t>(dot - 1)), work);
  } else {
    release_string(extension_part);
  }

  assign_string(mid_string(work, static_cast<std::int16_t>(find_last(work, "\\") + 1)), tail);
  assign_string(join("\\", right_string(tail, 8)), name_part);
  assign_string(join(join(drive_part, name_part), extension_part), file_label);

  release_string(work);
  release_string(tail);
}

std::int16_t find_switch(StringDescriptor& argument_text) {
  const std::string_view text = text_of(argument_text);
  for (std::int16_t at = find_string(argument_text, "/N"); at > 0;
       at = find_string(argument_text, "/N", static_cast<std::int16_t>(at + 1))) {
    if (starts_switch_word(text, static_cast<std::size_t>(at - 1))) return at;
  }
  return 0;
}

void cut_switch(StringDescriptor& argument_text) {
  const std::int16_t switch_at = find_switch(argument_text);
  if (switch_at == 0) return;  // blanks and tabs at the end may be part of the name
  no_banner = true;
  // A switch after the name follows a blank or tab, which sets it apart: it goes too. Any
  // before that were typed with the name.
  assign_string(left_string(argument_text, static_cast<std::int16_t>(std::max(switch_at - 2, 0))),
                argument_text);
}

void read_slashes_as_backslashes(StringDescriptor& argument_text) {
  const std::string_view text = text_of(argument_text);
  char* bytes = console::text_bytes(argument_text);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '/' && !starts_switch_word(text, i)) bytes[i] = '\\';
  }
}

void take_argument(StringDescriptor& typed) {
  // The label is taken from the whole argument, switch and all.
  assign_string(console::upper_case(typed), argument);
  read_slashes_as_backslashes(argument);
  split_file_name(argument);
  cut_switch(argument);
  // Upper-casing and reading slashes keep every byte in its place, so the name as typed is
  // as long as the argument that is left.
  assign_string(left_string(typed, length_of(argument)), typed);
}

std::int16_t open_lines(Operand file_name) {
  loading = Loading{};
  const std::string name(file_name.text());
  file_name.done();
  const std::int16_t number = console::next_free_file_number();
  console::open_for_input(std::string_view(name), number);
  std::int16_t failure = console::last_error();
  // open_for_input drops the blanks at the end of a name it cannot find, not the tabs.
  const std::string_view without_blanks =
      std::string_view(name).substr(0, name.find_last_not_of(' ') + 1);
  if (names_no_file(failure) && !without_blanks.empty() && without_blanks.back() == '\t') {
    console::open_for_input(std::string_view(name).substr(0, name.find_last_not_of(" \t") + 1),
                            number);
    failure = console::last_error();
  }
  line_count = 1;
  if (failure != 0) return failure;
  loading.number = number;
  loading.finished = false;
  return 0;
}

void load_lines_through(std::int16_t last) {
  const std::int16_t first = loading.next_line;
  const std::int16_t through = std::min(last, line_slots);
  if (loading.finished || first > through) return;
  const console::LinesRead read =
      console::read_lines(loading.number,
                          std::span(line_store)
                              .subspan(static_cast<std::size_t>(first - 1),
                                       static_cast<std::size_t>(through - first + 1)),
                          screen_room);
  const auto k = static_cast<std::int16_t>(first - 1 + static_cast<std::int16_t>(read.count));
  loading.read_failure = read.failure;  // a failed read ends the loading, as read.ended says
  const std::uint32_t room = console::store_figures().free;
  if (room < screen_room) {
    // Line k would leave too little room to draw the screen whole: keep the lines before it (the
    // line is the block stored last, so its room returns at once). A first line that alone
    // fills the store is cut instead, so there is one line.
    StringDescriptor& slot = line_store[static_cast<std::size_t>(k - 1)];
    if (k > 1) {
      console::shorten_string(slot, 0);
      line_count = static_cast<std::int16_t>(k - 1);
    } else {
      const std::uint32_t deficit = screen_room - room;
      console::shorten_string(
          slot, static_cast<std::uint16_t>(slot.length > deficit ? slot.length - deficit : 0));
    }
    loading.finished = true;
    loading.shortfall = Shortfall::string_store;
    return;
  }
  line_count = k;
  if (read.ended) {
    loading.finished = true;
    return;
  }
  loading.next_line = static_cast<std::int16_t>(through + 1);
  // The file is asked for its end after every line, so only a store that filled all its slots
  // with data still to come gets here without reaching the end.
  if (through == line_slots) {
    line_count = no_more_room;
    loading.finished = true;
    loading.shortfall = Shortfall::line_slots;
  }
}

std::int16_t load_lines(Operand file_name) {
  const std::int16_t failure = open_lines(file_name);
  if (failure == 0) load_lines_through(line_slots);
  return failure;
}

std::int16_t next_top_line(std::int16_t top, std::int16_t count, std::int32_t key_code) {
  const int lines = count == no_more_room ? line_slots : count;
  int next = top;
  switch (key_code) {
    case extended_key_code(console::scan_up):
      if (top > 1) next = top - 1;
      break;
    case extended_key_code(console::scan_down):
      if (top < lines) next = top + 1;
      break;
    case extended_key_code(console::scan_page_up):
      if (top > 1) next = std::max(1, top - window_rows);
      break;
    case extended_key_code(console::scan_page_down):
      if (top < lines - window_rows) next = top + window_rows;
      break;
    case extended_key_code(console::scan_home):
      next = 1;
      break;
    case extended_key_code(console::scan_end):
      if (lines - window_rows > top) next = lines - window_rows;
      break;
    default:
      break;
  }
  return static_cast<std::int16_t>(next);
}

std::int32_t read_key_code() {
  const console::KeyPress key = console::next_key();
  const std::int32_t second = key.length > 1 ? key.bytes[1] : 0;
  return key.bytes[0] + 256 * second;
}

void choose_colours() {
  if (console::adapter_kind() == console::AdapterKind::monochrome) {
    text_attribute = 0x07;    // normal text
    status_attribute = 0x70;  // reverse video
    console::beep();
  } else {
    text_attribute = 0x17;    // light grey on blue
    status_attribute = 0x30;  // black on cyan
  }
}

void draw_screen() {
  // The status line, made in place: columns 1 to 38 the line number and the label, 39 to 80
  // the keys.
  std::array<char, 80> status;
  std::size_t at = 0;
  auto add = [&](std::string_view text, std::size_t width) {
    put_padded(std::span(status).subspan(at, width), text);
    at += width;
  };
  char number[8] = {' '};  // the line number after one blank, as number_text gives it
  const char* number_end = std::to_chars(number + 1, number + sizeof number, top_line).ptr;
  add(" Line:", 6);
  add(std::string_view(number, static_cast<std::size_t>(number_end - number)), 7);
  add("File: ", 6);
  add(text_of(file_label), 19);
  add("Quit: {Esc} Move: \x18 \x19  PgUp PgDn Home End ", 42);
  console::put_text_at(std::string_view(status.data(), status.size()), 1, 1, status_attribute);

  // Each window row as one run of cells: the line cut to 80 characters, padded with blanks.
  std::array<char, 80> window_row;
  for (std::int16_t i = 0; i < window_rows; ++i) {
    const int number_of_line = top_line + i;
    put_padded(window_row, number_of_line <= line_slots
                               ? text_of(line_store[static_cast<std::size_t>(number_of_line - 1)])
                               : std::string_view());
    console::put_text_at(std::string_view(window_row.data(), window_row.size()),
                         static_cast<std::int16_t>(i + 2), 1, text_attribute);
  }
}

std::int16_t print_banner() {
  const std::int16_t failures[] = {
      print_banner_line(
          join(join(char_string(0xD5), console::repeat_byte(62, 0xCD)), char_string(0xB8))),
      print_banner_line(join(join(char_string(0xB3), banner_credit), char_string(0xB3))),
      print_banner_line(
          join(join(char_string(0xD4), console::repeat_byte(62, 0xCD)), char_string(0xBE))),
  };
  for (const std::int16_t failure : failures) {
    if (failure != 0) return failure;
  }
  return 0;
}

namespace {

// Takes the argument and opens the file, and loads the first window of it (the whole file when
// it is not on disk). Gives false when the run ends here: the usage text was written, or a
// failure was reported.
bool prepare_view() {
  console::clear_error();
  assign_string(console::command_tail(), typed_argument);
  if (console::last_error() == console::error_out_of_string_space) {
    report_name_too_long();
    return false;
  }
  if (typed_argument.length == 0) {
    console::print_line_stdout("");
    console::print_line_stdout("Type: READ Filename.Ext");
    const std::int16_t failure = console::last_error();
    console::beep();
    if (failure != 0)
      report_failure("read: cannot write to standard output: " + reason_text(failure));
    return false;
  }

  take_argument(typed_argument);
  if (console::last_error() == console::error_out_of_string_space) {
    report_name_too_long();
    return false;
  }

  if (typed_argument.length == 0) {
    report_failure("read: no file name given before the /N switch");
    return false;
  }
  // The name is opened as typed; only a name that does not exist is tried without the blanks
  // and tabs at its end and looked up regardless of letter case.
  const std::int16_t failure = open_lines(typed_argument);
  if (failure != 0) {
    // A name found in none of its forms is named as it was last tried: without the blanks and
    // tabs at its end.
    if (names_no_file(failure)) drop_trailing_separators(typed_argument);
    report_failure("read: cannot open " + quoted_file_name() + ": " + reason_text(failure));
    return false;
  }
  // The first window is all the first frame shows, so for a file on disk it is on the screen
  // before the rest is read; no key is taken until the whole file is in. A pipe, a FIFO or a
  // device can keep a read waiting for its writer, which must not happen with the terminal
  // taken and its break keys off: such a file is read whole first.
  const bool on_disk = console::file_position(loading.number) >= 0;
  load_lines_through(on_disk ? window_rows : line_slots);
  if (loading.read_failure != 0) {
    report_read_failure();
    return false;
  }
  return true;
}

// Takes the terminal and shows the first window, loads the rest of the file, then moves the
// window by the keys until Esc.
void view_file() {
  // Functions given to atexit run in reverse order: registered before the terminal takes its
  // own, this one writes the deferred messages after the terminal has been put back.
  static const bool deferred_registered = std::atexit(write_deferred_messages) == 0;
  static_cast<void>(deferred_registered);
  console::set_text_mode();
  choose_colours();
  console::clear_screen();
  console::hide_cursor();
  top_line = 1;

  draw_screen();
  console::present_screen();
  if (!loading.finished) {
    // The frame's bytes reach a pseudo-terminal's reader through a kernel worker that may be
    // queued on this processor: give way once, so the long load does not hold the frame back.
    sched_yield();
    load_lines_through(line_slots);
  }
  for (;;) {
    const std::int32_t key_code = read_key_code();
    if (key_code == key_escape) break;
    top_line = next_top_line(top_line, line_count, key_code);
    draw_screen();
  }
}

// After Esc: the cursor shown again, the closing banner unless /N, and the note on a read that
// failed or on a file cut short.
void end_view() {
  console::show_cursor();
  if (!no_banner) {
    const std::int16_t banner_failure = print_banner();
    if (banner_failure != 0) {
      report_failure("read: cannot write the closing banner: " + reason_text(banner_failure));
    }
  }
  if (loading.read_failure != 0) {
    report_read_failure();
  } else if (loading.shortfall != Shortfall::none) {
    report_shortfall();
  }
}

}  // namespace

void run_viewer() {
  if (!prepare_view()) return;
  view_file();
  end_view();
}

}  // namespace viewer
