/*
 * Checks the operations that build, cut, search and convert strings in a fixed-size string store,
 * by their text, the error code they record and the bytes they leave in use. Tables of cases drive
 * the tests, often through a function pointer that runs one operation when the loop reaches it.
 * The store and the last error code are shared by the whole process, so a test calls start_program
 * before it allocates anything. The byte counts rest on one rule: a non-empty string takes its
 * length plus a two-byte header, an empty one takes nothing. An operation releases a temporary
 * operand once read but leaves a variable alone, so a forgotten release shows up as extra bytes.
 */
#include "console/runtime/string_ops.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"
#include "store_helpers.h"

namespace {

using console::StringDescriptor;
using store_helpers::free_room;
using store_helpers::leave_room;
using store_helpers::set;
using store_helpers::text;
using store_helpers::whole;

// Every live block of the store is accounted for, once the freed ones are dropped: the bytes
// still used are exactly the strings expected to hold text.
void expect_only_live(std::uint32_t live_bytes) {
  // Released blocks can stay among the live ones until compaction, so the figures are exact only
  // after this call. The count passed in includes headers: "NAME" alone is 4 + 2 = 6. Compaction
  // may move live strings, so a position noted earlier does not hold afterwards.
  console::compact_store();
  EXPECT_EQ(console::store_figures().used, live_bytes);
  EXPECT_EQ(free_room(), whole - live_bytes);
}

// Runs join over the kinds of operand it accepts and checks after each case that only the variable
// still occupies the store.
TEST(string_ops, join_of_constants_variables_and_temporaries) {
  console::start_program();
  StringDescriptor name;
  set(name, "NAME");
  // The lambdas capture nothing, so they convert to plain function pointers. Calling them in the
  // loop, not while the table is built, keeps one case's strings out of another's byte count.
  struct Case {
    const char* label;
    StringDescriptor& (*make)(StringDescriptor&);
    const char* expected;
  };
  const Case cases[] = {
      {"constant + constant",
       [](StringDescriptor&) -> StringDescriptor& { return console::join("File: ", "x.txt"); },
       "File: x.txt"},
      {"variable + constant",
       [](StringDescriptor& n) -> StringDescriptor& { return console::join(n, ".EXT"); },
       "NAME.EXT"},
      {"temporary + variable",
       [](StringDescriptor& n) -> StringDescriptor& {
         // No name is kept for this temporary, so join itself has to release it. If it did not,
         // the check for live bytes would find 3 + 2 = 5 bytes too many.
         return console::join(console::make_string("my "), n);
       },
       "my NAME"},
      {"temporary + temporary",
       [](StringDescriptor&) -> StringDescriptor& {
         // The number brings a leading space in the place of a sign, so two spaces and " 25" give
         // three spaces before the digits.
         return console::join(console::spaces(2), console::number_text(25));
       },
       "   25"},
      {"empty + variable",
       [](StringDescriptor& n) -> StringDescriptor& { return console::join("", n); }, "NAME"},
      {"variable + itself",
       [](StringDescriptor& n) -> StringDescriptor& { return console::join(n, n); }, "NAMENAME"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // The store is set up once for the whole table, so the code is cleared here to tie the check
    // below to this case alone.
    console::clear_error();
    StringDescriptor& result = c.make(name);
    EXPECT_TRUE(console::is_temporary(result));
    EXPECT_EQ(text(result), c.expected);
    EXPECT_EQ(text(name), "NAME");
    EXPECT_EQ(console::last_error(), 0);
    // The result is a temporary that belongs to the caller. Its text must be read before this
    // call, and without the release "NAMENAME" would add 10 bytes to the 6 expected.
    console::release_string(result);
    // Only the variable is left: temporary operands were released once read.
    expect_only_live(6);
  }
}

// Positions count from 1 and counts are clamped to the text: in the 12 bytes of "Hello, world",
// the last 5 and the piece from position 8 are both "world".
TEST(string_ops, cutting_pieces) {
  console::start_program();
  StringDescriptor s;
  set(s, "Hello, world");
  struct Case {
    const char* label;
    StringDescriptor& (*make)(StringDescriptor&);
    const char* expected;
  };
  const Case cases[] = {
      {"left 5",
       [](StringDescriptor& v) -> StringDescriptor& { return console::left_string(v, 5); },
       "Hello"},
      {"left 0",
       [](StringDescriptor& v) -> StringDescriptor& { return console::left_string(v, 0); }, ""},
      {"left -3",
       [](StringDescriptor& v) -> StringDescriptor& { return console::left_string(v, -3); }, ""},
      {"left past the end",
       [](StringDescriptor& v) -> StringDescriptor& { return console::left_string(v, 100); },
       "Hello, world"},
      {"right 5",
       [](StringDescriptor& v) -> StringDescriptor& { return console::right_string(v, 5); },
       "world"},
      {"right past the end",
       [](StringDescriptor& v) -> StringDescriptor& { return console::right_string(v, 40); },
       "Hello, world"},
      {"right -1",
       [](StringDescriptor& v) -> StringDescriptor& { return console::right_string(v, -1); }, ""},
      {"mid 8 to the end",
       [](StringDescriptor& v) -> StringDescriptor& { return console::mid_string(v, 8); }, "world"},
      {"mid 1, 4",
       [](StringDescriptor& v) -> StringDescriptor& { return console::mid_string(v, 1, 4); },
       "Hell"},
      {"mid 0 counts as 1",
       [](StringDescriptor& v) -> StringDescriptor& { return console::mid_string(v, 0, 2); }, "He"},
      {"mid 12, 5: last byte",
       [](StringDescriptor& v) -> StringDescriptor& { return console::mid_string(v, 12, 5); }, "d"},
      {"mid 13: past the end",
       [](StringDescriptor& v) -> StringDescriptor& { return console::mid_string(v, 13); }, ""},
      {"mid 3, 0",
       [](StringDescriptor& v) -> StringDescriptor& { return console::mid_string(v, 3, 0); }, ""},
      {"left of a temporary",
       [](StringDescriptor& v) -> StringDescriptor& {
         // Here the operand is itself a result: the 14-byte upper-case copy must be gone after the
         // cut, or the count of live bytes below would be 28.
         return console::left_string(console::upper_case(v), 4);
       },
       "HELL"},
      {"mid of a constant",
       [](StringDescriptor&) -> StringDescriptor& { return console::mid_string("abcdef", 2, 3); },
       "bcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    StringDescriptor& result = c.make(s);
    EXPECT_EQ(text(result), c.expected);
    EXPECT_EQ(text(s), "Hello, world");
    console::release_string(result);
    // Just the variable remains, 12 bytes of text and 2 of header.
    expect_only_live(14);
  }
  // Negative counts, a start of 0 and a start past the end are ordinary input, not errors, so the
  // code is still 0 after the whole table.
  EXPECT_EQ(console::last_error(), 0);
}

// A result is a position from 1 in the whole haystack, not an offset from start: searching
// "abcabc" for "bc" from 3 gives 5. A result of 0 means not found.
TEST(string_ops, find_string_positions) {
  struct Case {
    const char* haystack;
    const char* needle;
    std::int16_t start;
    std::int16_t expected;
  };
  const Case cases[] = {
      {"read.txt /n", "/", 1, 10},
      {"abcabc", "bc", 1, 2},
      {"abcabc", "bc", 3, 5},  // at or after start
      {"abcabc", "bc", 6, 0},
      {"abcabc", "x", 1, 0},
      {"abc", "", 2, 2},  // an empty needle is found at start
      {"abc", "", 4, 4},  // ... up to one past the end
      {"abc", "", 5, 0},
      {"abc", "abcd", 1, 0},
      {"abc", "a", 0, 1},  // a start below 1 counts as 1
      {"", "", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << '"' << c.haystack << "\" \"" << c.needle << "\" " << c.start);
    // An empty store for each case lets the check at the end demand that nothing at all is left in
    // use.
    console::start_program();
    EXPECT_EQ(console::find_string(c.haystack, c.needle, c.start), c.expected);
    // The same with the haystack as a temporary: it is released after the search.
    EXPECT_EQ(console::find_string(console::make_string(c.haystack), c.needle, c.start),
              c.expected);
    expect_only_live(0);
  }
}

TEST(string_ops, converting_bytes_and_numbers) {
  struct Case {
    const char* label;
    StringDescriptor& (*make)();
    // A std::string, unlike the plain pointers in the other tables, keeps its length, so expected
    // texts with zero bytes are compared in full.
    std::string expected;
  };
  const Case cases[] = {
      {"upper_case changes a to z only",
       []() -> StringDescriptor& {
         // The characters next to both letter ranges, { and ` around a to z, @ and [ around A to
         // Z, catch a range test that is off by one. The two bytes above 0x7F must pass unchanged.
         return console::upper_case("abcdefghijklmnopqrstuvwxyz{`@[AZ 09\xE9\x81");
       },
       "ABCDEFGHIJKLMNOPQRSTUVWXYZ{`@[AZ 09\xE9\x81"},
      {"upper_case of empty", []() -> StringDescriptor& { return console::upper_case(""); }, ""},
      {"repeat_byte 3 of 0xCD", []() -> StringDescriptor& { return console::repeat_byte(3, 0xCD); },
       "\xCD\xCD\xCD"},
      {"repeat_byte of a zero byte",
       []() -> StringDescriptor& { return console::repeat_byte(2, 0); }, std::string(2, '\0')},
      {"repeat_byte -1", []() -> StringDescriptor& { return console::repeat_byte(-1, 'x'); }, ""},
      {"spaces 4", []() -> StringDescriptor& { return console::spaces(4); }, "    "},
      {"spaces 0", []() -> StringDescriptor& { return console::spaces(0); }, ""},
      {"number 25", []() -> StringDescriptor& { return console::number_text(25); }, " 25"},
      {"number -7", []() -> StringDescriptor& { return console::number_text(-7); }, "-7"},
      {"number 0", []() -> StringDescriptor& { return console::number_text(0); }, " 0"},
      {"number 32767", []() -> StringDescriptor& { return console::number_text(32767); }, " 32767"},
      {"number -32768", []() -> StringDescriptor& { return console::number_text(-32768); },
       "-32768"},
      {"char 65", []() -> StringDescriptor& { return console::char_string(65); }, "A"},
      {"char 321 keeps the low 8 bits",
       []() -> StringDescriptor& { return console::char_string(321); }, "A"},
      {"char 0", []() -> StringDescriptor& { return console::char_string(0); },
       std::string(1, '\0')},
      {"char -1", []() -> StringDescriptor& { return console::char_string(-1); }, "\xFF"},
      {"make_string keeps zero bytes",
       []() -> StringDescriptor& { return console::make_string(std::string_view("a\0b", 3)); },
       std::string("a\0b", 3)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // Results are not released in this loop; starting afresh empties the store instead, which the
    // check of the free run relies on.
    console::start_program();
    StringDescriptor& result = c.make();
    EXPECT_TRUE(console::is_temporary(result));
    EXPECT_EQ(text(result), c.expected);
    // " 25" takes 3 + 2 = 5 bytes. An empty result takes no block, not even a header, so the whole
    // store stays free.
    EXPECT_EQ(free_room(), c.expected.empty() ? whole : whole - c.expected.size() - 2);
  }
}

// When the joined text does not fit, join keeps as many leading bytes as there is room for after
// the header and records 14. With 7 bytes of room, 7 - 2 = 5 of the 6 bytes survive: "abcde".
TEST(string_ops, join_in_a_nearly_full_store_gives_the_first_and_records_14) {
  struct Case {
    std::uint32_t room;  // after compaction
    std::string expected;
    std::int16_t error;
  };
  const Case cases[] = {
      {8, "abcdef", 0},               // exact fit
      {7, "abcde", 14},               // the first and as much of the second as fits
      {5, "abc", 14},                 // a copy of the first
      {4, "ab", 14},    {2, "", 14},  // a header alone: empty, nothing taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room);
    console::start_program();
    StringDescriptor a, b, dropped, filler;
    set(a, "abc");
    set(b, "def");
    // The dropped block must hold at least one byte of text to exist, hence the limit of 3: room 8
    // needs a text of 6, while room 2 would need an empty text, which takes no block.
    if (c.room >= 3) {
      // The store is full; compaction finds the room in a dropped block.
      set(dropped, std::string(c.room - 2, 'x'));
      // The filler goes in after the dropped string and uses up the free run. Releasing the
      // dropped string first would let the filler take that space too, and there would be no hole
      // for compaction to recover.
      leave_room(filler, 0);
      console::release_string(dropped);
    } else {
      leave_room(filler, c.room);
    }
    StringDescriptor& result = console::join(a, b);
    EXPECT_EQ(text(result), c.expected);
    EXPECT_EQ(console::last_error(), c.error);
    // A non-empty result uses the room to the last byte. An empty one gives up its header as well,
    // so the 2 bytes stay free.
    EXPECT_EQ(free_room(), c.expected.empty() ? 2u : 0u);
    EXPECT_EQ(text(a), "abc");
    EXPECT_EQ(text(b), "def");
  }
}

TEST(string_ops, operands_are_read_after_compaction_moves_them) {
  // Compaction moves each operand down by less than its length, so its old bytes are
  // overwritten: an operation that read the text before asking for room would copy garbage.
  for (const bool temporary_first : {false, true}) {
    SCOPED_TRACE(temporary_first ? "temporary first" : "variable first");
    console::start_program();
    StringDescriptor dropped, a, filler;
    set(dropped, "x");
    set(a, "first");
    // The 22 bytes are chosen to force compaction inside join: "-second-" takes 10 and leaves 12,
    // but the result needs 5 + 8 + 2 = 15. The 3 bytes of the dropped "x" make up exactly the
    // difference.
    leave_room(filler, 22);
    console::release_string(dropped);
    // Noted before join, since compaction updates the position in the descriptor itself.
    const std::uint16_t a_position = a.position;
    StringDescriptor& b = console::make_string("-second-");
    const std::uint16_t b_position = b.position;
    StringDescriptor& result = temporary_first ? console::join(b, a) : console::join(a, b);
    EXPECT_EQ(a.position, a_position - 3);
    EXPECT_EQ(text(result), temporary_first ? "-second-first" : "first-second-");
    // Both operands slide down by the 3 bytes of the dropped block, and the result follows
    // directly after the second one, whose block is 8 + 2 = 10 bytes long.
    EXPECT_EQ(result.position, b_position - 3 + 10);
    EXPECT_EQ(console::last_error(), 0);
    EXPECT_EQ(b.length, 0);  // released once read
  }
}

TEST(string_ops, results_in_a_full_store_are_cut_not_refused) {
  console::start_program();
  StringDescriptor filler;
  // Six bytes leave room for a header and 4 bytes of text, so each result below is its first 4
  // bytes: the right 6 of "abcdefgh" are "cdefgh", cut to "cdef".
  leave_room(filler, 6);
  struct Case {
    const char* label;
    StringDescriptor& (*make)();
    const char* expected;
  };
  const Case cases[] = {
      {"make_string", []() -> StringDescriptor& { return console::make_string("abcdefgh"); },
       "abcd"},
      {"upper_case", []() -> StringDescriptor& { return console::upper_case("abcdefgh"); }, "ABCD"},
      {"right_string", []() -> StringDescriptor& { return console::right_string("abcdefgh", 6); },
       "cdef"},
      {"spaces", []() -> StringDescriptor& { return console::spaces(10); }, "    "},
      {"number_text", []() -> StringDescriptor& { return console::number_text(-12345); }, "-123"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console::clear_error();
    StringDescriptor& result = c.make();
    EXPECT_EQ(text(result), c.expected);
    EXPECT_EQ(console::last_error(), 14);
    console::release_string(result);
    // Brings the released 6 bytes back into the free run, so that the next case starts with the
    // same room.
    console::compact_store();
  }
}

// An operation writes its result's bytes and none past them: at the top of a full store the
// byte after a result lies outside the store. The free run is first left holding a marker, so
// a byte written past a result shows there.
TEST(string_ops, results_write_nothing_past_their_last_byte) {
  struct Case {
    const char* label;
    StringDescriptor& (*make)();
    const char* expected;
  };
  const Case cases[] = {
      {"make_string", []() -> StringDescriptor& { return console::make_string("abc"); }, "abc"},
      {"join", []() -> StringDescriptor& { return console::join("ab", "cd"); }, "abcd"},
      {"left_string", []() -> StringDescriptor& { return console::left_string("abcdef", 3); },
       "abc"},
      {"right_string", []() -> StringDescriptor& { return console::right_string("abcdef", 2); },
       "ef"},
      {"mid_string", []() -> StringDescriptor& { return console::mid_string("abcdef", 2, 3); },
       "bcd"},
      {"upper_case", []() -> StringDescriptor& { return console::upper_case("abc"); }, "ABC"},
      {"repeat_byte", []() -> StringDescriptor& { return console::repeat_byte(3, 'z'); }, "zzz"},
      {"number_text", []() -> StringDescriptor& { return console::number_text(42); }, " 42"},
      {"char_string", []() -> StringDescriptor& { return console::char_string('A'); }, "A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    console::start_program();
    {
      // The marker is far longer than the results, whose largest block is 4 + 2 = 6 bytes, so the
      // byte after a result still falls among its q's.
      StringDescriptor marker;
      set(marker, std::string(64, 'q'));
    }  // released: its bytes stay in the free run
    // Moves the start of the free run back to where the marker's block began without clearing its
    // bytes, so the result is laid over the marker.
    console::compact_store();
    StringDescriptor& result = c.make();
    EXPECT_EQ(text(result), c.expected);
    // The position is the index of the text's first byte in the store, so this sum is the first
    // index past the result: for "abcd" at p, the bytes are p to p + 3 and the one checked is p +
    // 4. A terminating zero written there would replace the q.
    EXPECT_EQ(console::store_area()[std::size_t{result.position} + result.length], 'q');
    console::release_string(result);
  }
}

}  // namespace
