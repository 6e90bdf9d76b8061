/*
 * Replays a program's start-up output chunk by chunk onto the emulated screen to find the first
 * chunk that completes the top of the file, then tabulates the figures of both programs. All
 * output is collected before any is replayed, so the emulator's work falls outside the recorded
 * chunk times.
 */
#include "bench/driver/startup.h"

#include <optional>

#include "bench/paging/paged_program.h"
#include "bench/paging/screen_text.h"

namespace bench {

bool measure_startup(ProgramRun& run, const Options& options, const std::string& file,
                     const std::vector<std::string>& lines, RunResult& result) {
  const Chunks chunks = collect(run.child(), std::chrono::milliseconds{options.startup_quiet_ms},
                                std::chrono::seconds{10}, true)
                            .chunks;
  const auto started = run.child().started();
  std::optional<std::size_t> complete_at;
  double bytes = 0;
  for (std::size_t i = 0; i < chunks.size(); ++i) {
    run.show(chunks[i]);
    bytes += static_cast<double>(chunks[i].bytes.size());
    // The screen is checked after each chunk until the first match, and later chunks are still
    // shown and counted. With chunks of 1000, 500 and 20 bytes and the frame complete after the
    // second, startup_bytes is 1500 and startup_settled_bytes 1520.
    if (!complete_at && shows_top(run.screen(), run.program(), lines, 1)) {
      complete_at = i;
      result.startup_ms = support::milliseconds_between(started, chunks[i].time);
      result.startup_bytes = bytes;
    }
  }
  result.startup_settled_bytes = bytes;
  // A program that printed nothing has no front chunk to read, so first_byte_ms then keeps its
  // earlier value.
  if (!chunks.empty()) {
    result.first_byte_ms = support::milliseconds_between(started, chunks.front().time);
  }
  if (!complete_at) {
    result.failure = run.program().name + ": no complete first frame on " + file +
                     "; the screen:\n" + describe_screen(run.screen());
  }
  return complete_at.has_value();
}

namespace {

// The time to the first frame (with a verdict), to the first byte and the bytes, on one file.
void add_file_rows(const Runs& ours, const Runs& theirs, const std::string& lines_short,
                   const std::string& lines_long, Table& table) {
  Row frame{"start-up to first frame, " + lines_short, "ms", per_run(ours, &RunResult::startup_ms),
            per_run(theirs, &RunResult::startup_ms), "<= 1.0 x less"};
  // NaN stands for a missing figure. It compares false with everything, so without this test a
  // missing figure would be judged as a missed target.
  frame.verdict = std::isnan(frame.ours) ? "-" : verdict(frame.ours <= frame.theirs);
  frame.note = round_spread(ours, theirs, [](const RunResult& run) { return run.startup_ms; });
  table.push_back(frame);
  table.push_back(Row{"start-up to first byte, " + lines_short, "ms",
                      per_run(ours, &RunResult::first_byte_ms),
                      per_run(theirs, &RunResult::first_byte_ms), "(for information)"});
  table.push_back(Row{"start-up bytes, " + lines_long, "B",
                      per_run(ours, &RunResult::startup_bytes),
                      per_run(theirs, &RunResult::startup_bytes), "(for information)", "-"});
}

}  // namespace

void add_startup_rows(const Results& results, Table& table) {
  add_file_rows(results.ours, results.theirs, "2000 l.", "2000 lines", table);
  add_file_rows(results.ours_short, results.theirs_short, "24 l.", "24 lines", table);
}

}  // namespace bench
