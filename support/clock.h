// The one clock of every time stamp and deadline in the tests, the benchmark and the tools:
// CLOCK_MONOTONIC, which no change of the system time moves.
#pragma once

#include <chrono>

namespace support {

using Clock = std::chrono::steady_clock;

// The time from one stamp to a later one in milliseconds and in microseconds, for figures.
inline double milliseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}
inline double microseconds_between(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::micro>(to - from).count();
}

}  // namespace support
