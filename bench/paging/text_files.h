// The text files the benchmark pages through, made the same way every time.
#pragma once

#include <string>
#include <vector>

namespace bench {

// Lines of 0 to 60 printable ASCII characters (words and blanks), mostly short, from a fixed
// seed: the same count always gives the same lines.
std::vector<std::string> make_lines(int count, unsigned seed);

// Lines of 0 to 14 printable ASCII characters, made the same way: a list or a short poem.
std::vector<std::string> make_short_lines(int count, unsigned seed);

// Writes the lines, each followed by CR LF; throws std::runtime_error on failure.
void write_cr_lf_file(const std::string& path, const std::vector<std::string>& lines);

// The bytes the viewer's string store gives the lines: length + 2 for each non-empty one.
long store_bytes(const std::vector<std::string>& lines);

// A file of the comparison: its name in the work directory and its lines.
struct TextFile {
  std::string name;
  std::vector<std::string> lines;
};

// The three files: 2000 lines that fit the string store with room for a frame, 2000 lines
// of at most 14 characters, and 24 lines.
struct BenchFiles {
  TextFile long_lines, narrow_lines, short_lines;
};

// Makes the three files in the directory; throws std::runtime_error when one cannot be
// written.
BenchFiles write_bench_files(const std::string& directory);

// "files: ..." with each file's lines and bytes, for the report.
std::string describe_files(const BenchFiles& files);

}  // namespace bench
