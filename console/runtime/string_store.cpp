#include "console/runtime/string_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "console/runtime/runtime.h"

namespace console {
namespace {

// Identities are even, and identity / 2 indexes the owner table. A live block takes at least
// 3 bytes, so no more than 10922 blocks live at once; 16384 entries cover every even 16-bit
// value.
constexpr std::size_t identity_count = 16384;
constexpr std::uint16_t header_bytes = 2;
// A request for all the room left asks for the longest string, which fits only in an empty
// store; otherwise the store is compacted and all of the free run is granted.
constexpr std::uint32_t all_room_request = string_store_size;

// The 20 descriptors for intermediate results, taken in turn: the 20th is followed by the 1st.
struct TemporaryRing {
  std::array<StringDescriptor, temporary_count> slots{};
  std::uint16_t next = 0;  // the slot taken next
};

// The large parts of the state start as all zero, so they take no room in the program file
// and no memory until used (the small part below has initial values that are not zero). They
// are used by name rather than through references in StringStore, which would cost a load of
// the reference at each use, for every line loaded (the start-up count of make bench).
struct StoreTables {
  // Blocks from offset 0; the free run after StringStore::used.
  std::array<char, string_store_size> area;
  // Invariant: owners[i] is the descriptor owning the live block whose header is 2 * i, and
  // that descriptor's position and length describe exactly that block; nullptr when unused.
  std::array<StringDescriptor*, identity_count> owners;
  // Indexes given back, used as a stack.
  std::array<std::uint16_t, identity_count> spare;
};
constinit StoreTables tables{};

struct StringStore {
  std::uint16_t used = 0;                  // bytes of live and freed blocks from the start
  std::uint32_t free = string_store_size;  // bytes of the run after used, below the tables
  std::int32_t lowest_freed = -1;          // header offset of the lowest freed block, or -1
  std::uint16_t table_taken = 0;           // bytes at the top held by local arrays' tables
  std::uint32_t table_owed = 0;            // bytes tables asked for but could not get
  std::uint16_t spare_count = 0;           // entries of tables.spare in use
  std::uint16_t fresh = 0;                 // owner indexes below this were handed out
  TemporaryRing ring;
};

// The state is never destroyed: descriptors in other files may still release their text while
// the process ends, after this file's objects would otherwise be gone.
union StateHolder {
  StringStore state;
  constexpr StateHolder() : state() {}
  ~StateHolder() {}  // NOLINT(modernize-use-equals-default): never destroyed, whatever it holds
};
constinit StateHolder holder;
StringStore& store = holder.state;

std::uint16_t read_header(std::uint32_t offset) {
  const auto low = static_cast<unsigned char>(tables.area[offset]);
  const auto high = static_cast<unsigned char>(tables.area[offset + 1]);
  return static_cast<std::uint16_t>(low | high << 8);
}

void write_header(std::uint32_t offset, std::uint16_t value) {
  tables.area[offset] = static_cast<char>(value & 0xFF);
  tables.area[offset + 1] = static_cast<char>(value >> 8);
}

std::uint16_t freed_header(std::uint32_t text_length) {
  return static_cast<std::uint16_t>(text_length * 2 + 1);
}

// True when d holds text and its block's header names d.
bool owns_block(const StringDescriptor& d) {
  if (d.length == 0 || d.position < header_bytes) return false;
  if (std::uint32_t{d.position} + d.length > store.used) return false;
  const std::uint16_t header = read_header(d.position - header_bytes);
  return (header & 1) == 0 && header / 2 < store.fresh && tables.owners[header / 2] == &d;
}

std::uint16_t take_identity(StringDescriptor& owner) {
  const std::uint16_t index =
      store.spare_count > 0 ? tables.spare[--store.spare_count] : store.fresh++;
  tables.owners[index] = &owner;
  return static_cast<std::uint16_t>(index * 2);
}

void give_back_identity(std::uint16_t identity) {
  tables.owners[identity / 2] = nullptr;
  tables.spare[store.spare_count++] = static_cast<std::uint16_t>(identity / 2);
}

void note_freed(std::uint32_t header_offset) {
  const auto offset = static_cast<std::int32_t>(header_offset);
  if (store.lowest_freed < 0 || offset < store.lowest_freed) store.lowest_freed = offset;
}

// The storing rule: the grant for a request of request bytes (text plus header).
std::uint32_t grant_room(std::uint32_t request, bool all_room) {
  if (request <= store.free) return request;
  if (store.lowest_freed >= 0) {  // compaction only finds room where a block was freed
    compact_store();
    if (request <= store.free) return request;
  }
  if (!all_room) raise_error(error_out_of_string_space);
  return store.free;
}

// Puts a block of length text bytes (length + 2 <= free) after the used part for owner and
// returns its text position. The owner's fields are left to the caller.
std::uint16_t place_block(StringDescriptor& owner, std::uint16_t length) {
  const std::uint16_t offset = store.used;
  write_header(offset, take_identity(owner));
  const std::uint32_t size = std::uint32_t{length} + header_bytes;
  store.used = static_cast<std::uint16_t>(store.used + size);
  store.free -= size;
  return static_cast<std::uint16_t>(offset + header_bytes);
}

// Stores room for n text bytes (n >= 1), or all the room left, as owner's text.
void store_text(StringDescriptor& owner, std::uint32_t n, bool all_room) {
  const std::uint32_t request = all_room ? all_room_request : n + header_bytes;
  const std::uint32_t grant = grant_room(request, all_room);
  // A grant of exactly 2 could only hold an empty string, and an empty string owns no block.
  if (grant <= header_bytes) return;
  const auto length = static_cast<std::uint16_t>(grant - header_bytes);
  owner.position = place_block(owner, length);
  owner.length = length;
}

[[maybe_unused]] const bool reset_registered = on_start_program(&reset_string_store);

}  // namespace

StringDescriptor::~StringDescriptor() {
  if (length != 0) release_string(*this);
}

StoreFigures store_figures() {
  return {store.used, store.free, store.lowest_freed, store.table_taken};
}

void reset_string_store() {
  for (std::uint16_t i = 0; i < store.fresh; ++i) {
    if (tables.owners[i] == nullptr) continue;
    tables.owners[i]->length = 0;
    tables.owners[i]->position = 0;
    tables.owners[i] = nullptr;
  }
  for (auto& slot : store.ring.slots) slot.length = slot.position = 0;
  store.used = 0;
  store.free = string_store_size;
  store.lowest_freed = -1;
  store.table_taken = 0;
  store.table_owed = 0;
  store.spare_count = 0;
  store.fresh = 0;
  store.ring.next = 0;
}

std::string_view store_area() {
  return {tables.area.data(), tables.area.size()};
}

const StringDescriptor* owner_of_block(std::uint16_t header) {
  if ((header & 1) != 0 || header / 2 >= store.fresh) return nullptr;
  return tables.owners[header / 2];
}

StringDescriptor& new_temporary(std::int32_t n) {
  StringDescriptor& slot = store.ring.slots[store.ring.next];
  if (++store.ring.next == temporary_count) store.ring.next = 0;
  // A slot still holding text was never consumed; its block must not go on naming a slot that
  // is about to describe another block, or compaction would size it wrongly.
  release_string(slot);
  if (n == all_room_left) {
    store_text(slot, 0, true);
  } else if (n > 0) {
    // Anything longer than the longest string is cut the same way, so cap it just above.
    store_text(slot, static_cast<std::uint32_t>(std::min<std::int32_t>(n, max_string_length + 1)),
               false);
  }
  return slot;
}

bool is_temporary(const StringDescriptor& d) {
  const auto address = reinterpret_cast<std::uintptr_t>(&d);
  const auto first = reinterpret_cast<std::uintptr_t>(store.ring.slots.data());
  const auto last = reinterpret_cast<std::uintptr_t>(store.ring.slots.data() + temporary_count - 1);
  return address >= first && address <= last;
}

void release_string(StringDescriptor& d) {
  if (d.length == 0) return;
  // A descriptor whose block is not its own (it cannot happen through these operations) is
  // only emptied, so the store is never written on its word.
  if (owns_block(d)) {
    const std::uint32_t offset = d.position - header_bytes;
    give_back_identity(read_header(offset));
    write_header(offset, freed_header(d.length));
    note_freed(offset);
  }
  d.length = 0;
  d.position = 0;
}

void release_if_temporary(StringDescriptor& d) {
  if (is_temporary(d)) release_string(d);
}

void assign_string(StringDescriptor& source, StringDescriptor& target) {
  if (&source == &target) return;
  if (source.length == 0) {
    release_string(target);
    return;
  }
  if (is_temporary(source)) {
    std::swap(source.length, target.length);
    std::swap(source.position, target.position);
    if (target.length != 0)
      tables.owners[read_header(target.position - header_bytes) / 2] = &target;
    if (source.length != 0)
      tables.owners[read_header(source.position - header_bytes) / 2] = &source;
    release_string(source);
    return;
  }
  const std::uint32_t grant = grant_room(std::uint32_t{source.length} + header_bytes, false);
  if (grant <= header_bytes) return;  // code 14 is recorded; the target keeps its value
  const auto length =
      static_cast<std::uint16_t>(std::min<std::uint32_t>(grant - header_bytes, source.length));
  // The grant may have compacted the store, so the source's position is read only now.
  const std::uint16_t position = place_block(target, length);
  std::memcpy(tables.area.data() + position, tables.area.data() + source.position, length);
  release_string(target);
  target.length = length;
  target.position = position;
}

void shorten_string(StringDescriptor& d, std::uint16_t n) {
  if (n >= d.length || !owns_block(d)) return;
  const std::uint32_t cut = d.length - n;
  if (std::uint32_t{d.position} + d.length == store.used) {
    std::uint32_t returned = cut;
    if (n == 0) {
      give_back_identity(read_header(d.position - header_bytes));
      returned += header_bytes;
      d.position = 0;
    }
    store.used = static_cast<std::uint16_t>(store.used - returned);
    store.free += returned;
    d.length = n;
    return;
  }
  if (n == 0) {
    release_string(d);
  } else if (cut >= header_bytes) {
    const std::uint32_t offset = std::uint32_t{d.position} + n;
    write_header(offset, freed_header(cut - header_bytes));
    note_freed(offset);
    d.length = n;
  } else {
    // One byte cannot form a block of its own, so the kept text is stored afresh; the room it
    // needs is less than the room just freed, so compaction always finds it.
    const std::string kept(text_of(d).substr(0, n));
    release_string(d);
    store_text(d, n, false);
    std::memcpy(text_bytes(d), kept.data(), std::min<std::size_t>(kept.size(), d.length));
  }
}

void compact_store() {
  if (store.lowest_freed < 0) return;
  auto offset = static_cast<std::uint32_t>(store.lowest_freed);
  std::uint32_t gap = 0;
  while (offset < store.used) {
    const std::uint16_t header = read_header(offset);
    if ((header & 1) != 0) {
      const std::uint32_t size = (header - 1u) / 2 + header_bytes;
      gap += size;
      offset += size;
      continue;
    }
    StringDescriptor& owner = *tables.owners[header / 2];
    const std::uint32_t size = std::uint32_t{owner.length} + header_bytes;
    if (gap != 0) {
      std::memmove(tables.area.data() + offset - gap, tables.area.data() + offset, size);
      owner.position = static_cast<std::uint16_t>(owner.position - gap);
    }
    offset += size;
  }
  store.used = static_cast<std::uint16_t>(store.used - gap);
  store.free += gap;
  store.lowest_freed = -1;
}

WritableRoom writable_room() {
  // The storing rule grants a request for all the room left the whole free run, after a
  // compaction when a block was freed (the request, the whole store, is never below the free
  // run). Said here rather than through grant_room, which saves that call for every line
  // loaded (the start-up count of make bench).
  if (store.lowest_freed >= 0) compact_store();
  const auto capacity =
      static_cast<std::uint16_t>(store.free > header_bytes ? store.free - header_bytes : 0);
  return {tables.area.data() + store.used + header_bytes, capacity};
}

void keep_written_text(StringDescriptor& target, std::uint16_t length) {
  // Releasing first leaves the free run where it is, so the written text stays in place and
  // the new block lies after the used part as a grant made before the release would.
  release_string(target);
  if (std::uint32_t{length} + header_bytes > store.free)
    length = static_cast<std::uint16_t>(store.free > header_bytes ? store.free - header_bytes : 0);
  if (length == 0) return;
  target.position = place_block(target, length);
  target.length = length;
}

std::string_view text_of(const StringDescriptor& d) {
  if (d.length == 0 || std::uint32_t{d.position} + d.length > string_store_size) return {};
  return {tables.area.data() + d.position, d.length};
}

char* text_bytes(StringDescriptor& d) {
  return tables.area.data() + d.position;
}

void take_table_room(std::uint16_t bytes) {
  if (bytes > store.free) compact_store();
  if (bytes > store.free) {
    raise_error(error_out_of_string_space);
    store.table_owed += bytes - store.free;
    store.table_taken = static_cast<std::uint16_t>(store.table_taken + store.free);
    store.free = 0;
    return;
  }
  store.free -= bytes;
  store.table_taken = static_cast<std::uint16_t>(store.table_taken + bytes);
}

void return_table_room(std::uint16_t bytes) {
  const std::uint32_t settled = std::min<std::uint32_t>(store.table_owed, bytes);
  store.table_owed -= settled;
  const std::uint32_t given = std::min<std::uint32_t>(bytes - settled, store.table_taken);
  store.table_taken = static_cast<std::uint16_t>(store.table_taken - given);
  store.free += given;
}

}  // namespace console
