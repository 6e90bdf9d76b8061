/*
 * Plays the box demo on a screen model without a terminal and checks what each stage leaves in the
 * character and attribute cells. run_dialogue starts the runtime, queues the first keys and
 * installs a script that is called at each wait; the script looks at the screen and returns the
 * keys to press next. On a colour adapter a full run has three waits: the box, the question and
 * the closing screen. Attributes are compared as hex bytes with the background in the high digit
 * and the foreground in the low one, so 4E is 14 on 4.
 */
#include "boxdemo/demo.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "console/tty/display.h"
#include "screen_dump.h"

namespace {

// The screen model without a terminal; standard output stays standard output.
console::ModelDisplay screen_only(false);

using console::Cursor;
using console::KeyPress;
using Keys = std::vector<KeyPress>;

// Makes one key press per byte, control characters included: "5,15,40,1,14,4\r" gives 15 presses,
// the last of them Enter.
Keys keys(std::string_view text) {
  Keys out;
  for (char c : text) out.push_back(KeyPress::character(static_cast<std::uint8_t>(c)));
  return out;
}

// Puts b's presses after a's, in typing order. The left side is taken by value, so a shared
// constant such as escape is not changed by being added to.
Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const Keys escape = keys("\x1b");
const Keys up = {KeyPress::extended(console::scan_up)};
const Keys f1 = {KeyPress::extended(console::scan_f1)};

// What the user does at one wait: look at the screen (the test's checks) and press keys.
using Wait = std::function<Keys()>;

// Runs the whole dialogue without a terminal. first_keys are typed before the program starts
// (they reach the first number entry, which discards nothing); waits[i] runs when the i-th wait
// has discarded the waiting keys and finds none, and its keys are pressed then. Gives the number of
// waits met. A wait beyond the script is a failure and is answered with Esc, which always ends the
// run.
std::size_t run_dialogue(const Keys& first_keys, std::vector<Wait> waits,
                         console::AdapterKind kind = console::AdapterKind::colour) {
  console::start_program();
  console::use_display(screen_only);
  console::set_model_adapter_kind(kind);
  for (const KeyPress& key : first_keys) console::queue_key(key);
  std::size_t next = 0;
  // The lambda holds next and waits by reference and is valid only while this call runs. That is
  // why the script is taken out again before the return: a later wait would otherwise call into
  // dead locals.
  console::use_key_script([&] {
    Keys pressed = escape;
    if (next < waits.size()) {
      pressed = waits[next]();
    } else {
      ADD_FAILURE() << "the dialogue waited more often than scripted";
    }
    // Waits beyond the script are counted too, so the result can exceed waits.size() and the
    // caller's exact comparison then fails as well.
    ++next;
    return pressed;
  });
  boxdemo::run_demo();
  console::use_key_script(nullptr);
  return next;
}

using screen_dump::attribute_rows;
using screen_dump::repeated;

// A region is given as top, left, bottom, right, counted from 1. The dump drops trailing blanks
// and ends each row with a newline, so a blank row is just "\n".
std::string row_text(int row) {
  return screen_dump::text({row, 1, row, 80});
}
std::string row_attributes(int row) {
  return screen_dump::attributes({row, 1, row, 80});
}
std::string letters(char letter, int count) {
  return std::string(static_cast<std::size_t>(count), letter);
}

// The dumps give UTF-8 text, while the screen buffer holds one-byte character codes. A border cell
// is therefore three bytes in an expected string but one column on the screen; count cells, not
// bytes, when changing these rows.
const std::string full = "\u2588";
const std::string upper = "\u2580";
const std::string lower = "\u2584";

// The expected column is 41 minus half the length, rounded down. Length 49 gives 41 - 24 = 17 and
// covers columns 17-65, with 16 free on the left and 15 on the right. Lengths 80 and 81 both give
// column 1.
TEST(demo, center_column_leaves_the_odd_column_on_the_left) {
  struct Case {
    std::size_t length;
    std::int16_t column;
  };
  const Case cases[] = {{0, 41},  {1, 41},  {2, 40},  {18, 32}, {34, 24},
                        {49, 17}, {58, 12}, {60, 11}, {80, 1},  {81, 1}};
  for (const Case& c : cases) {
    EXPECT_EQ(boxdemo::center_column(std::string(c.length, 'x')), c.column) << c.length;
  }
}

TEST(demo, print_centered_prints_in_the_current_colours_and_leaves_the_cursor_after_it) {
  console::start_program();
  console::set_color(14, 4);
  boxdemo::print_centered(7, "abc");
  EXPECT_EQ(screen_dump::text({7, 40, 7, 42}), "abc\n");
  // One cell on either side of the text is dumped as well, to show that the colours 4E stop
  // exactly at columns 40 and 42.
  EXPECT_EQ(screen_dump::attributes({7, 39, 7, 43}), "074E4E4E07\n");
  EXPECT_EQ(console::cursor(), (Cursor{7, 43, true}));
}

// Clearing in 15 on 1 first gives each cell the attribute 1F, so the check also shows that
// painting keeps the current colours. Filling row 24 up to column 80 must leave the cursor on row
// 25 without scrolling.
TEST(demo, patterns_fill_rows_1_to_24_with_their_characters) {
  for (std::int16_t pattern = 1; pattern <= 21; ++pattern) {
    SCOPED_TRACE(pattern);
    console::start_program();
    console::set_color(15, 1);
    console::clear_screen();
    boxdemo::paint_pattern(pattern);
    const console::ScreenBuffer& screen = console::screen_buffer();
    for (int row = 1; row <= 24; ++row) {
      // Patterns 1 and 2 use a letter per row, 'a' to 'x' and 'A' to 'X'. The others use one code
      // for the whole screen, from 173 + 3 = 176 up to 173 + 21 = 194, which is the 0xC2 checked
      // at the end.
      const int code = pattern == 1 ? 'a' + row - 1 : pattern == 2 ? 'A' + row - 1 : 173 + pattern;
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(screen.character(row, column), code) << row << "," << column;
        ASSERT_EQ(screen.attribute(row, column), 0x1F) << row << "," << column;
      }
    }
    EXPECT_EQ(row_text(25), "\n");  // row 25 stays blank and nothing scrolled
    EXPECT_EQ(console::cursor(), (Cursor{25, 1, true}));
  }
  EXPECT_EQ(console::screen_buffer().character(1, 1), 0xC2);  // pattern 21: ┬
}

TEST(demo, first_entry_screen_shows_the_prompt_lines_and_the_typed_line) {
  auto at_the_box = [] {
    // The prompt is 58 columns wide and starts at column 12, so 11 pattern letters remain on each
    // side: 11 + 58 + 11 = 80.
    EXPECT_EQ(row_text(1), letters('a', 11) +
                               " Enter box Size and color with commas between the numbers " +
                               letters('a', 11) + "\n");
    EXPECT_EQ(row_attributes(1), attribute_rows({"1F*11 0B*58 1F*11"}));
    EXPECT_EQ(row_text(2), letters('b', 16) + "   top%, Bottom%, Wide%, boxcolr%, fgd%, bkgd%   " +
                               letters('b', 15) + "\n");
    EXPECT_EQ(row_attributes(2), attribute_rows({"1F*16 4F*49 1F*15"}));
    // The typed line sits in the field and kept its colours; the field's rest is blank.
    EXPECT_EQ(row_text(3), letters('c', 31) + "20,22,10,1,14,4   " + letters('c', 31) + "\n");
    EXPECT_EQ(row_attributes(3), attribute_rows({"1F*31 07*18 1F*31"}));
    // The typed numbers put the box at rows 20-22, clear of the prompt lines, so rows 4-19 must
    // still show the untouched pattern.
    for (int row = 4; row <= 19; ++row) {
      EXPECT_EQ(row_text(row), letters(static_cast<char>('a' + row - 1), 80) + "\n");
    }
    EXPECT_EQ(row_attributes(25), attribute_rows({"1F*80"}));
    return escape;
  };
  EXPECT_EQ(run_dialogue(keys("20,22,10,1,14,4\r"), {at_the_box}), 1u);
  EXPECT_FALSE(console::cursor().visible);
}

TEST(demo, example_box_question_and_closing_screen) {
  // The three waits follow one complete run, and each lambda's checks describe the screen before
  // its own keys are pressed.
  std::vector<Wait> waits;
  waits.push_back([] {
    // The example box over pattern 1: rows 5-15, columns 20-60.
    EXPECT_EQ(screen_dump::text({5, 19, 5, 63}), "e" + full + repeated(upper, 39) + full + "eee\n");
    EXPECT_EQ(screen_dump::text({10, 19, 10, 63}),
              "j" + full + std::string(39, ' ') + full + "jjj\n");
    EXPECT_EQ(screen_dump::text({15, 19, 15, 63}),
              "o" + full + repeated(lower, 39) + full + "ooo\n");
    EXPECT_EQ(screen_dump::text({16, 19, 16, 63}), letters('p', 45) + "\n");
    // The border is 4E and the interior 1E, from box colour 1, foreground 14 and background 4. The
    // shadow changes attributes only: columns 61-62 from row 6 on and columns 21-62 of row 16 turn
    // 07 while the pattern letters stay readable.
    EXPECT_EQ(screen_dump::attributes({5, 19, 16, 63}),
              attribute_rows({"1F 4E*41 1F*3", "1F 4E 1E*39 4E 07*2 1F", "1F 4E 1E*39 4E 07*2 1F",
                              "1F 4E 1E*39 4E 07*2 1F", "1F 4E 1E*39 4E 07*2 1F",
                              "1F 4E 1E*39 4E 07*2 1F", "1F 4E 1E*39 4E 07*2 1F",
                              "1F 4E 1E*39 4E 07*2 1F", "1F 4E 1E*39 4E 07*2 1F",
                              "1F 4E 1E*39 4E 07*2 1F", "1F 4E*41 07*2 1F", "1F*2 07*42 1F"}));
    EXPECT_FALSE(console::cursor().visible);
    return keys("x");
  });
  waits.push_back([] {
    EXPECT_EQ(screen_dump::text({12, 12, 12, 69}),
              " PRESS 'Y' to try another BACKGROUND and box dimensions...\n");
    EXPECT_EQ(screen_dump::attributes({12, 11, 12, 70}), attribute_rows({"1F 0F*58 1F"}));
    // Columns 40 and 41 turn black inside the box's interior.
    EXPECT_EQ(screen_dump::text({14, 39, 14, 42}), "\n");
    EXPECT_EQ(screen_dump::attributes({14, 39, 14, 42}), attribute_rows({"1E 0F*2 1E"}));
    EXPECT_EQ(console::cursor(), (Cursor{14, 40, true}));
    return escape;  // Esc at the question leads to the closing screen
  });
  waits.push_back([] {
    // The question stays above the closing box: rows 14-22, columns 18-62.
    EXPECT_EQ(screen_dump::text({12, 12, 12, 69}),
              " PRESS 'Y' to try another BACKGROUND and box dimensions...\n");
    EXPECT_EQ(screen_dump::text({14, 18, 14, 62}), full + repeated(upper, 43) + full + "\n");
    EXPECT_EQ(screen_dump::text({16, 18, 16, 62}),
              full + "     Hope you liked this little demo...    " + full + "\n");
    EXPECT_EQ(screen_dump::text({22, 18, 22, 62}), full + repeated(lower, 43) + full + "\n");
    // Columns 17-65 are 49 cells: one of pattern, the 45 of the box, then two of shadow and one of
    // pattern. On row 16 the 34 letters of the message begin at column 24, which splits the 43
    // interior cells into 5 + 34 + 4.
    EXPECT_EQ(screen_dump::attributes({14, 17, 23, 65}),
              attribute_rows({"1F 2F*45 1F*3", "1F 2F 4F*43 2F 07*2 1F",
                              "1F 2F 4F*5 4E*34 4F*4 2F 07*2 1F", "1F 2F 4F*43 2F 07*2 1F",
                              "1F 2F 4F*43 2F 07*2 1F", "1F 2F 4F*43 2F 07*2 1F",
                              "1F 2F 4F*43 2F 07*2 1F", "1F 2F 4F*43 2F 07*2 1F",
                              "1F 2F*45 07*2 1F", "1F*2 07*46 1F"}));
    // Taking the bells here, inside the wait, shows that the closing screen has rung once before
    // it waits for a key.
    EXPECT_EQ(console::take_pending_bells(), 1);
    EXPECT_FALSE(console::cursor().visible);
    return keys("k");
  });
  EXPECT_EQ(run_dialogue(keys("5,15,40,1,14,4\r"), waits), 3u);
  // An ordinary key at the closing screen resets the colours to 07; Esc there leaves them as they
  // were, as a later test checks.
  EXPECT_EQ(console::current_attribute(), 0x07);
  EXPECT_FALSE(console::cursor().visible);
}

TEST(demo, credit_line_is_centred_inside_the_closing_box) {
  run_dialogue(keys("\r"),
               {[] { return keys("x"); }, [] { return keys("n"); }, [] { return escape; }});
  // Columns 19-61 are the interior; the text stands between them in 15 on 4.
  const std::string inside = screen_dump::text({18, 19, 18, 61});
  // Strips the padding to leave the bare text. If the row were blank, nothing but the newline
  // would be found, the erase would empty the string and the assertion below would stop the test.
  std::string words = inside.substr(inside.find_first_not_of(' '));
  words.erase(words.find_last_not_of(" \n") + 1);
  ASSERT_FALSE(words.empty());
  // The text may be 42 columns at most: it then starts at 41 - 21 = 20 and ends at 61, the last
  // interior column. With 43 it would start at 20 too and run into the border at 62.
  EXPECT_LE(words.size(), 42u);
  const int start = 41 - static_cast<int>(words.size()) / 2;
  EXPECT_EQ(screen_dump::text({18, start, 18, start + static_cast<int>(words.size()) - 1}),
            words + "\n");
  EXPECT_EQ(screen_dump::attributes({18, 19, 18, 61}), attribute_rows({"4F*43"}));
}

TEST(demo, y_and_Y_go_to_the_next_pattern_and_21_is_followed_by_1) {
  std::vector<int> seen;  // the character of row 24, column 1 at each box
  std::vector<Wait> waits;
  for (int cycle = 1; cycle <= 22; ++cycle) {
    // Row 24, column 1 identifies the pattern because the box asked for lies at rows 2-3 and
    // leaves that cell alone.
    waits.push_back([&seen] {
      seen.push_back(console::screen_buffer().character(24, 1));
      return keys("x");
    });
    const char answer = cycle % 2 == 0 ? 'Y' : 'y';
    // The answer and the next number line are pressed together: the question takes the first key
    // and the following number entry reads the rest. Both variables are captured by value because
    // they are gone when the script runs. The 22nd answer is "n", which leads to the closing
    // screen.
    waits.push_back([answer, cycle] {
      return cycle == 22 ? keys("n") : keys(std::string(1, answer)) + keys("2,3,10,0,14,4\r");
    });
  }
  waits.push_back([] { return escape; });
  // 22 cycles with two waits each, plus the closing screen, make 45.
  EXPECT_EQ(run_dialogue(keys("2,3,10,0,14,4\r"), waits), 45u);
  std::vector<int> expected = {'x', 'X'};
  for (int pattern = 3; pattern <= 21; ++pattern) expected.push_back(173 + pattern);
  expected.push_back('x');
  EXPECT_EQ(seen, expected);
}

TEST(demo, esc_on_the_box_ends_at_once) {
  EXPECT_EQ(run_dialogue(keys("5,15,40,1,14,4\r"), {[] { return escape; }}), 1u);
  EXPECT_EQ(row_text(12).find("PRESS"), std::string::npos);
  EXPECT_EQ(console::current_attribute(), 0x4E);  // the box's colours, not reset
  // No bell and no question text show that the run stopped at the box and never reached the
  // closing screen.
  EXPECT_EQ(console::take_pending_bells(), 0);
}

// Up and F1 are extended keys without a character. They must move the dialogue on from the box and
// from the question just as letters do.
TEST(demo, other_keys_answer_the_waits_like_any_key) {
  bool closing_shown = false;
  const std::size_t waits =
      run_dialogue(keys("5,15,40,1,14,4\r"), {[] { return up; }, [] { return f1; },
                                              [&] {
                                                closing_shown = row_text(16).find("Hope you") !=
                                                                std::string::npos;
                                                return escape;
                                              }});
  EXPECT_EQ(waits, 3u);
  EXPECT_TRUE(closing_shown);
  EXPECT_EQ(console::current_attribute(), 0x4F);  // Esc ends without resetting the colours
}

TEST(demo, keys_pressed_while_drawing_never_answer_a_wait) {
  // The Esc typed after the line and the "y"s pressed with the answer are discarded by the next
  // wait: the dialogue goes on to the question and then to the closing screen.
  const std::size_t waits =
      run_dialogue(keys("5,15,40,1,14,4\r") + escape,
                   {[] { return keys("xyyy"); }, [] { return keys("n"); },
                    [] {
                      EXPECT_NE(row_text(16).find("Hope you"), std::string::npos);
                      return keys("q");
                    }});
  EXPECT_EQ(waits, 3u);
}

// Width 60 gives columns 10-70, wider than the closing box at 18-62, and the rows end at 8, well
// above row 14. Both side borders must survive the closing screen.
TEST(demo, closing_screen_keeps_the_last_box_where_it_is_not_covered) {
  run_dialogue(keys("3,8,60,2,14,4\r"),
               {[] { return keys("x"); }, [] { return keys("q"); }, [] { return keys("k"); }});
  // The user's box (rows 3-8, columns 10-70) is above the closing box.
  EXPECT_EQ(screen_dump::text({5, 10, 5, 10}), full + "\n");
  EXPECT_EQ(screen_dump::text({5, 70, 5, 70}), full + "\n");
  EXPECT_EQ(screen_dump::attributes({5, 10, 5, 10}), "4E\n");
  EXPECT_EQ(screen_dump::text({14, 18, 14, 62}), full + repeated(upper, 43) + full + "\n");
}

// The warning comes before any number entry, so no first keys are needed and Esc ends the run at
// the first wait.
TEST(demo, monochrome_warning_then_esc_ends_with_the_cursor_hidden) {
  const std::size_t waits = run_dialogue(
      {}, {[] {
        EXPECT_EQ(screen_dump::text({10, 17, 10, 65}),
                  "Oops.... Can't run this with a monochrome monitor\n");
        EXPECT_EQ(screen_dump::text({12, 11, 12, 70}),
                  "Because all I can test is COLOR. Sorry... Press <Esc> to END\n");
        // All 25 rows are 0 on 7, including the two message rows, so the warning is printed in the
        // same colours that the screen was cleared with.
        EXPECT_EQ(screen_dump::attributes(), attribute_rows(std::vector<std::string>(25, "70*80")));
        EXPECT_EQ(screen_dump::text({1, 1, 9, 80}), std::string(9, '\n'));
        EXPECT_EQ(console::cursor(), (Cursor{14, 42, true}));
        return escape;
      }},
      console::AdapterKind::monochrome);
  EXPECT_EQ(waits, 1u);
  EXPECT_FALSE(console::cursor().visible);
}

TEST(demo, monochrome_warning_then_any_key_starts_with_pattern_1) {
  int corner = 0;
  // The "k" answers the warning and the rest of that answer is read by the number entry, so the
  // second wait is already the one on the box.
  const std::size_t waits = run_dialogue({},
                                         {[] { return keys("k") + keys("5,15,40,1,14,4\r"); },
                                          [&] {
                                            corner = console::screen_buffer().character(24, 1);
                                            return escape;
                                          }},
                                         console::AdapterKind::monochrome);
  EXPECT_EQ(waits, 2u);
  EXPECT_EQ(corner, 'x');
}

TEST(demo, hostile_numbers_still_reach_the_question) {
  // The lines try both ends of the signed 16-bit range, a top above the screen, an empty entry and
  // numbers written with &H. Whatever box results, each run must still meet exactly three waits.
  const char* lines[] = {"-32768,32767,32767,8,31,15", "32767,-32768,-32768,1,2,3",
                         "-500,500,30000,1,14,4", "", "&HFFFF,&H7FFF,&H8000,-1,-1,-1"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    bool asked = false;
    const std::size_t waits = run_dialogue(
        keys(line) + keys("\r"), {[] { return keys("x"); },
                                  [&] {
                                    asked = row_text(12).find("PRESS 'Y'") != std::string::npos;
                                    return escape;
                                  },
                                  [] { return escape; }});
    EXPECT_EQ(waits, 3u);
    EXPECT_TRUE(asked);
  }
}

}  // namespace
