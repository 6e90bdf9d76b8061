#include "console/input/keyboard.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <deque>
#include <string_view>
#include <utility>

#include "console/input/key_decoder.h"
#include "console/input/key_source.h"
#include "console/runtime/environment.h"
#include "console/runtime/runtime.h"
#include "console/tty/device.h"
#include "console/tty/display.h"
#include "console/tty/process_environment.h"

namespace console {
namespace {

// The pause in one poll while nothing happens. A key or a signal ends a pause at once, so its
// length only decides how often an idle program wakes: 10 times a second just after a key, at
// most once a second after the first quiet seconds.
constexpr int first_idle_pause_ms = 100;
constexpr int longest_idle_pause_ms = 1000;

// The terminal and the steady clock: where every run but a test's takes its keys.
class TerminalKeySource final : public KeySource {
 public:
  bool active() override { return terminal_in_use(); }
  TerminalInput read(std::uint8_t* buffer, std::size_t size, int timeout_ms) override {
    return read_terminal_input(buffer, size, timeout_ms);
  }
  std::int64_t now_ms() override {
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    using std::chrono::steady_clock;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
  }
};
TerminalKeySource terminal_source;

struct KeyboardState {
  std::deque<KeyPress> queue;  // oldest first; unbounded, so a long paste loses nothing
  // Terminal bytes -> queue, with typed characters in the locale's character set.
  KeyDecoder decoder{escape_timeout_for(process_environment()),
                     typed_character_set(process_environment())};
  int idle_pause_ms = first_idle_pause_ms;  // the next pause when nothing waits
  KeyScript script;  // the keys of the waits while no terminal is in use; may be empty
  KeySource* source = &terminal_source;  // the terminal, unless a test's
};
KeyboardState state;

int take_input_while_writing(std::string_view bytes);

void reset_keyboard() {
  state = KeyboardState{};
  set_input_while_writing(take_input_while_writing);
}
const bool registered = on_start_program(reset_keyboard);

// Ctrl-L: the key with which a user asks a full-screen program to repaint the terminal.
constexpr KeyPress repaint_key = KeyPress::character(12);

// Decodes bytes read at now_ms into the queue. A Ctrl-L among them also makes the next frame
// repaint the whole terminal, and stays a key for the program.
void decode(std::string_view bytes, std::int64_t now_ms) {
  const std::size_t before = state.queue.size();
  state.decoder.feed(bytes, now_ms, state.queue);
  if (std::find(state.queue.begin() + static_cast<std::ptrdiff_t>(before), state.queue.end(),
                repaint_key) != state.queue.end()) {
    repaint_whole_terminal();
  }
}

// Keys typed while output waits for the terminal go into the queue with the time they came,
// and a wait that found none ends a sequence whose timeout has passed: an Esc typed alone
// stays Esc, whatever the program does before it next polls.
int take_input_while_writing(std::string_view bytes) {
  const std::int64_t now = state.source->now_ms();
  if (bytes.empty()) {
    state.decoder.expire(now, state.queue);
  } else {
    decode(bytes, now);
    state.idle_pause_ms = first_idle_pause_ms;
  }
  return state.decoder.pending() ? state.decoder.wait_ms(now, 0) : -1;
}

// Reads what the terminal has within wait_ms and decodes it; a read that finds nothing ends a
// pending sequence whose deadline has passed (a lone Esc).
TerminalInput read_and_decode(int wait_ms) {
  std::array<std::uint8_t, 512> buffer;
  const TerminalInput input = state.source->read(buffer.data(), buffer.size(), wait_ms);
  const std::int64_t now = state.source->now_ms();
  if (input.count > 0) {
    decode(std::string_view(reinterpret_cast<const char*>(buffer.data()), input.count), now);
  } else {
    state.decoder.expire(now, state.queue);
  }
  return input;
}

// Ends a sequence begun (an Esc read alone) once its timeout has passed, by a read that does
// not wait: while keys are queued no poll reads, and a key typed after the timeout must not
// join the Esc.
void finish_pending_sequence() {
  read_and_decode(0);
}

// Shows the screen, then waits for terminal input (with the idle pause, or not at all) and
// decodes what came. A read that finds nothing ends a pending sequence once its deadline has
// passed (a lone Esc). A sequence begun is read to its end, or to its deadline, before this
// returns: its key has been pressed, so the poll must not report that none waits (a wait that
// discards the keys typed ahead would otherwise take an Esc typed ahead for the answer).
// Gives true when any input came.
bool read_keys(bool pause) {
  present_screen();
  bool any = false;
  do {
    const bool idle = !state.decoder.pending();
    const int wait = state.decoder.wait_ms(state.source->now_ms(), pause ? state.idle_pause_ms : 0);
    const TerminalInput input = read_and_decode(wait);
    if (input.count > 0) any = true;
    if (input.count > 0 || input.signalled) {
      state.idle_pause_ms = first_idle_pause_ms;
    } else if (pause && idle) {
      state.idle_pause_ms = std::min(2 * state.idle_pause_ms, longest_idle_pause_ms);
    }
  } while (state.queue.empty() && state.decoder.pending() && state.source->active());
  return any;
}

}  // namespace

KeyPress poll_key() {
  (void)registered;
  if (state.queue.empty() && state.source->active()) {
    read_keys(true);
  } else if (state.decoder.pending() && state.source->active()) {
    finish_pending_sequence();
  }
  if (state.queue.empty()) return KeyPress{};
  const KeyPress key = state.queue.front();
  state.queue.pop_front();
  return key;
}

void discard_waiting_keys() {
  (void)registered;
  // Read until a read without waiting finds nothing: a key pressed from then on is kept. The
  // last read may still have ended a key begun before it (a lone Esc).
  state.queue.clear();
  while (state.source->active() && read_keys(false)) state.queue.clear();
  state.queue.clear();
}

void queue_key(KeyPress key) {
  if (!key.empty()) state.queue.push_back(key);  // an empty press is no key
}

KeyPress next_key() {
  for (;;) {
    const KeyPress key = poll_key();
    if (!key.empty()) return key;
    if (state.source->active()) continue;  // the poll has paused; a lost terminal ends it
    if (state.script) {
      for (const KeyPress& pressed : state.script()) queue_key(pressed);
    }
    if (state.queue.empty()) {
      std::fputs("waiting for a key with no terminal in use and none to come\n", stderr);
      end_by_hang_up();
    }
  }
}

void use_key_script(KeyScript script) {
  (void)registered;
  state.script = std::move(script);
}

void use_key_source(KeySource& source) {
  (void)registered;
  state.source = &source;
}

}  // namespace console
