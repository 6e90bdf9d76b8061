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

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/input/keyboard.h"
#include "console/runtime/command_line.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"
#include "read/viewer.h"
#include "support/reference/viewer_rules.h"

namespace {

// The screen model without a terminal, showing standard output as the terminal would.
console::ModelDisplay screen_with_stdout(true);

[[noreturn]] void fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "viewer: %s (%ld)\n", what, detail);
  std::abort();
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
    if (console::text_of(viewer::file_label) != reference::viewer_label(argument)) {
      fail("a wrong label");
    }
    // The name left to open is the argument as typed, cut where the upper-cased one was cut.
    if (argument.compare(0, held.length, console::text_of(held)) != 0) fail("a wrong file name");
    console::release_string(held);
  }

  // A run over a file and keys.
  console::start_program();
  console::use_display(screen_with_stdout);
  using reference::Move;
  struct Key {
    console::KeyPress press;
    Move move;
  };
  static const Key keys[] = {
      {console::KeyPress::extended(console::scan_up), Move::up},
      {console::KeyPress::extended(console::scan_down), Move::down},
      {console::KeyPress::extended(console::scan_page_up), Move::page_up},
      {console::KeyPress::extended(console::scan_page_down), Move::page_down},
      {console::KeyPress::extended(console::scan_home), Move::home},
      {console::KeyPress::extended(console::scan_end), Move::end},
      {console::KeyPress::extended(console::scan_f1), Move::none},
      {console::KeyPress::character('x'), Move::none},
      {console::KeyPress::character(0), Move::none}};
  std::vector<Move> typed;
  const auto key_count = input.ConsumeIntegralInRange<std::size_t>(0, 64);
  for (std::size_t i = 0; i < key_count; ++i) {
    const Key& key = keys[input.ConsumeIntegralInRange<std::size_t>(0, std::size(keys) - 1)];
    console::queue_key(key.press);
    typed.push_back(key.move);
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
  const std::vector<std::string> lines = reference::viewer_lines(content, &ended);
  const int count = ended ? static_cast<int>(lines.size()) : 2000;
  if (viewer::line_count != (ended ? count : -1)) fail("line_count", viewer::line_count);
  int top = 1;
  for (const Move move : typed) top = reference::next_top(top, count, move);
  if (viewer::top_line != top) fail("top_line", viewer::top_line);

  check_row(1, reference::status_line(top, reference::viewer_label(name + " /N")),
            viewer::status_attribute);
  for (int row = 2; row <= 25; ++row) {
    const auto index = static_cast<std::size_t>(top + row - 3);
    check_row(row, index < lines.size() ? lines[index].substr(0, 80) : "", viewer::text_attribute);
  }
  if (console::exit_status() != 0) fail("a failure was reported");
  return 0;
}
