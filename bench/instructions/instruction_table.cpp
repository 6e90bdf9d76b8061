/*
 * Turns whole-run instruction totals into a cost per key and prints two programs' costs side by
 * side. For each entry of key_measures, measure_shape counts a run with the presses and one
 * without, so that start-up, the leading keys and quitting cancel out in the difference. RunCache
 * sits between it and count_instructions and keeps totals by key sequence, since entries share
 * baselines. print_instruction_table walks the same list, so it looks up the keys measure_shape
 * stored.
 */
#include "bench/instructions/instruction_table.h"

#include <cmath>
#include <cstdio>

namespace bench {
namespace {

std::vector<std::string> repeated(const std::string& key, int count) {
  return std::vector<std::string>(static_cast<std::size_t>(count), key);
}

// The runs of one program on one file, each made once: runs that share their keys (the
// baselines) are counted once.
class RunCache {
 public:
  // Keeps references to setup, program and file, so all three must outlive the cache; only the
  // label is copied.
  RunCache(const CallgrindSetup& setup, const PagedProgram& program, const MeasuredFile& file,
           const std::string& label)
      : setup_(setup), program_(program), file_(file), label_(label) {}

  std::int64_t instructions(const std::vector<std::string>& keys) {
    const auto found = counted_.find(keys);
    if (found != counted_.end()) return found->second;
    const std::int64_t total = count_again(keys);
    counted_.emplace(keys, total);
    return total;
  }

  // A new run, also of keys counted before.
  std::int64_t count_again(const std::vector<std::string>& keys) {
    // The counter goes up before each run, so a repeat of the same keys gets its own profile:
    // label read-lines60 gives read-lines60-1.callgrind, then read-lines60-2.callgrind.
    const std::string out_file =
        setup_.work + "/" + label_ + "-" + std::to_string(++runs_) + ".callgrind";
    return count_instructions(setup_, program_, file_, keys, out_file);
  }

 private:
  const CallgrindSetup& setup_;
  const PagedProgram& program_;
  const MeasuredFile& file_;
  std::string label_;
  int runs_ = 0;
  std::map<std::vector<std::string>, std::int64_t> counted_;
};

std::string number(double value, int decimals) {
  if (!std::isfinite(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

void print_row(const std::string& figure, double ours, double theirs, int decimals,
               const std::string& note) {
  // A zero divisor gives infinity or NaN, printed as a dash. The target is judged on the unrounded
  // ratio, so 1.004 prints as 1.00 yet counts as MISSED.
  const double ratio = ours / theirs;
  std::printf("%-48s %9s %9s %9s  %-15s %-7s %s\n", figure.c_str(), number(ours, decimals).c_str(),
              number(theirs, decimals).c_str(), number(ratio, 2).c_str(), "<= 1.0 x less",
              std::isfinite(ratio) ? (ratio <= 1.0 ? "met" : "MISSED") : "-", note.c_str());
}

}  // namespace

const std::vector<KeyMeasure>& key_measures() {
  // Each press, leading ones included, must move the window or count_instructions throws, so Up
  // and PgUp start further down the file.
  static const std::vector<KeyMeasure> measures = {
      {"Down", {}, 10},
      {"Up", repeated("PgDn", 40), 10},
      {"PgDn", {}, 10},
      {"PgUp", repeated("PgDn", 40), 10},
      // End and Home move only once in a row; the pager's first End also reads the whole file.
      {"End", {}, 1},
      {"Home", {"End"}, 1},
  };
  return measures;
}

ShapeFigures measure_shape(const CallgrindSetup& setup, const PagedProgram& program,
                           const MeasuredFile& file, const std::string& label) {
  RunCache runs(setup, program, file, label);
  ShapeFigures figures;
  figures.start_and_quit = runs.instructions({});
  for (const KeyMeasure& measure : key_measures()) {
    std::vector<std::string> keys = measure.before;
    const std::vector<std::string> presses = repeated(measure.key, measure.presses);
    keys.insert(keys.end(), presses.begin(), presses.end());
    // End's run here has the key list {End}, which is also Home's baseline and is then taken from
    // the cache.
    const std::int64_t with_keys = runs.instructions(keys);
    const std::int64_t without = runs.instructions(measure.before);
    // If ten presses total 1,500,000 and the baseline 1,200,000, the key costs 30,000, shown as 30
    // in its [k] row.
    figures.per_key[measure.key] = static_cast<double>(with_keys - without) / measure.presses;
  }
  // Goes round the cache, which would hand back the stored total and make this 0; negative when
  // the second run counts fewer.
  figures.repeat_difference = runs.count_again({}) - figures.start_and_quit;
  return figures;
}

void print_instruction_table(const std::vector<ShapeComparison>& shapes) {
  std::printf(
      "\ninstructions counted under callgrind (user space; the run with N presses less the run "
      "without, / N)\n");
  std::printf("%-48s %9s %9s %9s  %-15s %-7s %s\n", "figure", "read", "less", "read/less", "target",
              "", "");
  std::printf("%s\n", std::string(118, '-').c_str());
  for (const ShapeComparison& shape : shapes) {
    for (const KeyMeasure& measure : key_measures()) {
      std::string note =
          std::to_string(measure.presses) + (measure.presses == 1 ? " press" : " presses");
      // Names only the first leading key, so `before` must hold one key repeated for the note to
      // be right.
      if (!measure.before.empty())
        note += " after " + std::to_string(measure.before.size()) + " x " + measure.before[0];
      print_row("instructions per " + measure.key + ", " + shape.shape + " [k]",
                shape.ours.per_key.at(measure.key) / 1e3,
                shape.theirs.per_key.at(measure.key) / 1e3, 0, note);
    }
  }
  for (const ShapeComparison& shape : shapes) {
    const std::string note = "the same run again differs by " +
                             std::to_string(shape.ours.repeat_difference) + " / " +
                             std::to_string(shape.theirs.repeat_difference) + " instructions";
    print_row("instructions, start-up and quit, " + shape.shape + " [M]",
              static_cast<double>(shape.ours.start_and_quit) / 1e6,
              static_cast<double>(shape.theirs.start_and_quit) / 1e6, 3, note);
  }
}

}  // namespace bench
