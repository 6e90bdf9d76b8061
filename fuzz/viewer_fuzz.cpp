// The whole viewer, without a terminal, over arbitrary file contents and arbitrary keys, and
// its file-name label over arbitrary arguments.
//
// The run ends with Esc after the input's keys; the last frame must then show the status line
// for the top line the key rules give and the lines of the file as the line-end and Ctrl-Z
// rules cut it, each byte in one cell, in the viewer's two colours. The label must be the one
// the file-name rules give for any argument.
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/files/text_file.h"
#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "console/tty/tty.h"
#include "read/viewer.h"

namespace {

[[noreturn]] void fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "viewer: %s (%ld)\n", what, detail);
  std::abort();
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The upper-cased argument with every "/" read as "\" but the slash of a "/N" switch word (at
// the start or after a blank or tab, and followed by the end, a blank or a tab).
std::string slashes_read(std::string a) {
  const auto blank = [&](std::size_t i) { return a[i] == ' ' || a[i] == '\t'; };
  for (std::size_t i = 0; i < a.size(); ++i) {
    const bool switch_word = a.compare(i, 2, "/N") == 0 && (i == 0 || blank(i - 1)) &&
                             (i + 2 == a.size() || blank(i + 2));
    if (a[i] == '/' && !switch_word) a[i] = '\\';
  }
  return a;
}

// The label by the file-name rules, for the upper-cased argument with its slashes read.
std::string reference_label(const std::string& a) {
  const std::size_t colon = a.find(':');
  const std::string drive = colon == std::string::npos ? "" : a.substr(0, colon + 1);
  std::string w = a;
  if (!w.empty() && w.back() == '\\') w.pop_back();
  std::string extension;
  if (const std::size_t dot = w.rfind('.'); dot != std::string::npos) {
    extension = w.substr(dot, 4);
    w.resize(dot);
  }
  const std::size_t slash = w.rfind('\\');
  const std::string t = slash == std::string::npos ? w : w.substr(slash + 1);
  return drive + "\\" + (t.size() > 8 ? t.substr(t.size() - 8) : t) + extension;
}

// The lines of the file by the line rules; ended tells whether the data ended within them.
std::vector<std::string> reference_lines(const std::string& data, bool& ended) {
  std::vector<std::string> lines;
  std::size_t at = 0;
  ended = false;
  while (lines.size() < 2000) {
    std::string line;
    while (at < data.size() && data[at] != '\r' && data[at] != '\x1a') line += data[at++];
    if (at < data.size() && data[at] == '\r') {
      ++at;
      if (at < data.size() && data[at] == '\n') ++at;
    }
    lines.push_back(line);
    if (at == data.size() || data[at] == '\x1a') {
      ended = true;
      break;
    }
  }
  return lines;
}

int next_top(int top, int count, std::int32_t key) {
  switch (key) {
    case viewer::extended_key_code(console::scan_up):
      return top > 1 ? top - 1 : top;
    case viewer::extended_key_code(console::scan_down):
      return top < count ? top + 1 : top;
    case viewer::extended_key_code(console::scan_page_up):
      return top > 1 ? std::max(top - 24, 1) : top;
    case viewer::extended_key_code(console::scan_page_down):
      return top < count - 24 ? top + 24 : top;
    case viewer::extended_key_code(console::scan_home):
      return 1;
    case viewer::extended_key_code(console::scan_end):
      return count - 24 > top ? count - 24 : top;
    default:
      return top;
  }
}

void check_row(int row, std::string wanted, std::int16_t attribute) {
  wanted.resize(80, ' ');
  const console::ScreenBuffer& buffer = console::screen_buffer();
  for (int column = 1; column <= 80; ++column) {
    const auto byte = static_cast<std::uint8_t>(wanted[static_cast<std::size_t>(column - 1)]);
    if (buffer.character(row, column) != byte) fail("a wrong character on row", row * 100 + column);
    if (buffer.attribute(row, column) != static_cast<std::uint8_t>(attribute)) {
      fail("a wrong colour on row", row * 100 + column);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);

  // The label of an arbitrary argument.
  console::start_program();
  {
    const std::string argument = input.ConsumeRandomLengthString(120);
    console::StringDescriptor held;
    console::assign_string(console::make_string(argument), held);
    viewer::take_argument(held);
    if (console::text_of(viewer::file_label) != reference_label(slashes_read(upper(argument)))) {
      fail("a wrong label");
    }
    // The name left to open is the argument as typed, cut where the upper-cased one was cut.
    if (argument.compare(0, held.length, console::text_of(held)) != 0) fail("a wrong file name");
    console::release_string(held);
  }

  // A run over a file and keys.
  console::start_program();
  console::use_headless_display(true);
  struct Key {
    console::KeyPress press;
    std::int32_t code;
  };
  static const Key keys[] = {
      {console::KeyPress::extended(console::scan_up), viewer::extended_key_code(console::scan_up)},
      {console::KeyPress::extended(console::scan_down),
       viewer::extended_key_code(console::scan_down)},
      {console::KeyPress::extended(console::scan_page_up),
       viewer::extended_key_code(console::scan_page_up)},
      {console::KeyPress::extended(console::scan_page_down),
       viewer::extended_key_code(console::scan_page_down)},
      {console::KeyPress::extended(console::scan_home),
       viewer::extended_key_code(console::scan_home)},
      {console::KeyPress::extended(console::scan_end),
       viewer::extended_key_code(console::scan_end)},
      {console::KeyPress::extended(59), 59 * 256},
      {console::KeyPress::character('x'), 'x'},
      {console::KeyPress::character(0), 0}};
  std::vector<std::int32_t> typed;
  const auto key_count = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  for (std::size_t i = 0; i < key_count; ++i) {
    const Key& key = keys[input.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
    console::queue_key(key.press);
    typed.push_back(key.code);
  }
  console::queue_key(console::KeyPress::character(27));
  const auto repeat = input.ConsumeIntegralInRange<std::size_t>(1, 8);
  const std::string piece = input.ConsumeRemainingBytesAsString();
  std::string content;
  for (std::size_t i = 0; i < repeat && content.size() < 12000; ++i) content += piece;

  const int fd = memfd_create("file", 0);
  if (fd < 0) fail("memfd_create");
  if (write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    fail("write");
  }
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const char* argv[] = {"read", name.c_str(), "/N"};
  console::set_command_line(3, argv);
  viewer::run_viewer();
  close(fd);

  bool ended = false;
  const std::vector<std::string> lines = reference_lines(content, ended);
  const int count = ended ? static_cast<int>(lines.size()) : 2000;
  if (viewer::line_count != (ended ? count : -1)) fail("line_count", viewer::line_count);
  int top = 1;
  for (const std::int32_t code : typed) top = next_top(top, count, code);
  if (viewer::top_line != top) fail("top_line", viewer::top_line);

  std::string status = " Line: " + std::to_string(top);
  status.resize(13, ' ');
  status += "File: " + reference_label(slashes_read(upper(name + " /N")));
  status.resize(38, ' ');
  status += "Quit: {Esc} Move: \x18 \x19  PgUp PgDn Home End ";
  check_row(1, status, viewer::status_attribute);
  for (int row = 2; row <= 25; ++row) {
    const auto index = static_cast<std::size_t>(top + row - 3);
    check_row(row, index < lines.size() ? lines[index].substr(0, 80) : "", viewer::text_attribute);
  }
  if (console::exit_status() != 0) fail("a failure was reported");
  return 0;
}
