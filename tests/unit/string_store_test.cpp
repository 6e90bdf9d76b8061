#include "console/runtime/string_store.h"
#include "console/runtime/string_ops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <set>
#include <string>

#include "console/runtime/runtime.h"
#include "store_helpers.h"

namespace {

using console::StringDescriptor;

using store_helpers::free_room;
using store_helpers::leave_room;
using store_helpers::set;
using store_helpers::text;
using store_helpers::whole;

// Walks the used part block by block: every byte belongs to one block, every live header names
// a descriptor that points back at the block, the lowest freed block is where the figures say,
// and used + free + tables is the whole store. The owners met are added to owners.
testing::AssertionResult store_is_whole(std::set<const StringDescriptor*>* owners = nullptr) {
  const console::StoreFigures figures = console::store_figures();
  if (figures.used + figures.free + figures.table_bytes != whole) {
    return testing::AssertionFailure() << "used " << figures.used << " + free " << figures.free
                                       << " + tables " << figures.table_bytes << " != 32768";
  }
  const std::string_view area = console::store_area();
  std::uint32_t offset = 0;
  std::int32_t first_freed = -1;
  while (offset < figures.used) {
    if (offset + 2 > figures.used) {
      return testing::AssertionFailure() << "a header runs past the used part at " << offset;
    }
    const auto header =
        static_cast<std::uint16_t>(static_cast<unsigned char>(area[offset]) |
                                   static_cast<unsigned char>(area[offset + 1]) << 8);
    std::uint32_t size = 0;
    if ((header & 1) != 0) {
      if (first_freed < 0) first_freed = static_cast<std::int32_t>(offset);
      size = (header - 1u) / 2 + 2;
    } else {
      const StringDescriptor* owner = console::owner_of_block(header);
      if (owner == nullptr) {
        return testing::AssertionFailure()
               << "header " << header << " at " << offset << " names no descriptor";
      }
      if (owner->position != offset + 2 || owner->length == 0) {
        return testing::AssertionFailure()
               << "block at " << offset << " names a descriptor at position " << owner->position
               << " length " << owner->length;
      }
      if (owners != nullptr && !owners->insert(owner).second) {
        return testing::AssertionFailure() << "a descriptor owns two blocks";
      }
      size = owner->length + 2u;
    }
    offset += size;
  }
  if (offset != figures.used) {
    return testing::AssertionFailure()
           << "blocks end at " << offset << ", used is " << figures.used;
  }
  if (figures.lowest_freed >= 0 && first_freed != figures.lowest_freed) {
    return testing::AssertionFailure() << "lowest_freed " << figures.lowest_freed
                                       << " but the first freed block is at " << first_freed;
  }
  if (figures.lowest_freed < 0 && first_freed >= 0) {
    return testing::AssertionFailure()
           << "a freed block at " << first_freed << " with lowest_freed none";
  }
  return testing::AssertionSuccess();
}

TEST(string_store, starts_empty_with_no_error) {
  console::raise_error(console::error_out_of_string_space);
  console::start_program();
  const console::StoreFigures figures = console::store_figures();
  EXPECT_EQ(figures.used, 0);
  EXPECT_EQ(figures.free, whole);
  EXPECT_EQ(figures.lowest_freed, -1);
  EXPECT_EQ(figures.table_bytes, 0);
  EXPECT_EQ(console::last_error(), 0);
}

TEST(string_store, storing_costs_length_plus_two_and_empty_costs_nothing) {
  console::start_program();
  StringDescriptor name;
  set(name, "0123456789");
  EXPECT_EQ(free_room(), whole - 12);
  EXPECT_EQ(text(name), "0123456789");

  StringDescriptor empty;
  set(empty, "");
  console::assign_string(empty, name);  // an empty source empties the target
  EXPECT_EQ(name.length, 0);
  EXPECT_EQ(free_room(), whole - 12);  // released text stays taken until compaction
  EXPECT_EQ(console::new_temporary(0).length, 0);
  EXPECT_EQ(free_room(), whole - 12);
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, release_keeps_room_taken_until_a_request_compacts) {
  console::start_program();
  StringDescriptor a, b, c, d, filler;
  set(a, "alpha");
  set(b, "bravo-bravo");
  set(c, "charlie");
  set(d, "delta");
  const std::uint16_t c_position = c.position;
  const std::uint16_t d_position = d.position;
  const std::uint32_t before = free_room();

  console::release_string(b);
  EXPECT_EQ(b.length, 0);
  EXPECT_EQ(free_room(), before);
  EXPECT_EQ(console::store_figures().lowest_freed, a.position + 5);  // b's header offset
  EXPECT_TRUE(store_is_whole());

  // Take all but 10 bytes, then ask for 20: only compaction can make that fit.
  leave_room(filler, 10);
  const std::uint16_t filler_position = filler.position;
  StringDescriptor& t = console::new_temporary(20);
  EXPECT_EQ(t.length, 20);
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_EQ(console::store_figures().lowest_freed, -1);
  EXPECT_EQ(free_room(), 10u + 13u - 22u);

  // Every other string keeps its text; those above the freed block moved down by its size.
  EXPECT_EQ(text(a), "alpha");
  EXPECT_EQ(text(c), "charlie");
  EXPECT_EQ(text(d), "delta");
  EXPECT_EQ(text(filler), std::string(filler.length, 'f'));
  EXPECT_EQ(c.position, c_position - 13);
  EXPECT_EQ(d.position, d_position - 13);
  EXPECT_EQ(filler.position, filler_position - 13);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, longest_string_fits_exactly_and_one_more_is_cut) {
  struct Case {
    std::int32_t asked;
    std::uint16_t granted;
    std::int16_t error;
  };
  const Case cases[] = {
      {32766, 32766, 0},   // exactly the whole store
      {32767, 32766, 14},  // one byte too many: cut to the room
      {40000, 32766, 14},  // far too many: the same cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    console::start_program();
    StringDescriptor& t = console::new_temporary(c.asked);
    EXPECT_EQ(t.length, c.granted);
    EXPECT_EQ(console::last_error(), c.error);
    EXPECT_EQ(free_room(), 0u);
    EXPECT_TRUE(store_is_whole());
  }
}

TEST(string_store, request_cut_by_the_room_left) {
  struct Case {
    std::uint32_t room;
    std::int32_t asked;
    std::uint16_t granted;
    std::uint32_t room_after;
  };
  const Case cases[] = {
      {10, 8, 8, 0},  // fits exactly, no error
      {10, 9, 8, 0},  // one over: the whole room, 8 bytes of text
      {3, 5, 1, 0},   // room for a header and one byte
      {2, 5, 0, 2},   // a header alone is no string: empty, nothing taken
      {1, 5, 0, 1},   // below a header: empty, nothing taken
      {0, 5, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room << " asked " << c.asked);
    console::start_program();
    StringDescriptor filler;
    leave_room(filler, c.room);
    StringDescriptor& t = console::new_temporary(c.asked);
    EXPECT_EQ(t.length, c.granted);
    EXPECT_EQ(free_room(), c.room_after);
    EXPECT_EQ(console::last_error(), c.asked + 2 > static_cast<std::int32_t>(c.room) ? 14 : 0);
    EXPECT_TRUE(store_is_whole());
  }
}

// Compaction comes only from a request that does not fit: one that fits the free run exactly
// leaves a freed block below it where it is.
TEST(string_store, exact_fit_with_a_freed_block_does_not_compact) {
  console::start_program();
  StringDescriptor freed, kept, filler;
  set(freed, "freed text");
  set(kept, "kept text");
  console::release_string(freed);
  const std::int32_t lowest_freed = console::store_figures().lowest_freed;
  ASSERT_GE(lowest_freed, 0);
  leave_room(filler, 20);
  const std::uint16_t kept_position = kept.position;
  const std::uint16_t filler_position = filler.position;

  StringDescriptor& t = console::new_temporary(18);  // 18 + 2 bytes: exactly the room left
  EXPECT_EQ(t.length, 18);
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_EQ(free_room(), 0u);
  EXPECT_EQ(console::store_figures().lowest_freed, lowest_freed);
  EXPECT_EQ(kept.position, kept_position);
  EXPECT_EQ(filler.position, filler_position);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, all_room_left_is_granted_silently_after_compaction) {
  console::start_program();
  StringDescriptor& whole_store = console::new_temporary(console::all_room_left);
  EXPECT_EQ(whole_store.length, 32766);
  console::release_string(whole_store);

  StringDescriptor kept, dropped, filler;
  set(kept, "kept");
  set(dropped, "dropped");
  leave_room(filler, 100);
  console::release_string(dropped);
  StringDescriptor& buffer = console::new_temporary(console::all_room_left);
  EXPECT_EQ(buffer.length, 100 + 9 - 2);  // the compacted run minus the header
  EXPECT_EQ(free_room(), 0u);
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_EQ(text(kept), "kept");
  EXPECT_TRUE(store_is_whole());

  // With 2 bytes of room the buffer is empty and takes nothing, still without a code.
  console::shorten_string(buffer, 0);
  StringDescriptor more;
  leave_room(more, 2);
  EXPECT_EQ(console::new_temporary(console::all_room_left).length, 0);
  EXPECT_EQ(free_room(), 2u);
  EXPECT_EQ(console::last_error(), 0);
}

TEST(string_store, temporary_is_handed_over_without_copying) {
  console::start_program();
  StringDescriptor target;
  set(target, "old value");
  StringDescriptor& t = console::make_string("new value!");
  const std::uint16_t temporary_position = t.position;
  const console::StoreFigures before = console::store_figures();

  console::assign_string(t, target);
  EXPECT_EQ(target.position, temporary_position);
  EXPECT_EQ(text(target), "new value!");
  EXPECT_EQ(t.length, 0);  // the temporary took the old text and released it
  const console::StoreFigures after = console::store_figures();
  EXPECT_EQ(after.used, before.used);  // no block was added
  EXPECT_EQ(after.free, before.free);
  EXPECT_EQ(after.lowest_freed, 0);  // the target's old block is the one freed
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, copy_with_two_bytes_of_room_or_less_keeps_the_target) {
  struct Case {
    std::uint32_t room;
    std::string expected;
    std::int16_t error;
  };
  const Case cases[] = {
      {0, "target", 14}, {1, "target", 14},
      {2, "target", 14}, {3, "s", 14},  // room for one byte: the copy is cut
      {8, "source", 0},                 // exact fit
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "room " << c.room);
    console::start_program();
    StringDescriptor source, target, filler;
    set(source, "source");
    set(target, "target");
    leave_room(filler, c.room);
    console::assign_string(source, target);
    EXPECT_EQ(text(target), c.expected);
    EXPECT_EQ(text(source), "source");
    EXPECT_EQ(console::last_error(), c.error);
    EXPECT_TRUE(store_is_whole());
  }
}

TEST(string_store, copy_reads_the_source_after_compaction_moves_it) {
  console::start_program();
  StringDescriptor gone, source, target, filler;
  set(gone, "gone");
  set(source, "source text");
  leave_room(filler, 8);
  console::release_string(gone);
  const std::uint16_t source_position = source.position;
  console::assign_string(source, target);  // 13 bytes wanted: only compaction finds them
  EXPECT_EQ(source.position, source_position - 6);
  EXPECT_EQ(text(target), "source text");
  EXPECT_EQ(text(source), "source text");
  EXPECT_EQ(console::last_error(), 0);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, assigning_to_itself_changes_nothing) {
  console::start_program();
  StringDescriptor v;
  set(v, "same");
  const console::StoreFigures before = console::store_figures();
  console::assign_string(v, v);
  EXPECT_EQ(text(v), "same");
  EXPECT_EQ(console::store_figures().used, before.used);
  EXPECT_EQ(console::store_figures().lowest_freed, -1);

  StringDescriptor& t = console::make_string("temp");
  console::assign_string(t, t);
  EXPECT_EQ(text(t), "temp");
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, ring_of_twenty_reuses_the_first_slot) {
  console::start_program();
  StringDescriptor* slots[21];
  for (int i = 0; i < 21; ++i) {
    slots[i] = &console::new_temporary(1);
    EXPECT_TRUE(console::is_temporary(*slots[i]));
  }
  EXPECT_EQ(slots[20], slots[0]);
  for (int i = 1; i < 20; ++i) EXPECT_NE(slots[i], slots[0]) << i;
  EXPECT_EQ(slots[1], &console::new_temporary(0));  // the 22nd is the 2nd

  StringDescriptor variable;
  EXPECT_FALSE(console::is_temporary(variable));
  // The abandoned text of the 1st and 2nd slots is freed, so the store stays walkable and the
  // room comes back on compaction.
  EXPECT_TRUE(store_is_whole());
  console::compact_store();
  EXPECT_EQ(free_room(), whole - 19 * 3);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, release_if_temporary_leaves_variables_alone) {
  console::start_program();
  StringDescriptor v;
  set(v, "variable");
  console::release_if_temporary(v);
  EXPECT_EQ(text(v), "variable");
  StringDescriptor& t = console::make_string("temporary");
  console::release_if_temporary(t);
  EXPECT_EQ(t.length, 0);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, shorten_returns_the_cut_bytes) {
  console::start_program();
  StringDescriptor& line = console::new_temporary(console::all_room_left);
  std::memcpy(console::text_bytes(line), "abcdef", 6);
  console::shorten_string(line, 6);
  EXPECT_EQ(text(line), "abcdef");
  EXPECT_EQ(free_room(), whole - 8);
  console::shorten_string(line, 9);  // not above its length: nothing changes
  EXPECT_EQ(line.length, 6);
  console::shorten_string(line, 0);  // the header returns as well
  EXPECT_EQ(line.length, 0);
  EXPECT_EQ(free_room(), whole);
  EXPECT_TRUE(store_is_whole());
}

// Text written straight into the free room and kept for a variable leaves the store as the
// line readers' former way did: a temporary of all the room left, shortened to the text and
// assigned. The variable's former text is released, a freed block is compacted away first.
TEST(string_store, written_text_is_kept_as_an_assigned_temporary_would_be) {
  struct Case {
    const char* what;
    std::uint32_t room;  // free run before a freed block is counted
    bool freed_block;    // a 7-byte string released before the writing
    std::string former;  // the variable's text before
    std::uint16_t length;
  };
  const Case cases[] = {
      {"into an empty variable", 100, false, "", 10},
      {"over a former text", 100, false, "old value", 10},
      {"after a freed block: compacted first", 100, true, "old value", 10},
      {"nothing written: the variable empties", 100, true, "old value", 0},
      {"exactly the room", 3, false, "old", 1},
      {"no room: the variable empties", 2, false, "old", 0},
  };
  struct Outcome {
    std::uint16_t capacity;
    std::string target, kept;
    console::StoreFigures figures;
  };
  const auto run = [](const Case& row, bool written) {
    console::start_program();
    StringDescriptor target, kept, dropped, filler;
    set(target, row.former);
    set(kept, "kept");
    if (row.freed_block) set(dropped, "dropped");
    leave_room(filler, row.room);
    console::release_string(dropped);
    Outcome outcome{};
    const std::string bytes = std::string(row.length, 'w');
    if (written) {
      const console::WritableRoom room = console::writable_room();
      outcome.capacity = room.capacity;
      EXPECT_EQ(console::store_figures().lowest_freed, -1);  // compacted when offered
      std::memcpy(room.bytes, bytes.data(), bytes.size());
      console::keep_written_text(target, row.length);
    } else {
      StringDescriptor& line = console::new_temporary(console::all_room_left);
      outcome.capacity = line.length;
      std::memcpy(console::text_bytes(line), bytes.data(), bytes.size());
      console::shorten_string(line, row.length);
      console::assign_string(line, target);
    }
    outcome.target = text(target);
    outcome.kept = text(kept);
    outcome.figures = console::store_figures();
    EXPECT_TRUE(store_is_whole());
    return outcome;
  };
  for (const Case& row : cases) {
    SCOPED_TRACE(row.what);
    const Outcome former_way = run(row, false);
    const Outcome written = run(row, true);
    EXPECT_EQ(written.capacity, former_way.capacity);
    EXPECT_EQ(written.target, std::string(row.length, 'w'));
    EXPECT_EQ(written.target, former_way.target);
    EXPECT_EQ(written.kept, "kept");
    EXPECT_EQ(written.figures.used, former_way.figures.used);
    EXPECT_EQ(written.figures.free, former_way.figures.free);
    EXPECT_EQ(written.figures.lowest_freed, former_way.figures.lowest_freed);
  }

  // Offering the room takes nothing; more than the room is cut to it.
  console::start_program();
  StringDescriptor filler, target;
  leave_room(filler, 12);
  EXPECT_EQ(console::writable_room().capacity, 10);
  EXPECT_EQ(free_room(), 12u);
  console::keep_written_text(target, 50);
  EXPECT_EQ(target.length, 10);
  EXPECT_EQ(free_room(), 0u);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, shorten_of_an_earlier_string_keeps_the_store_whole) {
  for (const std::uint16_t n : {std::uint16_t{0}, std::uint16_t{1}, std::uint16_t{3},
                                std::uint16_t{4}}) {  // cuts of 5, 4, 2 and 1 bytes
    SCOPED_TRACE(n);
    console::start_program();
    StringDescriptor early, later;
    set(early, "12345");
    set(later, "later");
    console::shorten_string(early, n);
    EXPECT_EQ(text(early), std::string("12345").substr(0, n));
    EXPECT_EQ(text(later), "later");
    EXPECT_TRUE(store_is_whole());
    console::compact_store();
    EXPECT_EQ(free_room(), whole - 7 - (n == 0 ? 0u : n + 2u));
    EXPECT_EQ(text(early), std::string("12345").substr(0, n));
    EXPECT_EQ(text(later), "later");
    EXPECT_TRUE(store_is_whole());
  }
}

TEST(string_store, local_array_table_is_taken_from_the_top_and_returned) {
  console::start_program();
  {
    console::LocalStringArray<4> box;
    EXPECT_EQ(console::store_figures().table_bytes, 18);
    EXPECT_EQ(free_room(), whole - 18);
    set(box(1), "one");
    set(box(4), "four");
    EXPECT_EQ(text(box(4)), "four");
    EXPECT_TRUE(store_is_whole());
  }
  // The elements' strings are released; the table's bytes are free at once.
  EXPECT_EQ(console::store_figures().table_bytes, 0);
  EXPECT_EQ(free_room(), whole - 5 - 6);
  console::compact_store();
  EXPECT_EQ(free_room(), whole);
  EXPECT_EQ(console::last_error(), 0);
}

TEST(string_store, local_array_without_room_takes_what_is_left_and_gives_back_no_more) {
  console::start_program();
  StringDescriptor filler;
  leave_room(filler, 10);
  {
    console::LocalStringArray<4> box;  // wants 18 bytes
    EXPECT_EQ(console::last_error(), 14);
    EXPECT_EQ(free_room(), 0u);
    EXPECT_EQ(console::store_figures().table_bytes, 10);
    set(box(1), "x");  // no room: stays empty, nothing is corrupted
    EXPECT_EQ(box(1).length, 0);
    EXPECT_TRUE(store_is_whole());
  }
  EXPECT_EQ(free_room(), 10u);
  EXPECT_EQ(console::store_figures().table_bytes, 0);
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, start_program_empties_every_string) {
  console::start_program();
  StringDescriptor v;
  set(v, "before");
  StringDescriptor& t = console::make_string("temporary");
  console::start_program();
  EXPECT_EQ(v.length, 0);
  EXPECT_EQ(t.length, 0);
  EXPECT_EQ(free_room(), whole);
  set(v, "after");  // a stale descriptor would free someone else's block here
  EXPECT_EQ(text(v), "after");
  EXPECT_TRUE(store_is_whole());
}

TEST(string_store, local_descriptor_releases_its_text_when_it_ends) {
  console::start_program();
  StringDescriptor kept;
  set(kept, "kept");
  {
    StringDescriptor local;
    set(local, "local text");
  }
  EXPECT_EQ(console::store_figures().lowest_freed, 6);
  EXPECT_TRUE(store_is_whole());
  console::compact_store();
  EXPECT_EQ(free_room(), whole - 6);
  EXPECT_EQ(text(kept), "kept");
}

// A plain model of the store for random sequences: each variable's text, and the byte counts
// the storing rule works on. Compaction drops every freed byte, so afterwards used == live.
struct StoreModel {
  static constexpr std::size_t variables = 30;
  static constexpr std::size_t elements = 4;  // of the local array, while it lives
  std::array<std::string, variables + elements> text;
  std::uint32_t used = 0;    // bytes of live and freed blocks
  std::uint32_t live = 0;    // bytes of live blocks
  std::uint32_t tables = 0;  // bytes the local array's table holds
  std::uint32_t owed = 0;    // table bytes asked for but not granted
  bool cut = false;          // code 14 is expected for this step
  int compactions = 0;       // how often the storing rule had to compact, for coverage
  int cuts = 0;              // steps that recorded code 14, for coverage
  int short_tables = 0;      // local array tables that did not get their room

  std::uint32_t free() const { return whole - tables - used; }

  std::uint32_t grant(std::uint32_t request, bool all_room) {
    if (request <= free()) return request;
    used = live;
    ++compactions;
    if (request <= free()) return request;
    if (!all_room) cut = true;
    return free();
  }
  // A new block for as much of t as the grant allows; what was stored.
  std::string store(const std::string& t) {
    if (t.empty()) return "";
    const std::uint32_t g = grant(static_cast<std::uint32_t>(t.size()) + 2, false);
    if (g <= 2) return "";
    used += g;
    live += g;
    return t.substr(0, g - 2);
  }
  void release(const std::string& t) {
    if (!t.empty()) live -= static_cast<std::uint32_t>(t.size()) + 2;
  }
  // A temporary handed to variable i: the variable's former text is released.
  void hand_over(std::size_t i, const std::string& t) {
    release(text[i]);
    text[i] = t;
  }
  void copy(std::size_t from, std::size_t to) {
    const std::string source = text[from];
    if (source.empty()) return hand_over(to, "");
    const std::uint32_t g = grant(static_cast<std::uint32_t>(source.size()) + 2, false);
    if (g <= 2) return;
    used += g;
    live += g;
    hand_over(to, source.substr(0, g - 2));
  }
  void take_table(std::uint32_t bytes) {
    if (bytes > free()) used = live;
    if (bytes > free()) {
      ++short_tables;
      cut = true;
      owed += bytes - free();
      tables += free();
    } else {
      tables += bytes;
    }
  }
  void return_table(std::uint32_t bytes) {
    const std::uint32_t settled = std::min(owed, bytes);
    owed -= settled;
    tables -= std::min(bytes - settled, tables);
  }
};

std::string mid_of(const std::string& s, int start, int n) {
  const int first = std::max(start, 1);
  const int available = std::max(static_cast<int>(s.size()) - first + 1, 0);
  const int count = n < 0 ? available : std::min(n, available);
  if (count <= 0) return "";
  return s.substr(static_cast<std::size_t>(first - 1), static_cast<std::size_t>(count));
}

// --- Generation: the steps of a random sequence ---------------------------------------------

int below(std::mt19937& random, int n) {
  return std::uniform_int_distribution<int>(0, n - 1)(random);
}

// One step of a random sequence: an operation and the variables it works on.
struct Step {
  enum class Kind {
    store,          // variable i = a new text
    copy,           // i = j
    self,           // i = i
    release,        // i released
    buffer,         // i = a buffer of the line readers, shortened to what was put in it
    join,           // i = j + k
    join_of_left,   // i = LEFT$(j, n) + k: a temporary operand, released by the join
    left,           // i = LEFT$(j, n)
    mid,            // i = MID$(j, start, n)
    join_constant,  // i = j + a constant text
    open_array,     // the local array comes into being
    close_array,    // ... and goes
  };
  Kind kind = Kind::self;
  std::size_t i = 0, j = 0, k = 0;
  std::string text;       // store
  int n = 0;              // left, join_of_left, mid
  int start = 0;          // mid
  bool all_room = false;  // buffer: all the room left, else asked bytes
  int asked = 0;
  char fill = 'A';
  int keep = 0;  // buffer: the bytes kept, at most the length granted

  std::string describe() const;
};

std::string Step::describe() const {
  switch (kind) {
    case Kind::store:
      return "store " + std::to_string(text.size());
    case Kind::copy:
      return "copy";
    case Kind::self:
      return "self";
    case Kind::release:
      return "release";
    case Kind::buffer:
      return all_room ? "buffer all" : "buffer " + std::to_string(asked);
    case Kind::join:
      return "join";
    case Kind::join_of_left:
      return "join of left " + std::to_string(n);
    case Kind::left:
      return "left " + std::to_string(n);
    case Kind::mid:
      return "mid " + std::to_string(start) + "," + std::to_string(n);
    case Kind::join_constant:
      return "join constant";
    case Kind::open_array:
      return "open local array";
    case Kind::close_array:
      return "close local array";
  }
  return "?";
}

// Mostly short texts, some long, a few very long.
std::string some_text(std::mt19937& random, int step) {
  const int kind = below(random, 20);
  const int length = kind < 14   ? below(random, 41)
                     : kind < 19 ? 100 + below(random, 1900)
                                 : 5000 + below(random, 15000);
  std::string t(static_cast<std::size_t>(length), ' ');
  for (auto& c : t) c = static_cast<char>('a' + (below(random, 26) + step) % 26);
  return t;
}

// The next step, on variables 0 to count - 1 (the array's elements after the variables).
Step generate_step(std::mt19937& random, int step, std::size_t count, bool array_open) {
  Step next;
  auto pick = [&] { return static_cast<std::size_t>(below(random, static_cast<int>(count))); };
  next.i = pick();
  next.j = pick();
  next.k = pick();
  const int action = below(random, 100);
  using Kind = Step::Kind;
  if (action < 25) {
    next.kind = Kind::store;
    next.text = some_text(random, step);
  } else if (action < 35) {
    next.kind = Kind::copy;
  } else if (action < 40) {
    next.kind = Kind::self;
  } else if (action < 50) {
    next.kind = Kind::release;
  } else if (action < 58) {
    next.kind = Kind::buffer;
    next.all_room = below(random, 3) == 0;
    next.asked = 1 + below(random, 3000);
    next.fill = static_cast<char>('A' + below(random, 26));
    next.keep = below(random, 200);
  } else if (action < 72) {
    next.kind = Kind::join;
  } else if (action < 78) {
    next.kind = Kind::join_of_left;
    next.n = below(random, 60) - 5;
  } else if (action < 84) {
    next.kind = Kind::left;
    next.n = below(random, 80) - 5;
  } else if (action < 92) {
    next.kind = Kind::mid;
    next.start = below(random, 60) - 2;
    next.n = below(random, 60) - 3;
  } else if (action < 96) {
    next.kind = Kind::join_constant;
  } else {
    next.kind = array_open ? Kind::close_array : Kind::open_array;
  }
  return next;
}

// --- Recording: the steps on the library and on the model ------------------------------------

// The library's variables beside the model of what they must hold.
struct Sequence {
  StoreModel model;
  std::array<StringDescriptor, StoreModel::variables> variables;
  std::optional<console::LocalStringArray<StoreModel::elements>> array;
  std::uint32_t granted = 0, model_granted = 0;  // of the last buffer step

  std::size_t count() const { return StoreModel::variables + (array ? StoreModel::elements : 0); }
  StringDescriptor& var(std::size_t i) {
    return i < StoreModel::variables ? variables[i] : (*array)(i - StoreModel::variables + 1);
  }
};

// A buffer of the line readers shortened to what was put in it, handed to variable i.
void record_buffer(Sequence& s, const Step& step) {
  StoreModel& model = s.model;
  StringDescriptor& buffer =
      console::new_temporary(step.all_room ? console::all_room_left : step.asked);
  s.granted = buffer.length;
  if (buffer.length != 0) std::memset(console::text_bytes(buffer), step.fill, buffer.length);
  const auto keep = static_cast<std::uint16_t>(std::min<int>(step.keep, buffer.length));
  console::shorten_string(buffer, keep);
  console::assign_string(buffer, s.var(step.i));
  const std::uint32_t g = model.grant(
      step.all_room ? whole : static_cast<std::uint32_t>(step.asked) + 2, step.all_room);
  s.model_granted = g > 2 ? g - 2 : 0;
  std::string stored;
  if (g > 2) {
    model.used += (keep == 0 ? 0 : keep + 2u);
    model.live += (keep == 0 ? 0 : keep + 2u);
    stored.assign(keep, step.fill);
  }
  model.hand_over(step.i, stored);
}

// The operations on texts: each on the library, and what it must give on the model.
void record_text_operation(Sequence& s, const Step& step) {
  StoreModel& model = s.model;
  const std::string& j_text = model.text[step.j];
  using Kind = Step::Kind;
  switch (step.kind) {
    case Kind::join:
      console::assign_string(console::join(s.var(step.j), s.var(step.k)), s.var(step.i));
      model.hand_over(step.i, model.store(j_text + model.text[step.k]));
      break;
    case Kind::join_of_left: {
      console::assign_string(
          console::join(console::left_string(s.var(step.j), static_cast<std::int16_t>(step.n)),
                        s.var(step.k)),
          s.var(step.i));
      const std::string left =
          model.store(j_text.substr(0, static_cast<std::size_t>(std::max(step.n, 0))));
      const std::string joined = model.store(left + model.text[step.k]);
      model.release(left);
      model.hand_over(step.i, joined);
      break;
    }
    case Kind::left:
      console::assign_string(console::left_string(s.var(step.j), static_cast<std::int16_t>(step.n)),
                             s.var(step.i));
      model.hand_over(step.i,
                      model.store(j_text.substr(0, static_cast<std::size_t>(std::max(step.n, 0)))));
      break;
    case Kind::mid:
      console::assign_string(
          console::mid_string(s.var(step.j), static_cast<std::int16_t>(step.start),
                              static_cast<std::int16_t>(step.n)),
          s.var(step.i));
      model.hand_over(step.i, model.store(mid_of(j_text, step.start, step.n)));
      break;
    default:  // join_constant
      console::assign_string(console::join(s.var(step.j), " + constant"), s.var(step.i));
      model.hand_over(step.i, model.store(j_text + " + constant"));
      break;
  }
}

// Does the step on the library and records on the model what it must leave.
void record_step(Sequence& s, const Step& step) {
  console::clear_error();
  StoreModel& model = s.model;
  model.cut = false;
  using Kind = Step::Kind;
  switch (step.kind) {
    case Kind::store:
      console::assign_string(console::make_string(step.text), s.var(step.i));
      model.hand_over(step.i, model.store(step.text));
      break;
    case Kind::copy:
      console::assign_string(s.var(step.j), s.var(step.i));
      if (step.i != step.j) model.copy(step.j, step.i);
      break;
    case Kind::self:
      console::assign_string(s.var(step.i), s.var(step.i));
      break;
    case Kind::release:
      console::release_string(s.var(step.i));
      model.hand_over(step.i, "");
      break;
    case Kind::buffer:
      record_buffer(s, step);
      break;
    case Kind::open_array:
      s.array.emplace();
      model.take_table(console::LocalStringArray<StoreModel::elements>::table_bytes);
      break;
    case Kind::close_array:
      s.array.reset();
      for (std::size_t e = StoreModel::variables; e < model.text.size(); ++e) {
        model.hand_over(e, "");
      }
      model.return_table(console::LocalStringArray<StoreModel::elements>::table_bytes);
      break;
    default:
      record_text_operation(s, step);
  }
  if (model.cut) ++model.cuts;
}

// --- Comparison: the library's store against the model ---------------------------------------

void expect_store_matches_model(Sequence& s, const Step& step) {
  const StoreModel& model = s.model;
  if (step.kind == Step::Kind::buffer) {
    ASSERT_EQ(s.granted, s.model_granted);
  }
  std::set<const StringDescriptor*> owners;
  ASSERT_TRUE(store_is_whole(&owners));
  std::set<const StringDescriptor*> expected_owners;
  for (std::size_t v = 0; v < s.count(); ++v) {
    ASSERT_EQ(text(s.var(v)), model.text[v]) << "variable " << v;
    if (!model.text[v].empty()) expected_owners.insert(&s.var(v));
  }
  ASSERT_EQ(owners, expected_owners);
  const console::StoreFigures figures = console::store_figures();
  ASSERT_EQ(figures.used, model.used);
  ASSERT_EQ(figures.free, model.free());
  ASSERT_EQ(figures.table_bytes, model.tables);
  ASSERT_EQ(console::last_error(), model.cut ? 14 : 0);
}

void run_random_sequence(std::uint32_t seed, int steps) {
  console::start_program();
  std::mt19937 random(seed);
  Sequence sequence;
  for (int step = 0; step < steps; ++step) {
    const Step next = generate_step(random, step, sequence.count(), sequence.array.has_value());
    record_step(sequence, next);
    SCOPED_TRACE(testing::Message()
                 << "seed " << seed << " step " << step << ": " << next.describe());
    ASSERT_NO_FATAL_FAILURE(expect_store_matches_model(sequence, next));
  }
  // The sequence must have put the store under pressure, or it proves little.
  EXPECT_GT(sequence.model.compactions, steps / 30);
  EXPECT_GT(sequence.model.cuts, steps / 300);
}

TEST(string_store, random_sequences_match_a_plain_model) {
  for (const std::uint32_t seed : {1u, 2u, 3u, 2024u}) {
    run_random_sequence(seed, 3000);
    if (HasFatalFailure()) return;
  }
}

}  // namespace
