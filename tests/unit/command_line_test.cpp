/*
 * Feeds argument vectors to the runtime and checks the one string that command_tail makes of them:
 * the arguments after the program name joined by single blanks, with leading blanks and tabs
 * dropped and inner or trailing blanks kept. Each row starts the program afresh before it sets its
 * arguments.
 */
#include "console/runtime/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"

namespace {

// The argument as a trace shows it: control bytes and bytes beyond ASCII by their numbers.
std::string shown(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    // Where char is signed, byte 0xE9 would print as -23; the cast makes it 233.
    const auto u = static_cast<unsigned char>(c);
    if (u < 32 || u > 126)
      out.append("<").append(std::to_string(u)).append(">");
    else
      out += c;
  }
  return out;
}

TEST(command_line, command_tail_joins_arguments_and_drops_leading_blanks) {
  std::string long_path(4001, 'p');  // "/" and 4000 letters
  long_path[0] = '/';
  struct Row {
    std::vector<const char*> argv;
    std::string tail;
  };
  // The rows hold bare pointers, so long_path must outlive them and stay unmodified from here on.
  const std::vector<Row> rows = {
      {{"read", " \t A "}, "A "},
      {{"read", "notes.txt", "/n"}, "notes.txt /n"},
      {{"read", "a", "b  c", "d "}, "a b  c d "},
      {{"read", "", "A"}, "A"},
      {{"read", "  ", "\t"}, ""},
      {{"read"}, ""},
      {{"read", long_path.c_str()}, long_path},
  };
  for (const Row& row : rows) {
    std::string shown_argv;
    for (const char* argument : row.argv) {
      shown_argv += '[';
      shown_argv += shown(argument);
      shown_argv += ']';
    }
    SCOPED_TRACE(shown_argv);
    console::start_program();
    console::set_command_line(static_cast<int>(row.argv.size()), row.argv.data());
    EXPECT_EQ(console::text_of(console::command_tail()), row.tail);
  }
  console::start_program();
  EXPECT_EQ(console::command_tail().length, 0);  // start_program forgets the arguments
}

}  // namespace
