#include "console/keyboard.h"

#include <array>
#include <chrono>
#include <deque>
#include <string_view>

#include "console/key_decoder.h"
#include "console/runtime.h"
#include "console/terminal.h"

namespace console {
namespace {

// The longest pause in one poll when no sequence is pending: an idle program wakes at most 10
// times a second, which keeps its processor time far below a thousandth of a core, and a key
// still wakes it at once.
constexpr int idle_pause_ms = 100;

struct KeyboardState {
  std::deque<KeyPress> queue;  // oldest first; unbounded, so a long paste loses nothing
  KeyDecoder decoder{escape_timeout_for_environment()};  // terminal bytes -> queue
};
KeyboardState state;

void reset_keyboard() {
  state = KeyboardState{};
}
const bool registered = on_start_program(reset_keyboard);

std::int64_t monotonic_ms() {
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  using std::chrono::steady_clock;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Shows the screen, then waits for terminal input (with the idle pause, or not at all) and
// decodes what came. A read that finds nothing ends a pending sequence once its deadline has
// passed (a lone Esc). A sequence begun is read to its end, or to its deadline, before this
// returns: its key has been pressed, so the poll must not report that none waits (a wait that
// discards the keys typed ahead would otherwise take an Esc typed ahead for the answer).
// Gives true when any input came.
bool read_keys(bool pause) {
  present_screen();
  std::array<std::uint8_t, 512> buffer;
  bool any = false;
  do {
    const int wait = state.decoder.wait_ms(monotonic_ms(), pause ? idle_pause_ms : 0);
    const std::size_t count = read_terminal_input(buffer.data(), buffer.size(), wait);
    const std::int64_t now = monotonic_ms();
    if (count > 0) {
      any = true;
      state.decoder.feed(std::string_view(reinterpret_cast<const char*>(buffer.data()), count), now,
                         state.queue);
    } else {
      state.decoder.expire(now, state.queue);
    }
  } while (state.queue.empty() && state.decoder.pending() && terminal_active());
  return any;
}

}  // namespace

KeyPress poll_key() {
  (void)registered;
  if (state.queue.empty() && terminal_active()) read_keys(true);
  if (state.queue.empty()) return KeyPress{};
  const KeyPress key = state.queue.front();
  state.queue.pop_front();
  return key;
}

void discard_waiting_keys() {
  (void)registered;
  state.queue.clear();
  if (!terminal_active()) return;
  // Read until a read without waiting finds nothing: a key pressed from then on is kept.
  while (terminal_active() && read_keys(false)) state.queue.clear();
  state.queue.clear();
}

void queue_key(KeyPress key) {
  if (!key.empty()) state.queue.push_back(key);  // an empty press is no key
}

}  // namespace console
