/*
 * Reads one scene's bytes through the console runtime, by a single read_lines call or by a loop of
 * read_line and at_end_of_file, and records the result so that two runs can be compared.
 * read_scene starts the program, opens the bytes as file 1, fills the string store and reads into
 * the shared slots. Position and store figures are taken before the slots are released and the
 * rest of the file is read, since both would change them. The slots and the filler are shared by
 * all calls, so two scenes cannot run at once.
 */
#include "support/line_reading.h"

#include <fcntl.h>
#include <sys/mman.h>  // IWYU pragma: keep (memfd_create, from a glibc header of its own)
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <stdexcept>
#include <string_view>

#include "console/files/text_file.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"
#include "support/bytes_text.h"

namespace support {
namespace {

using console::StringDescriptor;

std::array<StringDescriptor, most_scene_slots> slots;  // read into; they must not move
StringDescriptor filler;

[[noreturn]] void fail(const std::string& what) {
  throw std::runtime_error("line-reading scene: " + what + ": " + std::strerror(errno));
}

// A short count is a failure too. On the non-blocking pipe it means the bytes did not fit, and
// nothing is retried.
void write_all(int fd, const std::string& bytes) {
  if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    fail("cannot write the " + std::to_string(bytes.size()) + " bytes");
  }
}

// A descriptor to read the bytes from: a memory file at its start, or the read end of a pipe
// that holds them all, its write end closed.
int open_bytes(const std::string& bytes, LinesSource source) {
  if (source == LinesSource::file) {
    const int fd = memfd_create("lines", MFD_CLOEXEC);
    if (fd < 0) fail("memfd_create");
    write_all(fd, bytes);
    ::lseek(fd, 0, SEEK_SET);
    return fd;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) fail("pipe2");
  // The whole of the bytes goes in before the reading starts: a pipe too small fails here
  // rather than wait.
  ::fcntl(ends[1], F_SETPIPE_SZ, static_cast<int>(std::max<std::size_t>(bytes.size(), 4096)));
  ::fcntl(ends[1], F_SETFL, O_NONBLOCK);
  write_all(ends[1], bytes);
  ::close(ends[1]);
  return ends[0];
}

// Sets the store up: the former texts, one of them released, and a filler that leaves the
// room free.
void set_up_store(const LinesScene& scene) {
  if (scene.former_texts) {
    for (std::size_t i = 0; i < scene.slots; ++i) {
      console::assign_string(console::make_string("former text " + std::to_string(i)), slots[i]);
    }
    // Leaves a released text among live ones: with five slots, slot 2 is given up and slots 0, 1,
    // 3 and 4 keep theirs.
    console::release_string(slots[scene.slots / 2]);
  }
  const std::uint32_t free = console::store_figures().free;
  // The filler is reckoned at two bytes more than its length. With 1000 bytes free and a room of
  // 100 it is 898 long, and 100 stay free. If room + 2 reaches what is free, there is no filler.
  if (scene.room + 2 < free) {
    console::assign_string(console::new_temporary(static_cast<std::int32_t>(free - scene.room - 2)),
                           filler);
  }
}

// What the file gives next shows where reading left it.
std::string rest_of_file() {
  std::string rest;
  // The bound ends the loop even if the end of the file is never reported.
  for (int i = 0; i < 100000; ++i) {
    StringDescriptor& line = console::read_line(1);
    const std::string_view text = console::text_of(line);
    rest += std::to_string(text.size()) + ":" + std::string(text) + ";";
    console::release_string(line);
    if (console::at_end_of_file(1) != 0) {
      rest += '#';
      // One end answer is noted but stops nothing until a second agrees, so an answer that changes
      // shows in the text. A last line "ab" gives "2:ab;#".
      if (console::at_end_of_file(1) != 0) break;
    }
  }
  return rest;
}

template <typename T>
void note(std::string& difference, const char* what, const T& read, const T& one_by_one) {
  if (read != one_by_one) {
    difference += std::string(what) + ": " + std::to_string(read) + " read, " +
                  std::to_string(one_by_one) + " one by one\n";
  }
}

}  // namespace

LinesOutcome read_scene(const LinesScene& scene, LinesSource source, bool one_by_one) {
  if (scene.slots < 1 || scene.slots > most_scene_slots) {
    throw std::runtime_error("line-reading scene: " + std::to_string(scene.slots) + " slots");
  }
  console::start_program();
  const int fd = open_bytes(scene.bytes, source);
  // The path leads to the memory file or pipe only while fd is open, so fd is closed after this
  // call.
  console::open_for_input(std::string_view("/proc/self/fd/" + std::to_string(fd)), 1);
  ::close(fd);
  if (console::last_error() != 0) fail("open_for_input");
  set_up_store(scene);

  LinesOutcome outcome;
  const std::span<StringDescriptor> targets(slots.data(), scene.slots);
  if (one_by_one) {
    for (StringDescriptor& target : targets) {
      console::assign_string(console::read_line(1), target);
      ++outcome.count;
      outcome.ended = console::at_end_of_file(1) != 0;
      // Tested after the line is stored, so one line is read even when less than keep_free is free
      // at the start.
      if (outcome.ended || console::store_figures().free < scene.keep_free) break;
    }
  } else {
    const console::LinesRead read = console::read_lines(1, targets, scene.keep_free);
    outcome.count = read.count;
    outcome.ended = read.ended;
  }
  outcome.code = console::last_error();
  outcome.position = console::file_position(1);
  const console::StoreFigures figures = console::store_figures();
  outcome.used = figures.used;
  outcome.free = figures.free;
  outcome.lowest_freed = figures.lowest_freed;
  // Copies every target, also those past count, so a slot that only one of the readings touched
  // shows as a difference.
  for (const StringDescriptor& target : targets) {
    outcome.lines.emplace_back(console::text_of(target));
  }

  // All the slots and the filler go first, so that the rest is not read in the small room the
  // scene left.
  for (StringDescriptor& slot : slots) console::release_string(slot);
  console::release_string(filler);
  outcome.rest = rest_of_file();
  return outcome;
}

std::string reading_difference(const LinesOutcome& read, const LinesOutcome& one_by_one) {
  std::string difference;
  note(difference, "count", read.count, one_by_one.count);
  // A bool prints as a number here: "ended: 1 read, 0 one by one".
  note(difference, "ended", read.ended, one_by_one.ended);
  note(difference, "code", read.code, one_by_one.code);
  note(difference, "position", read.position, one_by_one.position);
  note(difference, "used", read.used, one_by_one.used);
  note(difference, "free", read.free, one_by_one.free);
  note(difference, "lowest freed", read.lowest_freed, one_by_one.lowest_freed);
  for (std::size_t k = 0; k < read.lines.size() && k < one_by_one.lines.size(); ++k) {
    if (read.lines[k] != one_by_one.lines[k]) {
      difference += "line " + std::to_string(k + 1) + ": \"" + escape_bytes(read.lines[k]) +
                    "\" read, \"" + escape_bytes(one_by_one.lines[k]) + "\" one by one\n";
    }
  }
  if (read.rest != one_by_one.rest) {
    difference += "the rest: \"" + escape_bytes(read.rest) + "\" read, \"" +
                  escape_bytes(one_by_one.rest) + "\" one by one\n";
  }
  return difference;
}

}  // namespace support
