// Arbitrary bytes as a compiled terminal description: the reader must refuse what is not a
// whole entry and never read outside the bytes; what it accepts must answer every index.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "console/tty/terminfo.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto entry = console::parse_terminfo(bytes);
  if (!entry) return 0;
  std::size_t total = 0;
  for (int i = -1; i < 600; ++i) {
    total += entry->flag(i) ? 1u : 0u;
    total += static_cast<std::size_t>(static_cast<std::int64_t>(entry->number(i)) + 1);
    if (const auto text = entry->string(i)) total += text->size();
  }
  return total == static_cast<std::size_t>(-1) ? 1 : 0;  // keep the queries
}
