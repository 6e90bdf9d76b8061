// The rounds of the comparison: in each, the viewer and then the pager, each on the long file
// (start-up, keys, idle, memory), the narrow one (start-up, keys) and the short one
// (start-up, memory), so that drift on the machine hits both alike.
#pragma once

#include <fstream>
#include <string>
#include <vector>

#include "bench/driver/options.h"
#include "bench/driver/results.h"
#include "bench/paging/text_files.h"

namespace bench {

// The viewer shows the last line of the file below the End position, so every line was
// stored: "" when it does, else what it showed instead.
std::string check_file_with_viewer(const Options& options, const TextFile& file);

// Runs every round; every press and idle time goes to the log, the first few failures to
// failures. A run that failed counts in no figure.
Results run_rounds(const Options& options, const BenchFiles& files, std::ofstream& log,
                   std::vector<std::string>& failures);

}  // namespace bench
