// The comparison's table: one row a figure, the viewer's median beside the pager's, their
// ratio, the target and whether it was met, and a note.
#pragma once

#include <cmath>
#include <string>
#include <vector>

namespace bench {

struct Row {
  std::string figure, unit;
  double ours = NAN, theirs = NAN;
  std::string target;   // text
  std::string verdict;  // met / MISSED / -
  std::string note;
  Row(std::string figure_, std::string unit_, double ours_, double theirs_,
      std::string target_ = "", std::string verdict_ = "-");
};
using Table = std::vector<Row>;

// Prints the table's head and its rows; the unit sets how many decimals a figure gets.
void print_table(const Table& table);

// The value with the decimals, "-" for none (NaN).
std::string number(double value, int decimals);
std::string verdict(bool met);  // "met" or "MISSED"

// The median of the values, NaN for none.
double median(std::vector<double> values);

}  // namespace bench
