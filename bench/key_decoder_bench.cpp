// Decoding a burst of key bytes: a paste of plain text, and a run of cursor and paging keys
// as auto-repeat sends them, fed in reads of 256 bytes.
#include <benchmark/benchmark.h>

#include <deque>
#include <string>

#include "console/input/key_decoder.h"

namespace {

// Appends whole 45-byte sentences until 64 KiB is reached, so the burst ends on a complete one, at
// 65,565 bytes.
std::string text_burst() {
  std::string bytes;
  while (bytes.size() < 64 * 1024) bytes += "The quick brown fox jumps over the lazy dog.\r";
  return bytes;
}

// One round of the seven sequences is 28 bytes, which does not divide 256: the first read ends
// just after the ESC of a Down key, so sequences get split between reads.
std::string sequence_burst() {
  std::string bytes;
  while (bytes.size() < 64 * 1024) bytes += "\x1b[A\x1b[B\x1b[6~\x1b[5~\x1bOH\x1b[1;5C\x1b[24~";
  return bytes;
}

// The phrase is 15 bytes, so each read ends one byte further into it; the fourth cuts the two-byte
// é in half.
std::string utf8_burst() {
  std::string bytes;
  while (bytes.size() < 64 * 1024) bytes += "caf\xc3\xa9 \xe2\x96\x91\xe2\x95\x90 \xc2\xa3";
  return bytes;
}

void decode_burst(benchmark::State& state, const std::string& bytes) {
  // One decoder serves all reads and rounds, so a key cut by a read's end meets the same decoder
  // in the next.
  console::KeyDecoder decoder;
  std::deque<console::KeyPress> keys;
  const std::string_view all(bytes);
  for (auto _ : state) {
    for (std::size_t at = 0; at < all.size(); at += 256) {
      decoder.feed(all.substr(at, 256), 0, keys);
    }
    benchmark::DoNotOptimize(keys.size());
    keys.clear();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(bytes.size()));
}

void BM_decode_text(benchmark::State& state) {
  decode_burst(state, text_burst());
}
void BM_decode_sequences(benchmark::State& state) {
  decode_burst(state, sequence_burst());
}
void BM_decode_utf8(benchmark::State& state) {
  decode_burst(state, utf8_burst());
}

BENCHMARK(BM_decode_text);
BENCHMARK(BM_decode_sequences);
BENCHMARK(BM_decode_utf8);

}  // namespace

BENCHMARK_MAIN();
