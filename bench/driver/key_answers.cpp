/*
 * Presses the paging keys one at a time on a running program, turns each answer into a KeySample,
 * and later reduces the samples of all rounds to table rows. measure_keys works on the live run:
 * press_once needs the screen and the processor usage from before the key, so it takes both first
 * and feeds the emulator only once the reads have ended. add_key_rows works afterwards from the
 * stored samples alone, through medians. NaN marks a latency or processor time that could not be
 * taken, and pooled leaves it out.
 */
#include "bench/driver/key_answers.h"

#include "bench/driver/cell_floor.h"
#include "support/bytes_text.h"

namespace bench {
namespace {

// One press: the answer, up to key_quiet_ms of quiet, and what it cost.
KeySample press_once(ProgramRun& run, const Options& options, const std::string& key, int press,
                     std::ofstream& log) {
  // Taken before the key, because run.show below moves the screen on and the floor is computed
  // from the screens on both sides of the answer.
  const Grid before(run.screen());
  const support::ProcessUsage usage_before = run.usage();
  const auto sent = run.press(key);
  // The wait asks for a first read, so a slow answer is not cut off by the quiet window. A key
  // that draws nothing takes the full second while the program runs and gives no chunks.
  const Chunks answer = collect(run.child(), std::chrono::milliseconds{options.key_quiet_ms},
                                std::chrono::seconds{1}, true)
                            .chunks;
  const support::ProcessUsage usage_after = run.usage();
  KeySample sample;
  // Nanoseconds to microseconds: a difference of 1,500,000 ns gives 1500. When either reading
  // failed, cpu_us keeps its NaN.
  if (usage_before.valid && usage_after.valid)
    sample.cpu_us = static_cast<double>(usage_after.cpu_ns - usage_before.cpu_ns) / 1000;
  run.show(answer);
  sample.bytes = bytes_of(answer);
  // Counted to the last read, so the quiet window that ended the wait is not part of it. No answer
  // gives NaN, since a 0 would pull the median down.
  sample.latency_us =
      answer.empty() ? NAN : support::microseconds_between(sent, answer.back().time);
  const Floor floor = floor_bytes(before, Grid(run.screen()));
  sample.floor = static_cast<double>(floor.bytes);
  log << run.program().name << " " << key << " " << press << " bytes " << sample.bytes << " reads "
      << answer.size() << " latency_us " << sample.latency_us << " cpu_us " << sample.cpu_us
      << " floor " << floor.bytes << " changed_cells " << floor.changed_cells << " scroll "
      << floor.scroll_rows << " output ";
  for (const support::OutputChunk& chunk : answer) log << support::escape_bytes(chunk.bytes) << "|";
  log << "\n";
  return sample;
}

// The median of one figure over every press of the key in every run.
double pooled(const Runs& runs, const std::string& key, double KeySample::*field) {
  std::vector<double> values;
  for (const RunResult& run : runs) {
    const auto found = run.keys.find(key);
    if (found == run.keys.end()) continue;
    for (const KeySample& sample : found->second) {
      // NaN has no place in an ordering, so it must not reach the median. Each press weighs the
      // same: 5 runs of 20 presses give one median over 100 values, not a median of medians.
      if (!std::isnan(sample.*field)) values.push_back(sample.*field);
    }
  }
  return median(values);
}

// The median of one figure over the presses of the key in one run.
double key_median(const RunResult& run, const std::string& key, double KeySample::*field) {
  std::vector<double> values;
  const auto found = run.keys.find(key);
  if (found != run.keys.end()) {
    for (const KeySample& sample : found->second) values.push_back(sample.*field);
  }
  return median(values);
}

// The bytes per key on one file, against the pager's and the floor: a line key must also
// stay within 1.2 times the floor.
Row bytes_row(const Runs& ours, const Runs& theirs, const std::string& key,
              const std::string& lines) {
  Row row{"bytes per " + key + ", " + lines, "B", pooled(ours, key, &KeySample::bytes),
          pooled(theirs, key, &KeySample::bytes)};
  const double floor = pooled(ours, key, &KeySample::floor);
  const double their_floor = pooled(theirs, key, &KeySample::floor);
  const bool line_key = key == "Down" || key == "Up";
  const bool under_pager = row.ours <= row.theirs;
  // With a floor of 50 the limit is 60 bytes: a line key at 58 against the pager's 70 is met,
  // while 65 is missed although it still beats the pager. The floor used is that of the viewer's
  // own screens; the pager's appears only in the note.
  const bool near_floor = row.ours <= 1.2 * floor;
  row.target = line_key ? "<= 1.0 x less, <= 1.2 x floor" : "<= 1.0 x less";
  // Comparisons with NaN are false, so without this test a key that has no samples would read as
  // MISSED.
  row.verdict = std::isnan(row.ours) ? "-" : verdict(under_pager && (!line_key || near_floor));
  row.note = "floor " + number(floor, 0) + " (read/floor " + number(row.ours / floor, 2) +
             "; less floor " + number(their_floor, 0) + ")";
  return row;
}

}  // namespace

void measure_keys(ProgramRun& run, const Options& options, std::ofstream& log, RunResult& result) {
  for (const KeyStep& step : options.key_plan) {
    for (int press = 1; press <= step.presses; ++press) {
      // Each press starts from the screen the one before it left, so the order of the plan decides
      // what a key has to redraw. A key named twice in the plan adds to the same list.
      result.keys[step.name].push_back(press_once(run, options, step.name, press, log));
    }
  }
}

void add_key_rows(const Results& results, const Options& options, Table& table) {
  for (const KeyStep& step : options.key_plan) {
    table.push_back(bytes_row(results.ours, results.theirs, step.name, "lines 0-60"));
  }
  for (const KeyStep& step : options.key_plan) {
    table.push_back(bytes_row(results.ours_narrow, results.theirs_narrow, step.name, "lines 0-14"));
  }
  for (const KeyStep& step : options.key_plan) {
    Row row{"latency per " + step.name, "us",
            pooled(results.ours, step.name, &KeySample::latency_us),
            pooled(results.theirs, step.name, &KeySample::latency_us)};
    row.target = "<= 1.0 x less";
    row.verdict = std::isnan(row.ours) ? "-" : verdict(row.ours <= row.theirs);
    // The spread needs one figure a run, hence key_median here where the row itself uses the
    // pooled median.
    row.note = round_spread(results.ours, results.theirs, [&](const RunResult& run) {
      return key_median(run, step.name, &KeySample::latency_us);
    });
    table.push_back(row);
  }
  for (const KeyStep& step : options.key_plan) {
    table.push_back(Row{"processor time per " + step.name, "us",
                        pooled(results.ours, step.name, &KeySample::cpu_us),
                        pooled(results.theirs, step.name, &KeySample::cpu_us),
                        "(for information)"});
  }
}

}  // namespace bench
