// Reading a file line by line: the cost of the pieces, the scan and the move back per line,
// with read_line and at_end_of_file a line, and with read_lines for all of them as the viewer
// loads.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string>

#include "console/files/text_file.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_store.h"

namespace {

// Writes a file of line_count lines of line_length bytes, each ended by CR LF, and gives its
// path; the file is removed when the benchmark ends.
std::string write_lines(int line_count, int line_length) {
  char path[] = "/tmp/read_line_bench.XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0) std::abort();
  std::string line(static_cast<std::size_t>(line_length), 'x');
  line += "\r\n";
  std::string all;
  for (int i = 0; i < line_count; ++i) all += line;
  if (::write(fd, all.data(), all.size()) != static_cast<ssize_t>(all.size())) std::abort();
  ::close(fd);
  return path;
}

void read_line_over_a_file(benchmark::State& state) {
  const int line_length = static_cast<int>(state.range(0));
  constexpr int line_count = 2000;
  const std::string path = write_lines(line_count, line_length);
  std::int64_t lines = 0;
  for (auto _ : state) {
    console::start_program();  // closes the file opened by the previous round
    console::open_for_input(std::string_view(path), 1);
    while (true) {
      console::StringDescriptor& line = console::read_line(1);
      benchmark::DoNotOptimize(line.length);
      console::release_string(line);
      ++lines;
      if (console::at_end_of_file(1) != 0) break;
    }
  }
  console::start_program();
  ::unlink(path.c_str());
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(lines * (line_length + 2));
}
BENCHMARK(read_line_over_a_file)->Arg(10)->Arg(60)->Arg(300)->Arg(4000);

void read_lines_over_a_file(benchmark::State& state) {
  const int line_length = static_cast<int>(state.range(0));
  // As many lines as the store holds at once, up to the viewer's 2000.
  const int line_count = std::min(2000, 30'000 / (line_length + 2));
  const std::string path = write_lines(line_count, line_length);
  static std::array<console::StringDescriptor, 2000> slots;
  std::int64_t lines = 0;
  for (auto _ : state) {
    console::start_program();  // empties the slots and closes the file of the previous round
    console::open_for_input(std::string_view(path), 1);
    const console::LinesRead read =
        console::read_lines(1, std::span(slots).first(static_cast<std::size_t>(line_count)), 0);
    benchmark::DoNotOptimize(read.count);
    lines += static_cast<std::int64_t>(read.count);
  }
  console::start_program();
  ::unlink(path.c_str());
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(lines * (line_length + 2));
}
BENCHMARK(read_lines_over_a_file)->Arg(10)->Arg(60)->Arg(300);

}  // namespace

BENCHMARK_MAIN();
