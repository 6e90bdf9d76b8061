// The line-reading scene: a file and a string store as read_lines meets them, read either with
// read_lines or with read_line and at_end_of_file one by one, as the viewer once read, and all
// that the reading left. The text-file tests and the read_lines fuzz target both hold
// read_lines to the calls one by one with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace support {

inline constexpr std::size_t most_scene_slots = 64;

struct LinesScene {
  std::string bytes;        // the file's
  std::uint32_t room;       // free bytes when reading begins; above what is free: all of it
  std::size_t slots;        // descriptors given, 1 to most_scene_slots
  std::uint32_t keep_free;  // read_lines' keep_free
  bool former_texts;        // the descriptors hold texts first, one of them given up
};

// How the file's bytes reach the reader: from a file, whose read-ahead goes back by moving
// the position, or from a pipe, whose read-ahead goes back through the push-back.
enum class LinesSource { file, pipe };

// What the reading left: the lines, how many, the last end test's answer and the error code,
// the file position, the store, and the rest of the file as read_line and at_end_of_file
// give it afterwards (each line as its length, ':' and its bytes, then ';', and '#' after
// each end-of-file answer).
struct LinesOutcome {
  std::vector<std::string> lines;
  std::size_t count = 0;
  bool ended = false;
  std::int16_t code = 0;
  std::int64_t position = 0;
  std::uint16_t used = 0;
  std::uint32_t free = 0;
  std::int32_t lowest_freed = 0;
  std::string rest;
};

// Starts the program afresh (console::start_program), sets the store up as the scene says,
// opens the bytes as file number 1 and reads them, with read_lines or one by one. Throws
// std::runtime_error when the scene cannot be set up.
LinesOutcome read_scene(const LinesScene& scene, LinesSource source, bool one_by_one);

// "" when both readings left the same, else each difference on a line of its own.
std::string reading_difference(const LinesOutcome& read, const LinesOutcome& one_by_one);

}  // namespace support
