/*
 * Turns medians into text and prints them as a fixed-width table. A row's two figures and their
 * ratio go through the same formatter, so a missing value, carried as NaN from an empty median
 * onwards, comes out as a dash.
 */
#include "bench/driver/report.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace bench {

Row::Row(std::string figure_, std::string unit_, double ours_, double theirs_, std::string target_,
         std::string verdict_)
    : figure(std::move(figure_)),
      unit(std::move(unit_)),
      ours(ours_),
      theirs(theirs_),
      target(std::move(target_)),
      verdict(std::move(verdict_)) {}

std::string number(double value, int decimals) {
  if (std::isnan(value)) return "-";
  char text[32];
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

std::string verdict(bool met) {
  return met ? "met" : "MISSED";
}

double median(std::vector<double> values) {
  if (values.empty()) return NAN;
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  // For an even count, middle is the upper of the two central values: 1, 2, 3, 4 gives middle 2,
  // and (2 + 3) / 2 = 2.5.
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

void print_table(const Table& table) {
  std::printf("%-40s %9s %9s %9s  %-29s %-7s %s\n", "figure (median)", "read", "less", "read/less",
              "target", "", "");
  std::printf("%s\n", std::string(120, '-').c_str());
  for (const Row& row : table) {
    // Dividing by zero gives infinity or NaN here, and the isfinite test below prints a dash for
    // both.
    const double ratio = row.ours / row.theirs;
    const int decimals = row.unit == "us" || row.unit == "B" || row.unit == "KB" ? 0
                         : row.unit == "ms"                                      ? 2
                                                                                 : 3;
    std::printf("%-40s %9s %9s %9s  %-29s %-7s %s\n", (row.figure + " [" + row.unit + "]").c_str(),
                number(row.ours, decimals).c_str(), number(row.theirs, decimals).c_str(),
                std::isfinite(ratio) ? number(ratio, 2).c_str() : "-", row.target.c_str(),
                row.verdict.c_str(), row.note.c_str());
  }
}

}  // namespace bench
