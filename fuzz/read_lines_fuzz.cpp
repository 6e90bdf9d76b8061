// read_lines against read_line and at_end_of_file called one by one, over arbitrary file
// contents and stores (the line-reading scene, support/line_reading.h): the lines, their
// count, the last end test's answer and code, the store's figures, the file position and the
// rest of the file read afterwards must all be the same. Each content is read from a memory
// file (the read-ahead goes back by moving the position) and from a pipe (it goes back through
// the push-back).
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "support/line_reading.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  support::LinesScene scene;
  scene.room = input.ConsumeIntegralInRange<std::uint16_t>(0, 32768);
  scene.slots = input.ConsumeIntegralInRange<std::size_t>(1, support::most_scene_slots);
  scene.keep_free = input.ConsumeBool() ? input.ConsumeIntegralInRange<std::uint16_t>(0, 2000) : 0;
  scene.former_texts = input.ConsumeBool();
  const auto repeat = input.ConsumeIntegralInRange<std::size_t>(1, 40);
  const std::string piece = input.ConsumeRemainingBytesAsString();
  for (std::size_t i = 0; i < repeat; ++i) scene.bytes += piece;
  if (scene.bytes.size() > (1u << 16)) scene.bytes.resize(1u << 16);  // what a pipe holds

  for (const support::LinesSource source :
       {support::LinesSource::file, support::LinesSource::pipe}) {
    const std::string difference = support::reading_difference(
        support::read_scene(scene, source, false), support::read_scene(scene, source, true));
    if (!difference.empty()) {
      std::fprintf(stderr, "read_lines: a %s read differs from the calls one by one:\n%s",
                   source == support::LinesSource::pipe ? "pipe" : "file", difference.c_str());
      std::abort();
    }
  }
  return 0;
}
