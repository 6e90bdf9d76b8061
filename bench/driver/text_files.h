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

}  // namespace bench
