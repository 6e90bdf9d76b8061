/*
 * Generates reproducible lines of words from a seeded generator, writes them to disk with CR LF
 * endings and sums up their sizes. Each line draws from one generator in sequence, so an added,
 * dropped or reordered draw changes the text that follows. The returned BenchFiles keeps in memory
 * the same lines that went to disk, so callers can compare against them without reading the files
 * back.
 */
#include "bench/paging/text_files.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace bench {
namespace {

// A small linear congruential generator: the same sequence on every machine and library.
struct Lcg {
  std::uint32_t state;
  std::uint32_t next() {
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator modulo 2^32 repeat after short cycles, and below() takes a
    // remainder that depends on them, so the lowest eight are dropped.
    return state >> 8;
  }
  // Gives 0 to limit - 1; limit must be positive, as zero would divide by zero.
  int below(int limit) { return static_cast<int>(next() % static_cast<std::uint32_t>(limit)); }
};

// Changing, adding or reordering entries changes the generated files.
constexpr const char* words[] = {
    "the",    "screen", "keeps", "every",   "cell",  "in",    "its",   "own",    "colour", "and",
    "a",      "line",   "of",    "text",    "moves", "up",    "or",    "down",   "page",   "by",
    "when",   "key",    "is",    "pressed", "file",  "store", "bytes", "frame",  "status", "row",
    "window", "end",    "home",  "blank",   "drawn", "once",  "quick", "brown",  "fox",    "jumps",
    "over",   "lazy",   "dog",   "(1992)",  "x-ray", "42",    "#7",    "A.B.C.", "Zebra",  "QUIT!",
    "ok;",    "[note]", "{tab}", "~home",   "50%",   "a+b=c"};
constexpr int word_count = static_cast<int>(sizeof words / sizeof words[0]);

// Words up to `length` characters, after up to four blanks one line in five.
std::string line_of_words(Lcg& random, int length) {
  std::string line;
  if (random.below(5) == 0) line.append(static_cast<std::size_t>(random.below(5)), ' ');
  // The loop overshoots and the resize cuts back, so the result has exactly `length` characters:
  // for 6, "the" then "screen" gives "the screen", cut to "the sc". A cut may leave a trailing
  // blank, and length 0 drops even the leading blanks.
  while (static_cast<int>(line.size()) < length) {
    if (!line.empty() && line.back() != ' ') line += ' ';
    line += words[random.below(word_count)];
  }
  if (static_cast<int>(line.size()) > length) line.resize(static_cast<std::size_t>(length));
  return line;
}

}  // namespace

std::vector<std::string> make_lines(int count, unsigned seed) {
  Lcg random{seed};
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // One line in six is long (up to 60 characters), one in eight empty, the rest short.
    const int kind = random.below(24);
    // Of the 24 kinds, 0-2 give an empty line, 3-6 give 20 to 60 characters and 7-23 give 1 to 12.
    const int length = kind < 3 ? 0 : kind < 7 ? 20 + random.below(41) : 1 + random.below(12);
    lines.push_back(line_of_words(random, length));
  }
  return lines;
}

std::vector<std::string> make_short_lines(int count, unsigned seed) {
  Lcg random{seed};
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    // One line in eight empty, the rest 1 to 14 characters.
    const int length = random.below(8) == 0 ? 0 : 1 + random.below(14);
    lines.push_back(line_of_words(random, length));
  }
  return lines;
}

void write_cr_lf_file(const std::string& path, const std::vector<std::string>& lines) {
  // Binary mode keeps the library from turning the LF of each CR LF into another pair on Windows.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  for (const std::string& line : lines) out << line << "\r\n";
  // Closing flushes the buffer, so the test below also catches a write that fails only then.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
}

long store_bytes(const std::vector<std::string>& lines) {
  long total = 0;
  for (const std::string& line : lines) {
    // Lines of 0, 5 and 12 characters take 0 + 7 + 14 = 21 bytes.
    if (!line.empty()) total += static_cast<long>(line.size()) + 2;
  }
  return total;
}

BenchFiles write_bench_files(const std::string& directory) {
  BenchFiles files{{"lines2000.txt", make_lines(2000, 1989)},
                   {"narrow2000.txt", make_short_lines(2000, 1989)},
                   {"lines24.txt", make_lines(24, 24)}};
  for (const TextFile* file : {&files.long_lines, &files.narrow_lines, &files.short_lines}) {
    // The directory must already exist, since opening a file does not create it.
    write_cr_lf_file(directory + "/" + file->name, file->lines);
  }
  return files;
}

std::string describe_files(const BenchFiles& files) {
  long file_bytes = 0;
  for (const std::string& line : files.long_lines.lines) {
    // On disk an empty line still costs its CR LF, unlike in store_bytes.
    file_bytes += static_cast<long>(line.size()) + 2;
  }
  char text[512];
  std::snprintf(text, sizeof text,
                "files: %s (%zu lines, %ld bytes, %ld bytes in the string store), %s (%zu lines "
                "of 0-14 characters), %s (%zu lines)",
                files.long_lines.name.c_str(), files.long_lines.lines.size(), file_bytes,
                store_bytes(files.long_lines.lines), files.narrow_lines.name.c_str(),
                files.narrow_lines.lines.size(), files.short_lines.name.c_str(),
                files.short_lines.lines.size());
  return text;
}

}  // namespace bench
