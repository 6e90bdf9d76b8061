// The instructions per key of the viewer and of the pager, counted under callgrind: for each
// key, a run pressing it N times after some keys less a run with only those keys, over N; and
// the run with no key at all, which is the start-up and the quit key.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "bench/instructions/callgrind_run.h"

namespace bench {

// How one key is measured: the keys pressed first (in both runs), then `presses` of the key.
struct KeyMeasure {
  std::string key;
  std::vector<std::string> before;
  int presses = 1;
};

// Down, Up, PgDn, PgUp, End and Home: Up and PgUp after 40 PgDn, Home after End.
const std::vector<KeyMeasure>& key_measures();

// One program's figures on one file.
struct ShapeFigures {
  std::int64_t start_and_quit = 0;     // the run with no key
  std::int64_t repeat_difference = 0;  // that run made again, less the first: the noise left
  std::map<std::string, double> per_key;
};

// Makes every run of one program on one file; the profiles go to the work directory, named
// after label. Throws what count_instructions throws.
ShapeFigures measure_shape(const CallgrindSetup& setup, const PagedProgram& program,
                           const MeasuredFile& file, const std::string& label);

// One file's figures for both programs, with the file's name in the table.
struct ShapeComparison {
  std::string shape;  // e.g. "lines 0-60"
  ShapeFigures ours, theirs;
};

// Prints the table: per key and shape, the viewer, the pager, their ratio and the target
// (at most the pager's count) and whether it is met; then start-up and quit.
void print_instruction_table(const std::vector<ShapeComparison>& shapes);

}  // namespace bench
