/*
 * Reduces the collected runs to figures: a median of one field, picked by member pointer, and the
 * range of the per-round ratios.
 */
#include "bench/driver/results.h"

#include <algorithm>

#include "bench/driver/report.h"

namespace bench {

double per_run(const Runs& runs, double RunResult::*field) {
  std::vector<double> values;
  for (const RunResult& run : runs) values.push_back(run.*field);
  return median(values);
}

std::string round_spread(const Runs& ours, const Runs& theirs,
                         const std::function<double(const RunResult&)>& figure) {
  double low = INFINITY, high = -INFINITY;
  for (std::size_t i = 0; i < ours.size() && i < theirs.size(); ++i) {
    const double ratio = figure(ours[i]) / figure(theirs[i]);
    // A ratio over zero or from NaN is left out; if no round remains, low stays infinite and the
    // text is empty.
    if (!std::isfinite(ratio)) continue;
    low = std::min(low, ratio);
    high = std::max(high, ratio);
  }
  if (!std::isfinite(low)) return std::string();
  return "rounds " + number(low, 2) + "-" + number(high, 2);
}

}  // namespace bench
