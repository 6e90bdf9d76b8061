/*
 * Holds a running program together with its emulated screen and cursor-key mode. Output passes
 * through show, which feeds both, so press encodes a key for the mode set by the output shown so
 * far.
 */
#include "bench/paging/paged_run.h"

#include <chrono>
#include <cstddef>

namespace bench {

PagedRun::PagedRun(const PagedProgram& program, const support::PtySpawn& spawn)
    : program_(program), child_(spawn) {}

void PagedRun::show(const support::OutputChunk& chunk) {
  screen_.feed(chunk.bytes);
  keys_.follow(chunk.bytes);
}

void PagedRun::show(const std::vector<support::OutputChunk>& chunks) {
  for (const support::OutputChunk& chunk : chunks) show(chunk);
}

bool PagedRun::show_new_output() {
  // The child keeps its earlier chunks, so the count before the read marks where the new ones
  // start; none is shown twice.
  const std::size_t first = child_.chunks().size();
  if (!child_.read_available()) return false;
  for (std::size_t i = first; i < child_.chunks().size(); ++i) show(child_.chunks()[i]);
  return true;
}

support::Clock::time_point PagedRun::press(const std::string& key_name) {
  const auto sent = support::Clock::now();
  child_.type(key_bytes(key_name, keys_.application), std::chrono::milliseconds{10000});
  return sent;
}

}  // namespace bench
