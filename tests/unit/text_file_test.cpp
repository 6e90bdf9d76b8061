#include "console/files/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"
#include "support/line_reading.h"
#include "support/temp_directory.h"
#include "tests/viewer_texts.h"

namespace {

using console::last_error;
using viewer_texts::numbered_lines;

// Shows a byte string with CR, LF, Ctrl-Z and other control bytes spelled out.
std::string shown(const std::string& bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '\r')
      out += "<CR>";
    else if (c == '\n')
      out += "<LF>";
    else if (c == 26)
      out += "<^Z>";
    else if (u < 32 || u > 126)
      out.append("<").append(std::to_string(u)).append(">");
    else
      out += c;
  }
  return out;
}

// Opens a file by a name held outside the store, as a constant text.
void open_file(const std::string& name, std::int16_t number) {
  console::open_for_input(std::string_view(name), number);
}

// Reads a line and gives its text, releasing the temporary so the store stays empty.
std::string read_text(std::int16_t number) {
  console::StringDescriptor& line = console::read_line(number);
  std::string text(console::text_of(line));
  console::release_string(line);
  return text;
}

// Fills the store so that exactly free_bytes stay free (after compaction); the filler string
// stays alive as long as the returned descriptor.
void fill_store_leaving(console::StringDescriptor& filler, std::uint32_t free_bytes) {
  const std::uint32_t take = console::string_store_size - free_bytes;
  ASSERT_GE(take, 3u);
  console::assign_string(console::new_temporary(static_cast<std::int32_t>(take - 2)), filler);
  ASSERT_EQ(console::store_figures().free, free_bytes);
}

// One call on an open file and what it must give: a line (text, code, position after it) or
// an end-of-file answer (answer, code, position after it). Position -1: not checked.
struct Step {
  enum Kind { line, end } kind;
  std::string text;       // the line expected (line steps)
  std::int16_t answer;    // the answer expected (end steps)
  std::int16_t code;      // last_error after the call
  std::int64_t position;  // file position after the call
};
Step line(std::string text, std::int16_t code, std::int64_t position) {
  return {Step::line, std::move(text), 0, code, position};
}
Step end(std::int16_t answer, std::int16_t code, std::int64_t position) {
  return {Step::end, {}, answer, code, position};
}

struct ScriptRow {
  const char* what;
  std::string bytes;
  std::vector<Step> steps;
};

constexpr std::int16_t past_end = console::error_input_past_end;
const std::string ctrl_z(1, '\x1a');

std::vector<ScriptRow> line_end_rows() {
  const std::string a300(300, 'a');
  const std::string a255(255, 'b');
  const std::string a256(256, 'c');
  const std::string a511(511, 'd');
  return {
      {"two lines ended by CR LF",
       "AB\r\nCD\r\n",
       {line("AB", 0, 4), end(0, 0, 4), line("CD", 0, 8), end(-1, 0, 8)}},
      {"no final line end", "AB\r\nCD", {line("AB", 0, 4), line("CD", past_end, 6), end(-1, 0, 6)}},
      {"empty file", "", {line("", past_end, 0), end(-1, 0, 0), line("", past_end, 0)}},
      {"CR LF alone", "\r\n", {line("", 0, 2), end(-1, 0, 2)}},
      {"a lone CR ends a line", "AB\rCD\r\n", {line("AB", 0, 3), line("CD", 0, 7), end(-1, 0, 7)}},
      {"a lone LF belongs to the line", "AB\nCD\r\n", {line("AB\nCD", 0, 7), end(-1, 0, 7)}},
      {"CR CR LF gives an empty line",
       "AB\r\r\nCD",
       {line("AB", 0, 3), end(0, 0, 3), line("", 0, 5), line("CD", past_end, 7)}},
      {"Ctrl-Z in the middle stays for at_end_of_file, which consumes it",
       "AB" + ctrl_z + "CD\r\n",
       {line("AB", past_end, 2), end(-1, 0, 3), end(0, 0, 3), line("CD", 0, 7), end(-1, 0, 7)}},
      {"CR LF Ctrl-Z", "AB\r\n" + ctrl_z, {line("AB", 0, 4), end(-1, 0, 5), end(-1, 0, 5)}},
      {"Ctrl-Z alone",
       ctrl_z,
       {line("", past_end, 0), line("", past_end, 0), end(-1, 0, 1), end(-1, 0, 1)}},
      {"Ctrl-Z after a CR is looked at and stays",
       "AB\r" + ctrl_z,
       {line("AB", past_end, 3), end(-1, 0, 4)}},
      {"final CR: looking for its LF meets the end",
       "AB\r",
       {line("AB", past_end, 3), end(-1, 0, 3)}},
      {"Ctrl-Z ending the last line",
       "AB\r\nCD" + ctrl_z,
       {line("AB", 0, 4), line("CD", past_end, 6), end(-1, 0, 7)}},
      {"trailing blanks and a tab are kept", "A\tB  \r\n", {line("A\tB  ", 0, 7)}},
      {"zero bytes and high bytes are kept",
       std::string("A\0\xff", 3) + "\r\n",
       {line(std::string("A\0\xff", 3), 0, 5)}},
      {"a line of 300 bytes", a300 + "\r\nX", {line(a300, 0, 302), line("X", past_end, 303)}},
      {"CR on byte 256 of a piece, LF on byte 257",
       a255 + "\r\nX",
       {line(a255, 0, 257), line("X", past_end, 258)}},
      {"CR on byte 256 of a piece, a line after it",
       a255 + "\rXY\r\n",
       {line(a255, 0, 256), line("XY", 0, 260)}},
      {"CR on the first byte of the second piece",
       a256 + "\r\nX",
       {line(a256, 0, 258), line("X", past_end, 259)}},
      {"CR on byte 256 of the second piece",
       a511 + "\r\n\r\n",
       {line(a511, 0, 513), line("", 0, 515), end(-1, 0, 515)}},
  };
}

// Runs the steps of a row on the open file number 1; positions are checked when asked.
void run_steps(const ScriptRow& row, bool check_positions) {
  for (std::size_t i = 0; i < row.steps.size(); ++i) {
    const Step& step = row.steps[i];
    SCOPED_TRACE("step " + std::to_string(i + 1));
    if (step.kind == Step::line) {
      EXPECT_EQ(shown(read_text(1)), shown(step.text));
    } else {
      EXPECT_EQ(console::at_end_of_file(1), step.answer);
    }
    EXPECT_EQ(last_error(), step.code);
    if (check_positions) {
      EXPECT_EQ(console::file_position(1), step.position);
    }
    // The returned line was released; nothing of the buffer stays taken.
    console::compact_store();
    EXPECT_EQ(console::store_figures().free, console::string_store_size);
  }
}

TEST(text_file, line_ends_and_ctrl_z_in_a_regular_file) {
  const support::TempDirectory directory;
  for (const ScriptRow& row : line_end_rows()) {
    SCOPED_TRACE(std::string(row.what) + ": " + shown(row.bytes));
    console::start_program();
    open_file(directory.write_file("lines.txt", row.bytes), 1);
    ASSERT_EQ(last_error(), 0);
    run_steps(row, true);
  }
}

TEST(text_file, line_ends_and_ctrl_z_through_a_fifo_with_push_back) {
  const support::TempDirectory directory;
  const std::string fifo = directory.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const ScriptRow& row : line_end_rows()) {
    SCOPED_TRACE(std::string(row.what) + ": " + shown(row.bytes));
    console::start_program();
    // Holding both ends lets the reader open without waiting; the bytes stay in the FIFO
    // once the writer is gone, and after them the reader sees the end.
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, row.bytes.data(), row.bytes.size()),
              static_cast<ssize_t>(row.bytes.size()));
    open_file(fifo, 1);
    ::close(writer);
    ASSERT_EQ(last_error(), 0);
    EXPECT_EQ(console::file_position(1), -1);  // a FIFO has no position to move
    run_steps(row, false);
  }
}

TEST(text_file, pipe_bytes_read_ahead_come_back_in_order) {
  console::start_program();
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  // A pipe reopened through /proc reads the same data, as a file given by name would.
  const std::string bytes = "first\rsecond\r\n" + std::string(600, 'z') + "\rlast";
  ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  open_file("/proc/self/fd/" + std::to_string(ends[0]), 1);
  ::close(ends[1]);
  ::close(ends[0]);
  ASSERT_EQ(last_error(), 0);
  EXPECT_EQ(read_text(1), "first");
  EXPECT_EQ(console::at_end_of_file(1), 0);
  EXPECT_EQ(console::at_end_of_file(1), 0);  // the byte looked at is given back each time
  EXPECT_EQ(read_text(1), "second");
  EXPECT_EQ(read_text(1), std::string(600, 'z'));
  EXPECT_EQ(read_text(1), "last");
  EXPECT_EQ(last_error(), past_end);
  EXPECT_EQ(console::at_end_of_file(1), -1);
}

TEST(text_file, lf_arriving_after_the_cr_in_a_later_write_is_consumed) {
  const support::TempDirectory directory;
  const std::string fifo = directory.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  console::start_program();
  const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  open_file(fifo, 1);
  ASSERT_EQ(last_error(), 0);
  // The first read may end right after the CR; the reader then waits for the byte after it.
  std::thread later([writer] {
    const std::string first = "AB\r";
    const std::string second = "\nCD\r\n";
    [[maybe_unused]] ssize_t written = ::write(writer, first.data(), first.size());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    written = ::write(writer, second.data(), second.size());
    ::close(writer);
  });
  EXPECT_EQ(read_text(1), "AB");
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(read_text(1), "CD");
  EXPECT_EQ(last_error(), 0);
  later.join();
  EXPECT_EQ(console::at_end_of_file(1), -1);
}

TEST(text_file, read_error_gives_the_system_code_an_empty_line_and_true) {
  // Reading a process's own memory at address 0 fails with EIO on Linux.
  console::start_program();
  open_file("/proc/self/mem", 1);
  ASSERT_EQ(last_error(), 0);
  EXPECT_EQ(read_text(1), "");
  EXPECT_EQ(last_error(), EIO);
  EXPECT_EQ(console::at_end_of_file(1), -1);
  EXPECT_EQ(last_error(), EIO);
  console::compact_store();
  EXPECT_EQ(console::store_figures().free, console::string_store_size);
}

// Bytes of the test's own memory that end where a page of it cannot be read (it lies past the
// end of the file mapped there), read through /proc/self/mem from their first byte: every
// read that reaches past them fails with EIO.
class MemoryBeforeAHole {
 public:
  explicit MemoryBeforeAHole(const std::string& bytes) {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const int memory = ::memfd_create("before_a_hole", MFD_CLOEXEC);
    if (memory < 0 || ::ftruncate(memory, static_cast<off_t>(page_)) != 0 || bytes.size() > page_) {
      throw std::runtime_error("no memory file");
    }
    void* area = ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    ::close(memory);
    if (area == MAP_FAILED) throw std::runtime_error("no mapping");
    area_ = static_cast<char*>(area);
    start_ = area_ + page_ - bytes.size();
    std::memcpy(start_, bytes.data(), bytes.size());
  }
  ~MemoryBeforeAHole() { ::munmap(area_, 2 * page_); }
  MemoryBeforeAHole(const MemoryBeforeAHole&) = delete;
  MemoryBeforeAHole& operator=(const MemoryBeforeAHole&) = delete;

  // Opens /proc/self/mem as number and moves its position to the first of the bytes.
  void open_as(std::int16_t number) const {
    const int descriptor = ::open("/dev/null", O_RDONLY | O_CLOEXEC);  // the next one given out
    ASSERT_GE(descriptor, 0);
    ::close(descriptor);
    open_file("/proc/self/mem", number);
    ASSERT_EQ(last_error(), 0);
    const auto address = static_cast<off_t>(reinterpret_cast<std::uintptr_t>(start_));
    ASSERT_EQ(::lseek(descriptor, address, SEEK_SET), address);
  }

 private:
  std::size_t page_ = 0;
  char* area_ = nullptr;
  char* start_ = nullptr;
};

// A read that fails ends read_lines as the end of the data does, after the line it was read
// for, which keeps the bytes read before it; the failure gives the system's code. The calls one
// by one meet the same failure.
TEST(text_file, read_lines_stops_at_a_read_that_fails) {
  const struct {
    const char* what;
    std::string bytes;  // before the hole; none: /proc/self/mem from address 0
    std::vector<std::string> lines;
  } cases[] = {
      {"the first read fails", "", {""}},
      {"a read for a line fails", "AB\r\nCD", {"AB", "CD"}},
      {"the end test after a line fails", "AB\r\nCD\r\n", {"AB", "CD"}},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.what);
    for (const bool one_by_one : {false, true}) {
      SCOPED_TRACE(one_by_one ? "read_line and at_end_of_file" : "read_lines");
      console::start_program();
      std::unique_ptr<MemoryBeforeAHole> memory;
      if (row.bytes.empty()) {
        open_file("/proc/self/mem", 1);
      } else {
        memory = std::make_unique<MemoryBeforeAHole>(row.bytes);
        ASSERT_NO_FATAL_FAILURE(memory->open_as(1));
      }
      std::array<console::StringDescriptor, 4> lines;
      std::vector<std::string> texts;
      if (one_by_one) {
        for (console::StringDescriptor& slot : lines) {
          console::assign_string(console::read_line(1), slot);
          texts.emplace_back(console::text_of(slot));
          if (console::at_end_of_file(1) != 0) break;
        }
      } else {
        const console::LinesRead read = console::read_lines(1, lines, 0);
        EXPECT_TRUE(read.ended);
        EXPECT_EQ(read.failure, EIO);
        for (std::size_t k = 0; k < read.count; ++k) texts.emplace_back(console::text_of(lines[k]));
      }
      EXPECT_EQ(last_error(), EIO);
      EXPECT_EQ(texts, row.lines);
      for (console::StringDescriptor& slot : lines) console::release_string(slot);
    }
  }
  // Without a failure there is none to give.
  const support::TempDirectory directory;
  console::start_program();
  open_file(directory.write_file("a.txt", "AB\r\nCD\r\n"), 1);
  std::array<console::StringDescriptor, 4> lines;
  const console::LinesRead read = console::read_lines(1, lines, 0);
  EXPECT_EQ(read.count, 2u);
  EXPECT_TRUE(read.ended);
  EXPECT_EQ(read.failure, 0);
  for (console::StringDescriptor& slot : lines) console::release_string(slot);
}

// A terminal gives no byte for a Ctrl-D typed at the start of a line, and a read after that
// waits for more: that first end is the end of the file, and the terminal is not read again.
TEST(text_file, ctrl_d_at_a_terminal_ends_the_file_for_good) {
  // The pseudo-terminal's line mode takes what the master writes as typed lines; after the
  // first Ctrl-D more is typed, and Ctrl-Ds that end reads which wait for them.
  const std::string typed =
      "AB\n\x04"
      "CD\n\x04\x04";
  for (const bool one_by_one : {false, true}) {
    SCOPED_TRACE(one_by_one ? "read_line and at_end_of_file" : "read_lines");
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const std::string terminal = ::ptsname(master);
    const int slave = ::open(terminal.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(slave, 0);
    termios settings;
    ASSERT_EQ(::tcgetattr(slave, &settings), 0);
    settings.c_lflag |= ICANON;
    settings.c_cc[VEOF] = 4;
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &settings), 0);
    ::close(slave);
    ASSERT_EQ(::write(master, typed.data(), typed.size()), static_cast<ssize_t>(typed.size()));

    console::start_program();
    open_file(terminal, 1);
    ASSERT_EQ(last_error(), 0);
    if (one_by_one) {
      EXPECT_EQ(read_text(1), "AB\n");
      EXPECT_EQ(last_error(), past_end);
      EXPECT_EQ(console::at_end_of_file(1), -1);
      EXPECT_EQ(read_text(1), "");
      EXPECT_EQ(last_error(), past_end);
      EXPECT_EQ(console::at_end_of_file(1), -1);
    } else {
      std::array<console::StringDescriptor, 4> lines;
      const console::LinesRead read = console::read_lines(1, lines, 0);
      EXPECT_EQ(read.count, 1u);
      EXPECT_TRUE(read.ended);
      EXPECT_EQ(console::text_of(lines[0]), "AB\n");
      for (console::StringDescriptor& slot : lines) console::release_string(slot);
    }
    console::start_program();  // closes the terminal
    ::close(master);
  }
}

TEST(text_file, bad_or_unopened_numbers_give_empty_lines_and_true) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("a.txt", "AB\r\n");
  for (const std::int16_t number :
       {std::int16_t{-1}, std::int16_t{0}, std::int16_t{2}, std::int16_t{15}, std::int16_t{16}}) {
    SCOPED_TRACE("number " + std::to_string(number));
    console::start_program();
    open_file(file, 1);
    EXPECT_EQ(read_text(number), "");
    EXPECT_EQ(last_error(), console::error_bad_file_number);
    EXPECT_EQ(console::store_figures().free, console::string_store_size);
    EXPECT_EQ(console::at_end_of_file(number), -1);
    EXPECT_EQ(last_error(), console::error_bad_file_number);
    EXPECT_EQ(console::file_position(1), 0);  // the open file is untouched
  }
}

TEST(text_file, full_store_reads_nothing_and_raises_14) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("a.txt", "AB\r\n");
  for (const std::uint32_t room : {0u, 1u, 2u}) {
    SCOPED_TRACE("free bytes " + std::to_string(room));
    console::start_program();
    open_file(file, 1);
    console::StringDescriptor filler;
    fill_store_leaving(filler, room);
    console::StringDescriptor& got = console::read_line(1);
    EXPECT_EQ(got.length, 0);
    EXPECT_EQ(last_error(), console::error_out_of_string_space);
    EXPECT_EQ(console::file_position(1), 0);
    EXPECT_EQ(console::store_figures().free, room);  // no room taken
    console::release_string(filler);
  }
}

TEST(text_file, line_longer_than_the_room_comes_in_parts_that_fit) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("a.txt", "ABCDEFGHIJ\r\nK\r\n");
  console::start_program();
  open_file(file, 1);
  console::StringDescriptor filler;
  fill_store_leaving(filler, 6);  // room for a 4-byte line and its header
  struct Expected {
    std::string text;
    std::int16_t code;
    std::int64_t position;
  };
  const std::vector<Expected> parts = {
      {"ABCD", console::error_out_of_string_space, 4},
      {"EFGH", console::error_out_of_string_space, 8},
      {"IJ", 0, 12},
      {"K", 0, 15},
  };
  for (const Expected& part : parts) {
    SCOPED_TRACE(part.text);
    EXPECT_EQ(read_text(1), part.text);
    EXPECT_EQ(last_error(), part.code);
    EXPECT_EQ(console::file_position(1), part.position);
  }
  EXPECT_EQ(console::at_end_of_file(1), -1);
}

TEST(text_file, line_that_just_fits_with_its_cr_still_consumes_the_lf) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("a.txt", "ABC\r\nD");
  // Room for the line and its CR only: the byte after the CR is read where the CR lay.
  console::start_program();
  open_file(file, 1);
  console::StringDescriptor filler;
  fill_store_leaving(filler, 6);
  console::StringDescriptor& got = console::read_line(1);
  EXPECT_EQ(console::text_of(got), "ABC");
  EXPECT_EQ(last_error(), 0);
  EXPECT_EQ(console::file_position(1), 5);
  // The line keeps its length + 2 bytes; the rest of the buffer is free again.
  EXPECT_EQ(console::store_figures().free, 1u);
}

TEST(text_file, returned_line_keeps_only_its_own_room) {
  const support::TempDirectory directory;
  console::start_program();
  open_file(directory.write_file("a.txt", "0123456789\r\n\r\n"), 1);
  console::StringDescriptor kept;
  console::assign_string(console::read_line(1), kept);
  EXPECT_EQ(console::text_of(kept), "0123456789");
  EXPECT_EQ(console::store_figures().free, console::string_store_size - 12u);
  EXPECT_EQ(console::read_line(1).length, 0);  // an empty line costs nothing
  EXPECT_EQ(console::store_figures().free, console::string_store_size - 12u);
}

// --- several lines in one call ---

// Both ways, through a file and through a pipe, which gives its read-ahead back through the
// push-back.
void check_scene(const std::string& what, const support::LinesScene& scene) {
  SCOPED_TRACE(what + ": " + shown(scene.bytes.substr(0, 120)));
  for (const support::LinesSource source :
       {support::LinesSource::file, support::LinesSource::pipe}) {
    SCOPED_TRACE(source == support::LinesSource::file ? "file" : "pipe");
    const support::LinesOutcome one_by_one = support::read_scene(scene, source, true);
    const support::LinesOutcome read = support::read_scene(scene, source, false);
    EXPECT_EQ(support::reading_difference(read, one_by_one), "");
  }
}

TEST(text_file, read_lines_gives_what_the_calls_one_by_one_give) {
  constexpr std::uint32_t all = console::string_store_size;
  for (const ScriptRow& row : line_end_rows()) {
    check_scene(row.what, {row.bytes, all, 8, 0, false});
  }
  // 252 bytes of lines, so that what follows starts on byte 253 of the first piece.
  std::string prefix;
  for (int k = 0; k < 21; ++k) prefix += "0123456789\r\n";
  ASSERT_EQ(prefix.size(), 252u);
  const std::string mixed = "a\r\n\r\n\rb\r\r\nc\nd\r\n\r\r\n" + std::string(3, '\0') + "\r\n";
  const struct {
    std::string what;
    support::LinesScene scene;
  } scenes[] = {
      {"lines run across the pieces", {numbered_lines(300), all, 48, 0, false}},
      {"a CR ends the first piece, its LF starts the next",
       {prefix + "abc\r\n" + "next\r\n", all, 48, 0, false}},
      {"a line end ends the first piece", {prefix + "ab\r\n" + "next\r\n", all, 48, 0, false}},
      {"a line ends the file with the first piece", {prefix + "ab\r\n", all, 48, 0, false}},
      {"empty lines, lone CRs and lone LFs among CR LF lines",
       {mixed + mixed + mixed, all, 48, 0, false}},
      {"lines ended by lone CRs", {numbered_lines(60, 0, "\r"), all, 48, 0, false}},
      {"a Ctrl-Z after some lines, data behind it",
       {numbered_lines(5) + "\x1a" + "more\r\n", all, 48, 0, false}},
      {"a Ctrl-Z in the piece after the first",
       {numbered_lines(40) + "\x1a" + "more\r\n", all, 48, 0, false}},
      {"the store fills in the middle of a line", {numbered_lines(60), 200, 48, 0, false}},
      {"the store fills on a line's CR", {"0123456789\r\n0123\r\n", 18, 48, 0, false}},
      {"reading stops at the room to keep", {numbered_lines(60), 400, 48, 150, false}},
      {"former texts released, a freed block compacted away",
       {numbered_lines(60), 300, 40, 0, true}},
      {"fewer descriptors than lines", {numbered_lines(30), all, 3, 0, false}},
  };
  for (const auto& [what, scene] : scenes) check_scene(what, scene);

  // Files of random bytes, biased to line ends, against random stores.
  std::mt19937 random(20261225);
  const auto pick = [&random](std::uint32_t bound) {
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(random);
  };
  for (int round = 0; round < 150; ++round) {
    std::string bytes;
    const std::uint32_t size = pick(4) == 0 ? pick(3000) : pick(400);
    for (std::uint32_t i = 0; i < size; ++i) {
      const std::uint32_t roll = pick(100);
      bytes += roll < 10   ? '\r'
               : roll < 16 ? '\n'
               : roll < 17 ? '\x1a'
               : roll < 18 ? '\0'
                           : static_cast<char>('a' + roll % 26);
    }
    const std::uint32_t rooms[] = {all, all, 3000, 400, 120, 40, 9, 5, 3, 2};
    const std::uint32_t keeps[] = {0, 0, 0, 50, 300};
    check_scene("random file " + std::to_string(round),
                {bytes, rooms[pick(10)], 1 + pick(support::most_scene_slots), keeps[pick(5)],
                 pick(3) == 0});
  }
}

TEST(text_file, endless_and_huge_inputs_load_one_buffer_per_line) {
  const support::TempDirectory directory;
  // A 1 GiB file of zeros without a line end (sparse, so it costs no disk).
  const std::string huge = directory.file("huge");
  {
    const int fd = ::open(huge.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
  }
  for (const std::string& name : {std::string("/dev/zero"), huge}) {
    SCOPED_TRACE(name);
    console::start_program();
    open_file(name, 1);
    ASSERT_EQ(last_error(), 0);
    const std::string first = read_text(1);
    EXPECT_EQ(first, std::string(console::max_string_length, '\0'));
    EXPECT_EQ(last_error(), console::error_out_of_string_space);
    EXPECT_EQ(console::at_end_of_file(1), 0);
    if (name == huge) {
      EXPECT_EQ(console::file_position(1), console::max_string_length);
    }
    EXPECT_EQ(read_text(1).size(), console::max_string_length);
  }
}

TEST(text_file, null_device_is_at_its_end_at_once) {
  console::start_program();
  open_file("/dev/null", 1);
  ASSERT_EQ(last_error(), 0);
  EXPECT_EQ(read_text(1), "");
  EXPECT_EQ(last_error(), past_end);
  EXPECT_EQ(console::at_end_of_file(1), -1);
}

TEST(text_file, file_numbers_run_out_after_fifteen) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("a.txt", "AB\r\n");
  console::start_program();
  for (std::int16_t expected = 1; expected <= 15; ++expected) {
    const std::int16_t number = console::next_free_file_number();
    ASSERT_EQ(number, expected);
    open_file(file, number);
    ASSERT_EQ(last_error(), 0);
  }
  EXPECT_EQ(console::next_free_file_number(), -1);
  open_file(file, -1);
  EXPECT_EQ(last_error(), console::error_bad_file_number);
  open_file(file, 16);
  EXPECT_EQ(last_error(), console::error_bad_file_number);
  // start_program frees them all again.
  console::start_program();
  EXPECT_EQ(console::next_free_file_number(), 1);
  EXPECT_EQ(read_text(1), "");
  EXPECT_EQ(last_error(), console::error_bad_file_number);
}

TEST(text_file, number_in_use_raises_55_and_keeps_its_file) {
  const support::TempDirectory directory;
  console::start_program();
  open_file(directory.write_file("first.txt", "first\r\n"), 3);
  ASSERT_EQ(last_error(), 0);
  open_file(directory.write_file("second.txt", "second\r\n"), 3);
  EXPECT_EQ(last_error(), console::error_file_already_open);
  EXPECT_EQ(read_text(3), "first");
  EXPECT_EQ(console::next_free_file_number(), 1);
}

TEST(text_file, open_failures_raise_their_codes_and_leave_the_number_free) {
  const support::TempDirectory directory;
  directory.write_file("plain.txt", "x");
  directory.make_directory("folder");
  struct Row {
    std::string name;
    std::int16_t code;
  };
  const std::vector<Row> rows = {
      {directory.file("missing.txt"), console::error_file_not_found},
      {directory.file("MISSING.TXT"), console::error_file_not_found},
      {directory.file("folder/missing.txt"), console::error_file_not_found},
      {directory.file("nowhere/missing.txt"), console::error_path_not_found},
      {directory.file("NOWHERE\\MISSING.TXT"), console::error_path_not_found},
      {directory.file("plain.txt/inside"), console::error_path_not_found},
      // A directory is not a file to read; the system's own reason is kept.
      {directory.file("folder"), EISDIR},
      {directory.file("FOLDER"), EISDIR},
      {directory.directory().string(), EISDIR},
      {"", console::error_file_not_found},
      {"   ", console::error_file_not_found},
      {directory.file(std::string("plain.txt\0.bad", 14)), console::error_file_not_found},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(shown(row.name));
    console::start_program();
    console::raise_error(99);  // cleared when the open begins
    open_file(row.name, 1);
    EXPECT_EQ(last_error(), row.code);
    EXPECT_EQ(console::next_free_file_number(), 1);
    EXPECT_EQ(read_text(1), "");
    EXPECT_EQ(last_error(), console::error_bad_file_number);
  }
  struct stat info;
  EXPECT_NE(::stat((directory.file("missing.txt")).c_str(), &info), 0);  // nothing was created
}

// Permissions do not deny root, so the check runs in a child that, when root, becomes nobody.
TEST(text_file, unreadable_file_is_access_denied) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("secret.txt", "x");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  ASSERT_EQ(::chmod(directory.directory().string().c_str(), 0755), 0);
  EXPECT_EXIT(
      {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) std::_Exit(2);
        console::start_program();
        open_file(file, 1);
        const bool denied =
            last_error() == console::error_access_denied && console::next_free_file_number() == 1;
        std::_Exit(denied ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(text_file, no_descriptor_left_raises_4) {
  const support::TempDirectory directory;
  const std::string file = directory.write_file("a.txt", "x");
  console::start_program();
  rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowest_free = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest_free, 0);
  ::close(lowest_free);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(lowest_free);  // no descriptor can be given out
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  open_file(file, 1);
  const std::int16_t code = last_error();
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);
  EXPECT_EQ(code, console::error_too_many_open_files);
  EXPECT_EQ(console::next_free_file_number(), 1);
}

TEST(text_file, names_are_found_regardless_of_case_and_separator) {
  const support::TempDirectory directory;
  // Each file holds its own name, so the line read tells which one was opened.
  directory.write_file("notes.txt", "notes.txt");
  directory.make_directory("docs");
  directory.write_file("docs/notes.txt", "docs/notes.txt");
  directory.make_directory("dup");
  directory.write_file("dup/readme", "dup/readme");
  directory.write_file("dup/README", "dup/README");
  directory.write_file("dup/ReadMe.", "dup/ReadMe.");
  directory.write_file("Sub", "Sub is a file");
  directory.make_directory("sub");
  directory.write_file("sub/x.txt", "sub/x.txt");
  directory.write_file("back\\slash", "back\\slash");
  directory.write_file("C:NAME", "C:NAME");
  struct Row {
    std::string name;
    std::string opened;  // the name of the file expected to open
  };
  const std::vector<Row> rows = {
      {"NOTES.TXT", "notes.txt"},
      {"Notes.Txt", "notes.txt"},
      {"notes.txt   ", "notes.txt"},
      {"NOTES.TXT \t", ""},  // only blanks are dropped at the end; a tab is part of the name
      {"DOCS\\NOTES.TXT", "docs/notes.txt"},
      {"DOCS/NOTES.TXT", "docs/notes.txt"},
      {"docs\\notes.txt", "docs/notes.txt"},
      {"DOCS\\\\NOTES.TXT  ", "docs/notes.txt"},
      {"dup/readme", "dup/readme"},  // an exact match wins
      {"dup/README", "dup/README"},  // an exact match wins
      {"dup/ReadMe", "dup/README"},  // the first in byte order among several
      {"DUP\\rEADME", "dup/README"},
      {"SUB/X.TXT", "sub/x.txt"},  // directories on the way must be directories
      {"SUB", "Sub is a file"},
      {"back\\slash", "back\\slash"},  // a name that exists as written is taken as it is
      {"c:name", "C:NAME"},            // a drive-like start is just part of the name
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    console::start_program();
    open_file(directory.file(row.name), 1);
    if (row.opened.empty()) {
      EXPECT_EQ(last_error(), console::error_file_not_found);
      continue;
    }
    ASSERT_EQ(last_error(), 0);
    EXPECT_EQ(read_text(1), row.opened);
  }
}

// Blanks at the end of a name belong to it as written: only a name that does not exist so is
// opened without them, and then looked up as on DOS.
TEST(text_file, a_name_ending_in_blanks_opens_as_written_first) {
  const support::TempDirectory directory;
  directory.write_file("notes.txt ", "notes.txt with a blank");
  directory.write_file("notes.txt", "notes.txt");
  directory.make_directory("folder ");
  directory.write_file("folder", "folder is a file");
  ASSERT_EQ(::symlink("loop", directory.file("loop").c_str()), 0);  // opens nothing: ELOOP
  const struct {
    std::string name;
    std::int16_t code;
    std::string opened;  // the content of the file expected to open
  } rows[] = {
      {"notes.txt ", 0, "notes.txt with a blank"},
      {"notes.txt", 0, "notes.txt"},
      {"notes.txt  ", 0, "notes.txt"},  // no such name: the one without its blanks
      {"NOTES.TXT ", 0, "notes.txt"},   // and that regardless of letter case
      {"folder ", EISDIR, ""},          // as written, a directory
      {"folder  ", 0, "folder is a file"},
      {"loop  ", ELOOP, ""},  // without its blanks the name is opened as written, then refused
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(shown(row.name));
    console::start_program();
    open_file(directory.file(row.name), 1);
    EXPECT_EQ(last_error(), row.code);
    if (row.code == 0) {
      EXPECT_EQ(read_text(1), row.opened);
    }
  }
}

// The name as written wins; only a name that does not exist is looked up, each level as
// written, then in upper case, then the first match in byte order.
TEST(text_file, exact_name_first_then_upper_case_then_byte_order) {
  const support::TempDirectory directory;
  for (const char* name : {"readme.txt", "README.TXT", "ReadMe.Txt", "back\\slash.txt"}) {
    directory.write_file(name, name);
  }
  directory.make_directory("sub");
  directory.write_file("sub/readme.txt", "sub/readme.txt");
  directory.write_file("sub/README.TXT", "sub/README.TXT");
  struct Row {
    const char* name;
    const char* opened;  // the name of the file expected to open
  };
  const Row all_three[] = {
      {"readme.txt", "readme.txt"},
      {"README.TXT", "README.TXT"},
      {"ReadMe.Txt", "ReadMe.Txt"},
      {"Readme.txt", "README.TXT"},  // no such spelling: the upper-case one
      {"rEADME.TXT", "README.TXT"},
      {"back\\slash.txt", "back\\slash.txt"},  // a backslash in a Linux name
      {"sub\\readme.txt", "sub/readme.txt"},   // each level as written first
      {"sub\\ReadMe.txt", "sub/README.TXT"},
      {"SUB\\readme.txt", "sub/readme.txt"},
      {"SUB/Readme.Txt", "sub/README.TXT"},
  };
  const Row without_upper_case[] = {
      {"readme.txt", "readme.txt"},
      {"Readme.txt", "ReadMe.Txt"},  // the first in byte order: "R" comes before "r"
      {"README.TXT", "ReadMe.Txt"},
      {"sub\\README.txt", "sub/readme.txt"},
  };
  const auto check = [&](const Row& row) {
    SCOPED_TRACE(row.name);
    console::start_program();
    open_file(directory.file(row.name), 1);
    ASSERT_EQ(last_error(), 0);
    EXPECT_EQ(read_text(1), row.opened);
  };
  for (const Row& row : all_three) check(row);
  ASSERT_EQ(::unlink((directory.file("README.TXT")).c_str()), 0);
  ASSERT_EQ(::unlink((directory.file("sub/README.TXT")).c_str()), 0);
  for (const Row& row : without_upper_case) check(row);
}

// Every letter folds, a to z: a name in one case opens a file named in the other, through a
// directory named in the other case as well.
TEST(text_file, every_letter_matches_its_other_case_in_names) {
  const support::TempDirectory directory;
  directory.make_directory("lower");
  directory.make_directory("UPPER");
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char capital = static_cast<char>(letter - 'a' + 'A');
    directory.write_file(std::string("lower/") + letter + "-name", std::string(1, letter));
    directory.write_file(std::string("UPPER/") + capital + "-NAME", std::string(1, capital));
  }
  for (char letter = 'a'; letter <= 'z'; ++letter) {
    const char capital = static_cast<char>(letter - 'a' + 'A');
    const struct {
      std::string name;
      std::string opened;  // the content of the file expected to open
    } rows[] = {
        {std::string("LOWER/") + capital + "-NAME", std::string(1, letter)},
        {std::string("upper/") + letter + "-name", std::string(1, capital)},
    };
    for (const auto& row : rows) {
      SCOPED_TRACE(row.name);
      console::start_program();
      open_file(directory.file(row.name), 1);
      ASSERT_EQ(last_error(), 0);
      EXPECT_EQ(read_text(1), row.opened);
    }
  }
}

// In a directory that may be entered but not listed, a name is found only as written or by
// its upper-case spelling, which then must fold every letter. Root lists any directory, so as
// root the names are looked up in a child process that runs as nobody.
TEST(text_file, an_unlistable_directory_gives_the_upper_case_spelling_of_every_letter) {
  const support::TempDirectory directory;
  const std::string hidden = directory.make_directory("hidden");
  for (char capital = 'A'; capital <= 'Z'; ++capital) {
    directory.write_file(std::string("hidden/") + capital + "-NAME", std::string(1, capital));
  }
  ASSERT_EQ(::chmod(hidden.c_str(), 0311), 0);  // entered by all, listed by none but root
  ASSERT_EQ(::chmod(directory.directory().string().c_str(), 0711), 0);
  // The letters whose lower-case name did not open its file; '-' when the directory could be
  // listed, '?' when the files cannot be reached at all.
  const auto letters_not_found = [&] {
    if (DIR* listing = ::opendir(hidden.c_str())) {
      ::closedir(listing);
      return std::string("-");
    }
    if (::access((hidden + "/A-NAME").c_str(), R_OK) != 0) return std::string("?");
    std::string missed;
    for (char letter = 'a'; letter <= 'z'; ++letter) {
      console::start_program();
      open_file(hidden + "/" + letter + "-name", 1);
      const char capital = static_cast<char>(letter - 'a' + 'A');
      if (last_error() != 0 || read_text(1) != std::string(1, capital)) missed += letter;
    }
    return missed;
  };
  if (::geteuid() != 0) {
    EXPECT_EQ(letters_not_found(), "");
    return;
  }
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    constexpr uid_t nobody = 65534;
    if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
      ::_exit(1);
    }
    const std::string missed = letters_not_found();
    const ssize_t written = ::write(report[1], missed.data(), missed.size());
    ::_exit(written == static_cast<ssize_t>(missed.size()) ? 0 : 1);
  }
  ::close(report[1]);
  std::string missed;
  char buffer[64];
  for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;) {
    missed.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "could not run as nobody";
  if (missed == "?") GTEST_SKIP() << "nobody cannot reach " << directory.directory().string();
  EXPECT_EQ(missed, "");
}

TEST(text_file, long_names_are_opened_whole_not_cut_short) {
  const support::TempDirectory directory;
  const std::string name(150, 'n');
  const std::string whole = directory.write_file(name, "the whole name");
  ASSERT_GT(whole.size(), 79u);
  // A file named by the first 79 bytes of the path, which a cut name would open instead.
  const std::string cut = whole.substr(0, 79);
  ASSERT_GT(cut.size(), directory.directory().string().size() + 1);
  directory.write_file(cut.substr(directory.directory().string().size() + 1), "the name cut short");
  console::start_program();
  open_file(whole, 1);
  ASSERT_EQ(last_error(), 0);
  EXPECT_EQ(read_text(1), "the whole name");
}

TEST(text_file, relative_names_are_looked_up_from_the_working_directory) {
  const support::TempDirectory directory;
  directory.make_directory("docs");
  directory.write_file("docs/notes.txt", "found");
  char saved[4096];
  ASSERT_NE(::getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(::chdir(directory.directory().string().c_str()), 0);
  for (const char* name : {"DOCS\\NOTES.TXT", "./Docs/Notes.TXT", "docs\\..\\DOCS\\notes.txt"}) {
    SCOPED_TRACE(name);
    console::start_program();
    open_file(name, 1);
    EXPECT_EQ(last_error(), 0);
    EXPECT_EQ(read_text(1), "found");
  }
  console::start_program();
  open_file("DOCS\\NONE.TXT", 1);
  EXPECT_EQ(last_error(), console::error_file_not_found);
  open_file("NONE\\NOTES.TXT", 1);
  EXPECT_EQ(last_error(), console::error_path_not_found);
  ASSERT_EQ(::chdir(saved), 0);
}

TEST(text_file, name_given_as_a_temporary_is_released) {
  const support::TempDirectory directory;
  console::start_program();
  console::open_for_input(console::make_string(directory.write_file("a.txt", "AB\r\n")), 1);
  EXPECT_EQ(last_error(), 0);
  console::compact_store();
  EXPECT_EQ(console::store_figures().free, console::string_store_size);
  EXPECT_EQ(read_text(1), "AB");
}

}  // namespace
