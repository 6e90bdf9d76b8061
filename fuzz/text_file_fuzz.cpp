// read_line and at_end_of_file over arbitrary file contents, with the string store filled to
// an arbitrary level and, between calls, lines given up so that reading has to compact.
//
// The file is a memory file opened by its /proc/self/fd name. Every call is checked against
// the file itself: the bytes a call consumes (the file position before and after) are the
// line it returned, then nothing, CR or CR LF; a line holds no CR and no Ctrl-Z; a call that
// consumes no line end stopped at the end, at a Ctrl-Z or (store too full, code 14) at the
// room it had; with room for the whole line + 4 the whole line comes; at_end_of_file answers
// true at the end and on a Ctrl-Z (which it consumes), else false and moves nothing; the
// recorded codes are the ones the rules give. So all lines, line ends and Ctrl-Z marks
// together are the file up to where reading stopped. The store must never change outside
// the room a read borrows, and the kept lines must keep their text through compaction.
// Then the same calls are made on the same bytes coming through a pipe, which cannot move its
// position back: every result and recorded code must be the same as from the memory file.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/files/text_file.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace {

using console::StringDescriptor;

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrl_z = '\x1a';
constexpr std::size_t slot_count = 2000;

std::array<StringDescriptor, slot_count> slots;  // the lines kept, as the viewer keeps them
std::array<std::string, slot_count> kept;        // what each slot must hold
StringDescriptor filler;

[[noreturn]] void fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "text file: %s (%ld)\n", what, detail);
  std::abort();
}

void expect_error(std::int16_t code, const char* where) {
  if (console::last_error() != code) {
    std::fprintf(stderr, "%s: last_error %d, expected %d\n", where, console::last_error(), code);
    fail("recorded code");
  }
}

void check_kept(std::size_t count) {
  for (std::size_t k = 0; k < count; ++k) {
    if (console::text_of(slots[k]) != kept[k]) fail("a kept line changed", static_cast<long>(k));
  }
}

// Keeps the line in the next slot, as the viewer keeps its lines, or gives it up once all
// slots are used.
void keep_line(StringDescriptor& line, const std::string& text, std::size_t& slot,
               std::uint32_t& freed) {
  if (slot < slot_count) {
    console::assign_string(line, slots[slot]);
    kept[slot] = text;
    ++slot;
  } else {
    if (!text.empty()) freed += static_cast<std::uint32_t>(text.size()) + 2;
    console::release_string(line);
  }
}

// One call's outcome, for comparing the memory file with the pipe.
struct Event {
  bool end_test;        // at_end_of_file, else read_line
  std::int16_t answer;  // at_end_of_file's answer
  std::string line;     // read_line's line
  std::int16_t error;
  friend bool operator==(const Event&, const Event&) = default;
};

// Reads content through a memory file (seekable, every call checked against the bytes) or,
// with pipe_steps >= 0, through a pipe for that many calls. Gives what each call gave.
std::vector<Event> run(const std::string& content, std::uint16_t fill, bool table,
                       std::uint32_t seed, int pipe_steps) {
  console::start_program();
  for (std::string& text : kept) text.clear();
  std::vector<Event> trace;
  const bool seekable = pipe_steps < 0;
  int fd = -1;
  int writer = -1;  // the pipe's write end, open until the reader has opened its end
  if (seekable) {
    fd = memfd_create("text", 0);
    if (fd < 0) fail("memfd_create");
  } else {
    int ends[2];
    if (pipe(ends) != 0) fail("pipe");
    fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
    if (write(ends[1], content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
      fail("write to the pipe");
    }
    writer = ends[1];
    fd = ends[0];
  }
  for (std::size_t written = 0; seekable && written < content.size();) {
    const ssize_t n = write(fd, content.data() + written, content.size() - written);
    if (n <= 0) fail("write");
    written += static_cast<std::size_t>(n);
  }

  console::LocalStringArray<4>* array = table ? new console::LocalStringArray<4> : nullptr;
  console::assign_string(console::make_string(std::string(fill, 'f')), filler);
  const std::string filler_text(console::text_of(filler));

  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  const std::int16_t number = console::next_free_file_number();
  console::open_for_input(std::string_view(name), number);
  expect_error(0, "open_for_input");
  if (writer >= 0) close(writer);  // all written: the pipe ends after the content

  auto next = [&seed](std::uint32_t bound) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    return seed % bound;
  };
  std::uint32_t freed = 0;  // bytes of blocks given up since the last compaction, as far as known
  std::size_t slot = 0;
  int calls_after_end = 0;
  for (int step = 0; seekable ? step < 2200 && calls_after_end < 3 : step < pipe_steps; ++step) {
    const std::int64_t before = seekable ? console::file_position(number) : 0;
    if (before < 0 || static_cast<std::size_t>(before) > content.size()) fail("position", before);
    const auto at = static_cast<std::size_t>(before);
    if (seekable && at == content.size()) ++calls_after_end;

    // Now and then a kept line is given up: the next read has to compact to use its room.
    if (next(8) == 0 && slot > 0) {
      const std::size_t victim = next(static_cast<std::uint32_t>(slot));
      if (!kept[victim].empty()) freed += static_cast<std::uint32_t>(kept[victim].size()) + 2;
      console::release_string(slots[victim]);
      kept[victim].clear();
    }

    if (next(4) == 0) {  // at_end_of_file
      const std::int16_t answer = console::at_end_of_file(number);
      trace.push_back({true, answer, {}, console::last_error()});
      if (!seekable) continue;
      const auto after = static_cast<std::size_t>(console::file_position(number));
      expect_error(0, "at_end_of_file");
      if (at == content.size()) {
        if (answer != -1 || after != at) fail("at the end: not true, or the position moved");
      } else if (content[at] == ctrl_z) {
        if (answer != -1 || after != at + 1) fail("on a Ctrl-Z: not true, or not consumed");
      } else if (answer != 0 || after != at) {
        fail("before a byte: not false, or the position moved", answer);
      }
      continue;
    }

    // read_line, into the next slot (or a scratch one once all are used).
    const console::StoreFigures figures = console::store_figures();
    const bool compacts = figures.lowest_freed >= 0;
    const std::uint32_t room = figures.free + (compacts ? freed : 0);
    // The store is compared whole around some of the reads, and around all with little room.
    const bool watch = room < 512 || next(8) == 0;
    const std::string area_before(watch ? console::store_area() : std::string_view{});
    StringDescriptor& line = console::read_line(number);
    const std::string text(console::text_of(line));
    trace.push_back({false, 0, text, console::last_error()});
    if (compacts) freed = 0;
    if (!seekable) {
      keep_line(line, text, slot, freed);
      if (compacts || step % 64 == 0) check_kept(slot);
      continue;
    }
    const auto after = static_cast<std::size_t>(console::file_position(number));

    if (after < at) fail("the position went back");
    const std::string_view consumed = std::string_view(content).substr(at, after - at);
    if (consumed.substr(0, text.size()) != text) fail("the line is not the file's bytes");
    if (text.find(cr) != std::string::npos || text.find(ctrl_z) != std::string::npos) {
      fail("a line holds a CR or a Ctrl-Z");
    }
    const std::string_view ending = consumed.substr(std::min(text.size(), consumed.size()));
    if (consumed.size() < text.size() || !(ending.empty() || ending == "\r" || ending == "\r\n")) {
      fail("what was consumed is not the line and its line end", static_cast<long>(after));
    }
    const bool at_data_end = after == content.size() || content[after] == ctrl_z;
    if (ending == "\r" && after < content.size() && content[after] == lf) {
      fail("an LF after a CR was left");
    }
    // The whole line, as far as the next CR, Ctrl-Z or the end.
    const std::size_t stop = content.find_first_of(std::string_view("\r\x1a", 2), at);
    const std::size_t whole = (stop == std::string::npos ? content.size() : stop) - at;
    const bool cut = ending.empty() && !at_data_end;
    if (room <= 2) {
      if (!text.empty() || after != at) fail("read with no room in the store");
      expect_error(console::error_out_of_string_space, "read_line with no room");
    } else if (cut) {
      if (room >= whole + 4) fail("a line cut short although it had room", static_cast<long>(room));
      expect_error(console::error_out_of_string_space, "read_line of a line cut short");
    } else {
      if (text.size() != whole) fail("the line is not whole", static_cast<long>(text.size()));
      const bool past_end = ending.empty() || (ending == "\r" && at_data_end);
      // Short of room, the reader may stop at a full buffer before it sees the end.
      const bool short_of_room = room < whole + 4;
      if (!(short_of_room && console::last_error() == console::error_out_of_string_space)) {
        expect_error(past_end ? console::error_input_past_end : 0, "read_line");
      }
    }

    // Outside the borrowed room nothing changed, unless compaction moved the blocks.
    const std::string_view area = console::store_area();
    const console::StoreFigures now = console::store_figures();
    if (watch && !compacts) {
      if (area.substr(0, figures.used) != std::string_view(area_before).substr(0, figures.used)) {
        fail("the store changed below the borrowed room");
      }
    }
    const std::size_t top = console::string_store_size - now.table_bytes;
    if (watch && area.substr(top) != std::string_view(area_before).substr(top)) {
      fail("the store changed above the free room");
    }
    if (now.used + now.free + now.table_bytes != console::string_store_size) {
      fail("store figures do not add up");
    }

    keep_line(line, text, slot, freed);
    if (console::text_of(filler) != filler_text) fail("the filler string changed");
    if (compacts || step % 64 == 0) check_kept(slot);
  }
  check_kept(slot);
  delete array;
  close(fd);
  return trace;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  // The store's fill level, and whether a local array holds table room at the top.
  const auto fill = input.ConsumeIntegralInRange<std::uint16_t>(0, 32766);
  const bool table = input.ConsumeBool();
  const auto repeat = input.ConsumeIntegralInRange<std::size_t>(1, 40);
  const std::uint32_t seed = input.ConsumeIntegral<std::uint32_t>() | 1;
  const std::string piece = input.ConsumeRemainingBytesAsString();
  std::string content;
  for (std::size_t i = 0; i < repeat; ++i) content += piece;

  const std::vector<Event> from_file = run(content, fill, table, seed, -1);
  if (content.size() <= (1u << 16)) {  // what a pipe surely holds
    const std::vector<Event> from_pipe =
        run(content, fill, table, seed, static_cast<int>(from_file.size()));
    for (std::size_t i = 0; i < from_file.size(); ++i) {
      if (!(from_pipe[i] == from_file[i]))
        fail("a pipe gives another result at call", static_cast<long>(i));
    }
  }
  return 0;
}
