// The string store: 32768 bytes that hold the text of every string, with the ring of
// temporaries for intermediate results (the string operations on them: string_ops.h).
//
// A string is a StringDescriptor (length, position) whose text lies in the store. A non-empty
// string costs its length + 2 bytes: each block starts with a 2-byte header that names the
// descriptor owning it (an even identity) or, when odd, marks the block freed (length x 2 + 1).
// A descriptor that holds text must stay at one address until it is released: compaction
// reaches it through that address to lower its position: the identity is given to the block
// when it is stored, a table maps identity / 2 to the owner's address, and handing a block to
// another descriptor rewrites that entry.
//
// When the store is full, a request is cut to the room left and code 14 is recorded; nothing
// is refused.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace console {

inline constexpr std::uint16_t string_store_size = 32768;
inline constexpr std::uint16_t temporary_count = 20;
inline constexpr std::uint16_t max_string_length = 32766;

struct StringDescriptor {
  std::uint16_t length = 0;    // bytes of text, 0 to 32766
  std::uint16_t position = 0;  // offset of the first text byte in the store; meaningless if empty

  StringDescriptor() = default;
  // Descriptors are owned by address (see above), so they are never copied.
  StringDescriptor(const StringDescriptor&) = delete;
  StringDescriptor& operator=(const StringDescriptor&) = delete;
  // Releases the text, so that a procedure's local string leaves no block naming a dead
  // descriptor behind.
  ~StringDescriptor();
};

// The store's own figures, for tests and the viewer's room check.
// Invariant: used + free + table_bytes == 32768.
struct StoreFigures {
  std::uint16_t used;         // bytes taken from the start, by live and freed blocks
  std::uint32_t free;         // bytes not yet taken, all in one run after the used part
  std::int32_t lowest_freed;  // header offset of the lowest block freed since compaction, or -1
  std::uint16_t table_bytes;  // bytes held at the top by the tables of live local arrays
};
StoreFigures store_figures();

// Empties the store and the ring; part of start_program. Every descriptor that held text
// becomes empty.
void reset_string_store();

// The whole 32768-byte area, for tests that walk the blocks.
std::string_view store_area();

// The descriptor that a live block's header names, or nullptr when the header is odd (a freed
// block) or names no descriptor.
const StringDescriptor* owner_of_block(std::uint16_t header);

// Asks new_temporary for all the room left.
inline constexpr std::int32_t all_room_left = -1;

// Takes the next ring slot and stores a block of n text bytes for it (n = 0, or any negative n
// but all_room_left: empty, no room).
// The slot's length is the room granted: n, or less when the store is full (code 14 recorded,
// except for all_room_left, which grants all of the free run minus the header silently).
// A grant of 2 bytes or less leaves the slot empty and takes nothing. A slot that still holds
// text from 20 requests ago has that text released first. The caller writes the text through
// text_bytes.
StringDescriptor& new_temporary(std::int32_t n);

// True when d is one of the ring's slots.
bool is_temporary(const StringDescriptor& d);

// Frees d's text (constant time, nothing moves); d becomes empty.
void release_string(StringDescriptor& d);

// release_string of d when d is a ring slot, else nothing.
void release_if_temporary(StringDescriptor& d);

// Gives target the value of source. A temporary's text is handed over, never copied. When a
// copy gets a grant of 2 bytes or less, target keeps its former value (code 14 recorded).
void assign_string(StringDescriptor& source, StringDescriptor& target);

// Cuts d, the string stored last, to n bytes; the bytes after the new end return to free room
// (with the header too when n is 0). n above the length changes nothing. Should d not be the
// string stored last, the cut-off bytes become a freed block instead (or, when only one byte
// is cut, d is stored afresh), so the store stays whole.
void shorten_string(StringDescriptor& d, std::uint16_t n);

// Drops freed blocks in one upward pass from the lowest freed one, lowering owners' positions.
void compact_store();

// Writing a value straight into the store, for readers that learn its length only as they
// write it (the file line reader): writable_room offers the free run, keep_written_text makes
// what was written there a variable's value. Nothing is taken in between, so no string may be
// stored between the two calls.
struct WritableRoom {
  char* bytes;             // where the text goes: after the 2 bytes its header will take
  std::uint16_t capacity;  // the most text that fits: the free run minus the header, or 0
};

// Offers all the room left, as new_temporary(all_room_left) would grant it (compacting first
// when a block was freed), without taking it. capacity is 0 when 2 bytes or fewer are free.
WritableRoom writable_room();

// Makes the first length bytes written at writable_room's bytes the value of target, as
// assigning a temporary of that text would: target's former text is released, and the new one
// costs length + 2 bytes (nothing when length is 0). A length above the room is cut to it.
void keep_written_text(StringDescriptor& target, std::uint16_t length);

// The text of d: a view into the store, valid until the next operation that stores a string.
std::string_view text_of(const StringDescriptor& d);

// Writable bytes of d, for operations that fill a temporary they took.
char* text_bytes(StringDescriptor& d);

// A string array created by a procedure for its own use: its descriptor table (4 bytes per
// element plus a 2-byte header) is taken from the top end of the free run while it lives; on
// destruction the elements' strings are released and the table's bytes return to free room.
template <std::size_t N>
class LocalStringArray;  // IWYU pragma: keep

// Bookkeeping for local arrays: takes or gives back bytes at the top of the free run. The
// table itself lives in the array object; the store only counts its bytes. When the free run
// is too small even after compaction, code 14 is recorded and all of it is taken; the rest is
// owed, and returning settles the debt first, so no more is ever given back than was taken.
// start_program forgets all tables; an array that outlives it gives nothing back.
void take_table_room(std::uint16_t bytes);
void return_table_room(std::uint16_t bytes);

template <std::size_t N>
class LocalStringArray {
 public:
  static constexpr std::uint16_t table_bytes = static_cast<std::uint16_t>(4 * N + 2);
  LocalStringArray() { take_table_room(table_bytes); }
  ~LocalStringArray() {
    for (auto& element : elements_) release_string(element);
    return_table_room(table_bytes);
  }
  LocalStringArray(const LocalStringArray&) = delete;
  LocalStringArray& operator=(const LocalStringArray&) = delete;

  // Elements are numbered from 1.
  StringDescriptor& operator()(std::size_t index) { return elements_.at(index - 1); }
  static constexpr std::size_t size() { return N; }

 private:
  std::array<StringDescriptor, N> elements_{};
};

}  // namespace console
