// Small helpers for tests of the string store and the operations built on it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace store_helpers {

using console::StringDescriptor;

inline constexpr std::uint32_t whole = console::string_store_size;

// The free run of the store, in bytes.
inline std::uint32_t free_room() {
  return console::store_figures().free;
}

// A copy of d's text.
inline std::string text(const StringDescriptor& d) {
  return std::string(console::text_of(d));
}

// Gives d the text t through a temporary, as a program's assignment does.
inline void set(StringDescriptor& d, std::string_view t) {
  console::assign_string(console::make_string(t), d);
}

// Gives filler a text that leaves exactly room bytes of the free run.
inline void leave_room(StringDescriptor& filler, std::uint32_t room) {
  set(filler, std::string(free_room() - room - 2, 'f'));
  ASSERT_EQ(free_room(), room);
}

}  // namespace store_helpers
