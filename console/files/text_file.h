// Text-file input: the table of 15 file numbers, opening a file for reading, reading it line by
// line and asking whether it has ended.
//
// A line ends at CR, optionally followed by LF; a Ctrl-Z (byte 26) ends the data. Files are read
// straight through the system, with no buffer per file: between calls the file's position
// stands right after the last byte handed to the caller (after a Ctrl-Z once at_end_of_file
// has consumed it). Files that cannot move their position (pipes, FIFOs, terminals and other
// character devices) keep the few bytes read ahead in a small push-back of their entry
// instead, which the next read_line or at_end_of_file takes first. A character device that
// gives no byte has ended and is not read again: a terminal gives none for a Ctrl-D at the
// start of a line, and the next read would wait for more.
//
// Failures are recorded with raise_error and each operation gives the fallback result stated
// below. open_for_input, read_line and at_end_of_file clear the recorded error first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace console {

// Gives the lowest free file number, 1 to 15, or -1 when all are in use.
std::int16_t next_free_file_number();

// Opens the named existing file for reading under number (1 to 15), positioned at its start.
// The name is used whole, however long, since a name cut short could name another file. It is
// opened as written when it exists, else without the blanks at its end when that exists.
// Otherwise the name without those blanks is looked up one directory level at a time, "\"
// separating levels as "/" does: at each level the component as written, then its ASCII
// upper-case spelling, then the first entry in byte order that matches it with ASCII letters
// regardless of case.
// Codes: 6 bad number, 55 number in use, 2 no such file, 3 no such directory, 4 no handle
// left, 5 access denied; any other refusal (a directory among them, EISDIR) records the
// system's errno. On failure the number stays free. Nothing is ever created.
void open_for_input(Operand name, std::int16_t number);

// Gives a temporary with the next line of the file, without its line end, bytes as they stand.
// The buffer is all free room of the string store. Codes: 14 and an empty line, nothing read,
// when the store has no room for a byte; 6 and an empty line for a number not open; 62 when
// the data ended (physical end or Ctrl-Z) while or before the line was read, with the line so
// far; the system's errno on a read error, with the line so far. A line longer than the room
// is cut to what fits with code 14; the rest of it is what the next call gives.
StringDescriptor& read_line(std::int16_t number);

// What read_lines did: how many lines it read, whether the file ended after the last, and
// whether a read failed.
struct LinesRead {
  std::size_t count = 0;     // lines read, into the first count descriptors
  bool ended = false;        // at_end_of_file answered true after the last of them
  std::int16_t failure = 0;  // the system's errno of a read that failed, else 0
};

// Reads lines into lines[0], lines[1] and on, each as assign_string(read_line(number), line)
// followed by at_end_of_file(number) would, codes included, but takes no temporary. Stops
// after the line when at_end_of_file would answer true, when the line leaves fewer than
// keep_free bytes of the store free, or with every descriptor filled. A read that fails, for
// the line or for the end test after it, stops it after that line (with the bytes read
// before the failure) as the end does, with failure set. The recorded code is the last end
// test's, or the failure's. The bytes the system gives for one line go on to the next ones, and
// what is left of them goes back to the file at the end: one system read serves a piece of
// the file, some 20 lines of 10 characters, where read_line and at_end_of_file make two reads
// and two moves back a line; the loading of a file takes a fraction of the time and the
// instructions so (read_line_bench and the start-up count of make bench).
LinesRead read_lines(std::int16_t number, std::span<StringDescriptor> lines,
                     std::uint32_t keep_free);

// Answers -1 when no more data can be read, else 0. A Ctrl-Z next answers -1 and is consumed.
// A number not open answers -1 with code 6; a read error answers -1 with the system's errno.
std::int16_t at_end_of_file(std::int16_t number);

// Gives the system's read position of an open, seekable file number, or -1; for tests.
std::int64_t file_position(std::int16_t number);

}  // namespace console
