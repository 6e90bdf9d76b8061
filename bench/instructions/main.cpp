// Instructions per key of the viewer and of the pager, counted under valgrind's callgrind on an
// 80 x 25 pseudo-terminal with TERM=xterm-256color: a figure the machine's load cannot move,
// beside the side-by-side driver's timed one. Both programs page through the same two files of
// CR LF lines, of 0-60 and of 0-14 characters, at most 30,000 bytes each.
//
//   bench_instructions --read build/bin/read [--pager less] [--valgrind valgrind] [--work DIR]
//
// Every key is checked on the screen: a program that did not move as it should fails the run
// (status 1), so a figure never counts a key that was not taken. The profiles stay in
// DIR/instructions for callgrind_annotate.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "bench/instructions/callgrind_run.h"
#include "bench/instructions/instruction_table.h"
#include "bench/paging/paged_program.h"
#include "bench/paging/text_files.h"

namespace {

constexpr std::size_t most_file_bytes = 30'000;

struct Options {
  std::string read_program, pager = "less", valgrind = "valgrind", work = "bench-work";
};

// The whole lines that fit in most_file_bytes, CR LF included.
std::vector<std::string> cut_to_size(std::vector<std::string> lines) {
  std::size_t bytes = 0, kept = 0;
  while (kept < lines.size() && bytes + lines[kept].size() + 2 <= most_file_bytes)
    bytes += lines[kept++].size() + 2;
  lines.resize(kept);
  return lines;
}

bench::MeasuredFile make_file(const std::string& work, const std::string& name,
                              std::vector<std::string> lines) {
  bench::MeasuredFile file{name, cut_to_size(std::move(lines))};
  bench::write_cr_lf_file(work + "/" + name, file.lines);
  return file;
}

int usage_error(const std::string& message) {
  std::fprintf(stderr, "bench_instructions: %s\n", message.c_str());
  std::fprintf(stderr,
               "usage: bench_instructions --read PROGRAM [--pager PROGRAM] [--valgrind PROGRAM] "
               "[--work DIR]\n");
  return 2;
}

// Reads the arguments into options; gives what is wrong with them, or nothing.
std::string parse_options(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; i += 2) {
    const std::string arg = argv[i];
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--read") {
      options.read_program = value;
    } else if (arg == "--pager") {
      options.pager = value;
    } else if (arg == "--valgrind") {
      options.valgrind = value;
    } else if (arg == "--work") {
      options.work = value;
    } else {
      return "unknown argument " + arg;
    }
  }
  if (options.read_program.empty()) return "the viewer must be given";
  char resolved[4096];
  if (realpath(options.read_program.c_str(), resolved) != nullptr) options.read_program = resolved;
  return "";
}

// The runs' directory (WORK/instructions, made when missing, with an empty home for the
// programs) and their environment; the directory is empty when it cannot be made.
bench::CallgrindSetup make_setup(const Options& options) {
  bench::CallgrindSetup setup;
  setup.valgrind = options.valgrind;
  const std::string work = options.work + "/instructions";
  mkdir(options.work.c_str(), 0755);
  mkdir(work.c_str(), 0755);
  char resolved[4096];
  if (realpath(work.c_str(), resolved) == nullptr) return setup;
  setup.work = resolved;
  mkdir((setup.work + "/home").c_str(), 0755);
  setup.environment = bench::measured_environment(setup.work + "/home");
  return setup;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (const std::string problem = parse_options(argc, argv, options); !problem.empty())
    return usage_error(problem);
  const bench::CallgrindSetup setup = make_setup(options);
  if (setup.work.empty()) return usage_error("cannot make " + options.work + "/instructions");

  const bench::PagedProgram viewer = bench::viewer_program(options.read_program);
  const bench::PagedProgram pager = bench::pager_program(options.pager);
  struct Shape {
    std::string name, label;
    bench::MeasuredFile file;
  };
  const std::vector<Shape> shapes = {
      {"lines 0-60", "lines60",
       make_file(setup.work, "lines60.txt", bench::make_lines(2000, 1989))},
      {"lines 0-14", "lines14",
       make_file(setup.work, "lines14.txt", bench::make_short_lines(2000, 1989))},
  };
  std::vector<bench::ShapeComparison> table;
  try {
    for (const Shape& shape : shapes) {
      std::printf("counting instructions on %s (%zu lines)\n", shape.file.path.c_str(),
                  shape.file.lines.size());
      std::fflush(stdout);
      table.push_back({shape.name,
                       bench::measure_shape(setup, viewer, shape.file, "read-" + shape.label),
                       bench::measure_shape(setup, pager, shape.file, "less-" + shape.label)});
    }
  } catch (const std::exception& error) {
    std::printf("instruction count FAILED: %s\n", error.what());
    return 1;
  }
  bench::print_instruction_table(table);
  std::printf("profiles: %s/*.callgrind\n", setup.work.c_str());
  return 0;
}
