// What a frame costs the presenter: a frame with no row changed, a full-screen change, the
// viewer's one-row scroll (targets: at most 1 us and 5 us), its first frame and a page move.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "console/output/presenter.h"
#include "console/screen/screen.h"

namespace {

console::ScreenBuffer random_screen(std::mt19937& random) {
  console::ScreenBuffer buffer;
  for (std::size_t i = 0; i < buffer.bytes.size(); i += 2) {
    buffer.bytes[i] = static_cast<std::uint8_t>(random() % 256);
    buffer.bytes[i + 1] = static_cast<std::uint8_t>(random() % 256);
  }
  return buffer;
}

// A status row and 24 rows of text from line `top`, as the viewer paints them.
console::ScreenBuffer text_window(int top) {
  console::ScreenBuffer buffer;
  for (int row = 1; row <= console::screen_rows; ++row) {
    std::string text = row == 1 ? " FILE.TXT  Line: " + std::to_string(top)
                                : "Line " + std::to_string(top + row - 2) +
                                      ": some text of a plain file, about sixty characters long";
    text.resize(80, ' ');
    for (int column = 1; column <= console::screen_columns; ++column) {
      const auto offset = static_cast<std::size_t>((row - 1) * 160 + (column - 1) * 2);
      buffer.bytes[offset] = static_cast<std::uint8_t>(text[static_cast<std::size_t>(column - 1)]);
      buffer.bytes[offset + 1] = row == 1 ? 0x70 : 0x07;
    }
  }
  return buffer;
}

// Renders the two screens in turn for as long as the benchmark runs, the first frame after
// the one shown before (when shown_first), and counts the bytes of a frame.
void render_in_turn(benchmark::State& state, console::Presenter& presenter,
                    const console::ScreenBuffer (&screens)[2], const console::Cursor& cursor,
                    bool shown_first) {
  std::string out;
  if (shown_first) presenter.render(screens[0], cursor, out);
  std::size_t bytes = 0;
  int frame = shown_first ? 1 : 0;
  for (auto _ : state) {
    out.clear();
    presenter.render(screens[frame++ % 2], cursor, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}

void full_screen_change(benchmark::State& state) {
  std::mt19937 random(42);
  const console::ScreenBuffer screens[2] = {random_screen(random), random_screen(random)};
  console::Presenter presenter;
  render_in_turn(state, presenter, screens, console::Cursor{}, false);
}
BENCHMARK(full_screen_change);

// A frame in which the screen model marked no row: the key that moves nothing.
void frame_without_damage(benchmark::State& state) {
  const console::ScreenBuffer screen = text_window(100);
  console::TerminalCapabilities capabilities;
  capabilities.background_colour_erase = true;
  console::Presenter presenter(capabilities);
  const console::Cursor hidden{25, 1, false};
  std::string out;
  presenter.render(screen, hidden, out);
  for (auto _ : state) {
    out.clear();
    presenter.render(screen, console::RowSet{}, hidden, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(frame_without_damage);

// Down, up, down, ... with every row marked, as the viewer writes them all; with
// state.range(0) the terminal has background colour erase.
void one_row_scroll(benchmark::State& state) {
  const console::ScreenBuffer screens[2] = {text_window(100), text_window(101)};
  console::TerminalCapabilities capabilities;
  capabilities.background_colour_erase = state.range(0) != 0;
  console::Presenter presenter(capabilities);
  render_in_turn(state, presenter, screens, console::Cursor{25, 1, false}, true);
}
BENCHMARK(one_row_scroll)->Arg(0)->Arg(1);

// The first frame after a clear, and a page move, with background colour erase.
void first_frame(benchmark::State& state) {
  console::TerminalCapabilities capabilities;
  capabilities.background_colour_erase = true;
  const console::ScreenBuffer screen = text_window(1);
  std::string out;
  std::size_t bytes = 0;
  for (auto _ : state) {
    console::Presenter presenter(capabilities);
    out.clear();
    presenter.render(screen, console::Cursor{25, 1, false}, out);
    bytes += out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes/frame"] =
      benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(first_frame);

void page_move(benchmark::State& state) {
  const console::ScreenBuffer screens[2] = {text_window(100), text_window(124)};
  console::TerminalCapabilities capabilities;
  capabilities.background_colour_erase = true;
  console::Presenter presenter(capabilities);
  render_in_turn(state, presenter, screens, console::Cursor{25, 1, false}, true);
}
BENCHMARK(page_move);

}  // namespace

BENCHMARK_MAIN();
