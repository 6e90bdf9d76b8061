// read_lines against read_line and at_end_of_file called one by one, over arbitrary file
// contents and stores: the lines, their count, the last end test's answer and code, the store's
// figures, the file position and the rest of the file read afterwards must all be the same.
// Each content is read from a memory file (the read-ahead goes back by moving the position)
// and from a pipe (it goes back through the push-back).
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <sys/mman.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "console/files/text_file.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace {

using console::StringDescriptor;

std::array<StringDescriptor, 64> slots;  // the descriptors read into; they must not move
StringDescriptor filler;

[[noreturn]] void fail(const char* what, long detail = 0) {
  std::fprintf(stderr, "read_lines: %s (%ld)\n", what, detail);
  std::abort();
}

struct Scene {
  std::string content;
  std::uint16_t room;       // free bytes when reading begins (all there are when more)
  std::size_t count;        // descriptors given
  std::uint16_t keep_free;  // read_lines' keep_free
  bool former_texts;        // the descriptors hold texts first, one of them given up
  bool through_pipe;
};

struct Outcome {
  std::vector<std::string> lines;
  std::size_t count = 0;
  bool ended = false;
  std::int16_t code = 0;
  std::int64_t position = 0;
  std::uint16_t used = 0;
  std::uint32_t free = 0;
  std::int32_t lowest_freed = 0;
  std::string rest;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

int open_content(const Scene& scene) {
  if (!scene.through_pipe) {
    const int fd = memfd_create("lines", 0);
    if (fd < 0) fail("memfd_create");
    if (write(fd, scene.content.data(), scene.content.size()) !=
        static_cast<ssize_t>(scene.content.size())) {
      fail("write");
    }
    lseek(fd, 0, SEEK_SET);
    return fd;
  }
  int ends[2];
  if (pipe(ends) != 0) fail("pipe");
  fcntl(ends[1], F_SETPIPE_SZ, 1 << 20);
  if (write(ends[1], scene.content.data(), scene.content.size()) !=
      static_cast<ssize_t>(scene.content.size())) {
    fail("write to the pipe");
  }
  close(ends[1]);
  return ends[0];
}

Outcome read_scene(const Scene& scene, bool one_by_one) {
  console::start_program();
  const int fd = open_content(scene);
  const std::string name = "/proc/self/fd/" + std::to_string(fd);
  console::open_for_input(std::string_view(name), 1);
  if (console::last_error() != 0) fail("open_for_input", console::last_error());
  close(fd);

  const std::span<StringDescriptor> targets(slots.data(), scene.count);
  if (scene.former_texts) {
    for (std::size_t i = 0; i < scene.count; ++i) {
      console::assign_string(console::make_string(std::string(i % 9 + 1, 'o')), targets[i]);
    }
    console::release_string(targets[scene.count / 2]);
  }
  const std::uint32_t free = console::store_figures().free;
  if (std::uint32_t{scene.room} + 2 < free) {
    console::assign_string(console::new_temporary(static_cast<std::int32_t>(free - scene.room - 2)),
                           filler);
  }

  Outcome outcome;
  if (one_by_one) {
    for (StringDescriptor& target : targets) {
      console::assign_string(console::read_line(1), target);
      ++outcome.count;
      outcome.ended = console::at_end_of_file(1) != 0;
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
  for (const StringDescriptor& target : targets)
    outcome.lines.emplace_back(console::text_of(target));

  // What the file gives next shows where reading left it.
  for (StringDescriptor& slot : slots) console::release_string(slot);
  console::release_string(filler);
  for (int i = 0; i < 100000; ++i) {
    StringDescriptor& line = console::read_line(1);
    outcome.rest += console::text_of(line);
    console::release_string(line);
    outcome.rest += '\n';
    if (console::at_end_of_file(1) != 0) {
      outcome.rest += '#';
      if (console::at_end_of_file(1) != 0) break;
    }
  }
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  Scene scene;
  scene.room = input.ConsumeIntegralInRange<std::uint16_t>(0, 32768);
  scene.count = input.ConsumeIntegralInRange<std::size_t>(1, slots.size());
  scene.keep_free = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint16_t>(0, 2000) : 0;
  scene.former_texts = input.ConsumeBool();
  const auto repeat = input.ConsumeIntegralInRange<std::size_t>(1, 40);
  const std::string piece = input.ConsumeRemainingBytesAsString();
  for (std::size_t i = 0; i < repeat; ++i) scene.content += piece;
  if (scene.content.size() > (1u << 16)) scene.content.resize(1u << 16);  // what a pipe holds

  for (const bool through_pipe : {false, true}) {
    scene.through_pipe = through_pipe;
    if (!(read_scene(scene, false) == read_scene(scene, true))) {
      fail(through_pipe ? "a pipe read differs from the calls one by one"
                        : "a file read differs from the calls one by one");
    }
  }
  return 0;
}
