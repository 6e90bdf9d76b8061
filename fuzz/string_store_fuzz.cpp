// Sequences of string-store operations against a reference model. The model keeps, for each of
// eight string variables, the text it must hold, and the store's byte accounting (used, free,
// bytes in freed blocks) by the storing, releasing and compaction rules; after every operation
// the store's texts, figures and recorded failure must agree with the model, and the live
// blocks must lie inside the used part without overlapping.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace {

using console::StringDescriptor;

constexpr std::size_t variable_count = 8;
std::array<StringDescriptor, variable_count> variables;

void fail(const char* what, int detail = 0) {
  std::fprintf(stderr, "string store disagrees with the model: %s (%d)\n", what, detail);
  std::abort();
}

// The store as the rules say it must behave.
struct Model {
  std::array<std::string, variable_count> texts;
  std::uint32_t used = 0;
  std::uint32_t free = console::string_store_size;
  std::uint32_t freed_bytes = 0;  // bytes of blocks freed since the last compaction
  int freed_blocks = 0;
  std::int16_t error = 0;  // code the operation must record, 0 for none

  void compact() {
    used -= freed_bytes;
    free += freed_bytes;
    freed_bytes = 0;
    freed_blocks = 0;
  }

  // Room for a block of wanted bytes (text + header): the bytes granted, already taken.
  // A grant below 3 bytes makes an empty string, which takes nothing.
  std::uint32_t store(std::uint32_t wanted) {
    if (wanted > free) compact();
    std::uint32_t grant = wanted;
    if (wanted > free) {
      error = console::error_out_of_string_space;
      grant = free;
    }
    if (grant <= 2) return 0;
    used += grant;
    free -= grant;
    return grant;
  }

  // A new temporary for a text: the text as it fits.
  std::string stored(const std::string& text) {
    if (text.empty()) return {};
    const std::uint32_t grant = store(static_cast<std::uint32_t>(text.size()) + 2);
    return grant == 0 ? std::string{} : text.substr(0, grant - 2);
  }

  void release_text(const std::string& text) {
    if (text.empty()) return;
    freed_bytes += static_cast<std::uint32_t>(text.size()) + 2;
    ++freed_blocks;
  }

  // assign_string of a temporary holding text to variable k.
  void take_temporary(const std::string& text, std::size_t k) {
    release_text(texts[k]);
    texts[k] = text;
  }
};

Model model;

std::string_view actual_text(std::size_t k) {
  return console::text_of(variables[k]);
}

void check(const char* operation) {
  if (console::last_error() != model.error) {
    std::fprintf(stderr, "after %s: last_error %d, expected %d\n", operation, console::last_error(),
                 model.error);
    fail("recorded failure");
  }
  const console::StoreFigures figures = console::store_figures();
  if (figures.used != model.used || figures.free != model.free) {
    std::fprintf(stderr, "after %s: used %u free %u, expected used %u free %u\n", operation,
                 figures.used, figures.free, model.used, model.free);
    fail("store figures");
  }
  if ((figures.lowest_freed >= 0) != (model.freed_blocks > 0))
    fail("lowest_freed", figures.lowest_freed);
  struct Block {
    std::uint32_t start, end;
  };
  std::vector<Block> blocks;
  for (std::size_t k = 0; k < variable_count; ++k) {
    if (variables[k].length != model.texts[k].size()) {
      std::fprintf(stderr, "after %s: variable %zu has length %u, expected %zu\n", operation, k,
                   variables[k].length, model.texts[k].size());
      fail("length");
    }
    if (variables[k].length == 0) continue;
    const std::uint32_t start = variables[k].position;
    const std::uint32_t end = start + variables[k].length;
    if (start < 2 || end > figures.used) fail("block outside the used part", static_cast<int>(k));
    blocks.push_back({start - 2, end});
    if (actual_text(k) != model.texts[k]) {
      std::fprintf(stderr, "after %s: variable %zu holds the wrong text\n", operation, k);
      fail("text");
    }
  }
  std::sort(blocks.begin(), blocks.end(), [](Block a, Block b) { return a.start < b.start; });
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    if (blocks[i].start < blocks[i - 1].end) fail("blocks overlap");
  }
}

// A text chosen by the input: short and varied, or long and repetitive (to fill the store).
std::string make_text(FuzzedDataProvider& input) {
  if (input.ConsumeBool()) return input.ConsumeRandomLengthString(64);
  const std::size_t length = input.ConsumeIntegralInRange<std::size_t>(0, 33000);
  const std::string pattern = input.ConsumeRandomLengthString(8);
  std::string text(length, 'x');
  if (!pattern.empty()) {
    for (std::size_t i = 0; i < length; ++i) text[i] = pattern[i % pattern.size()];
  }
  return text;
}

// Cuts and searches as the string operations define them, on plain std::string.
std::string model_left(const std::string& s, std::int16_t n) {
  return n <= 0 ? std::string{} : s.substr(0, static_cast<std::size_t>(n));
}
std::string model_right(const std::string& s, std::int16_t n) {
  if (n <= 0) return {};
  const std::size_t count = std::min(s.size(), static_cast<std::size_t>(n));
  return s.substr(s.size() - count);
}
std::string model_mid(const std::string& s, std::int16_t start, std::int16_t n) {
  const std::size_t from = start < 1 ? 0 : static_cast<std::size_t>(start) - 1;
  if (from >= s.size()) return {};
  if (n < 0) return s.substr(from);
  return s.substr(from, static_cast<std::size_t>(n));
}
std::int16_t model_find(const std::string& haystack, const std::string& needle,
                        std::int16_t start) {
  const std::size_t from = static_cast<std::size_t>(start) - 1;
  if (from > haystack.size()) return 0;
  const std::size_t at = haystack.find(needle, from);
  return at == std::string::npos ? std::int16_t{0} : static_cast<std::int16_t>(at + 1);
}
std::string model_number(std::int16_t value) {
  return (value < 0 ? "" : " ") + std::to_string(value);
}

// Stores the result of a string operation the way every operation does: one request for its
// whole length, then the text as it fits.
void expect_result(const std::string& full, std::size_t k) {
  model.take_temporary(model.stored(full), k);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  console::start_program();
  for (auto& v : variables) {
    v.length = 0;
    v.position = 0;
  }
  model = Model{};
  check("start");

  while (input.remaining_bytes() > 0) {
    const std::size_t k = input.ConsumeIntegralInRange<std::size_t>(0, variable_count - 1);
    const std::size_t i = input.ConsumeIntegralInRange<std::size_t>(0, variable_count - 1);
    const std::size_t j = input.ConsumeIntegralInRange<std::size_t>(0, variable_count - 1);
    console::clear_error();
    model.error = 0;
    const char* name = "?";
    switch (input.ConsumeIntegralInRange(0, 15)) {
      case 0: {  // a constant into a variable
        name = "make_string + assign_string";
        const std::string text = make_text(input);
        const std::string granted = model.stored(text);
        console::assign_string(console::make_string(text), variables[k]);
        model.take_temporary(granted, k);
        break;
      }
      case 1: {  // a variable copied into another
        name = "assign_string of a variable";
        console::assign_string(variables[i], variables[k]);
        if (i == k) break;
        const std::string source = model.texts[i];
        if (source.empty()) {
          model.take_temporary({}, k);
          break;
        }
        const std::uint32_t grant = model.store(static_cast<std::uint32_t>(source.size()) + 2);
        if (grant == 0) break;  // the target keeps its value
        model.take_temporary(source.substr(0, grant - 2), k);
        break;
      }
      case 2:
        name = "release_string";
        console::release_string(variables[k]);
        model.take_temporary({}, k);
        break;
      case 3: {  // two variables joined
        name = "join of variables";
        const std::string full = model.texts[i] + model.texts[j];
        console::assign_string(console::join(variables[i], variables[j]), variables[k]);
        expect_result(full, k);
        break;
      }
      case 4: {  // a temporary joined with a constant: the temporary is released after use
        name = "join of a temporary and a constant";
        const std::string first = make_text(input);
        const std::string second = make_text(input);
        const std::string first_granted = model.stored(first);
        const std::string full = first_granted + second;
        StringDescriptor& joined =
            console::join(console::make_string(first), std::string_view(second));
        const std::string granted = model.stored(full);
        model.release_text(first_granted);
        console::assign_string(joined, variables[k]);
        model.take_temporary(granted, k);
        break;
      }
      case 5: {
        name = "left_string";
        const auto n = input.ConsumeIntegral<std::int16_t>();
        const std::string full = model_left(model.texts[i], n);
        console::assign_string(console::left_string(variables[i], n), variables[k]);
        expect_result(full, k);
        break;
      }
      case 6: {
        name = "right_string";
        const auto n = input.ConsumeIntegral<std::int16_t>();
        const std::string full = model_right(model.texts[i], n);
        console::assign_string(console::right_string(variables[i], n), variables[k]);
        expect_result(full, k);
        break;
      }
      case 7: {
        name = "mid_string";
        const auto start = input.ConsumeIntegral<std::int16_t>();
        const auto n = input.ConsumeIntegral<std::int16_t>();
        const std::string full = model_mid(model.texts[i], start, n);
        console::assign_string(console::mid_string(variables[i], start, n), variables[k]);
        expect_result(full, k);
        break;
      }
      case 8: {
        name = "upper_case";
        std::string full = model.texts[i];
        for (char& c : full) {
          if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        console::assign_string(console::upper_case(variables[i]), variables[k]);
        expect_result(full, k);
        break;
      }
      case 9: {
        name = "repeat_byte";
        const auto n = input.ConsumeIntegralInRange<std::int16_t>(-3, 32767);
        const auto code = input.ConsumeIntegral<std::uint8_t>();
        const std::string full(n > 0 ? static_cast<std::size_t>(n) : 0, static_cast<char>(code));
        console::assign_string(console::repeat_byte(n, code), variables[k]);
        expect_result(full, k);
        break;
      }
      case 10: {
        name = "number_text";
        const auto value = input.ConsumeIntegral<std::int16_t>();
        console::assign_string(console::number_text(value), variables[k]);
        expect_result(model_number(value), k);
        break;
      }
      case 11: {
        name = "char_string";
        const auto code = input.ConsumeIntegral<std::int16_t>();
        console::assign_string(console::char_string(code), variables[k]);
        expect_result(std::string(1, static_cast<char>(code & 0xFF)), k);
        break;
      }
      case 12: {
        name = "find_string";
        const auto start = input.ConsumeIntegralInRange<std::int16_t>(1, 300);
        const std::int16_t found = console::find_string(variables[i], variables[j], start);
        if (found != model_find(model.texts[i], model.texts[j], start)) fail("find_string", found);
        break;
      }
      case 13:
        name = "compact_store";
        console::compact_store();
        if (model.freed_blocks > 0) model.compact();
        break;
      case 14: {  // what the line readers do: take all the room, fill some, shorten to it
        name = "all the room left, then shorten_string";
        if (model.freed_blocks > 0) model.compact();
        StringDescriptor& buffer = console::new_temporary(console::all_room_left);
        const std::uint32_t room = model.free > 2 ? model.free - 2 : 0;
        if (buffer.length != room) fail("room granted to all_room_left", buffer.length);
        const std::string text = input.ConsumeRandomLengthString(room);
        std::copy(text.begin(), text.end(), console::text_bytes(buffer));
        console::shorten_string(buffer, static_cast<std::uint16_t>(text.size()));
        if (!text.empty()) {
          model.used += static_cast<std::uint32_t>(text.size()) + 2;
          model.free -= static_cast<std::uint32_t>(text.size()) + 2;
        }
        console::assign_string(buffer, variables[k]);
        model.take_temporary(text, k);
        break;
      }
      case 15: {  // a variable assigned to itself
        name = "assign_string to itself";
        console::assign_string(variables[k], variables[k]);
        break;
      }
    }
    check(name);
  }
  return 0;
}
