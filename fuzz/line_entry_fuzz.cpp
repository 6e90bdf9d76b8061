// The number entry's field rules over arbitrary typed lines, against a second reading of the
// rules written plainly here: how the line is cut into fields (commas, spaces, quotes) and how
// a field becomes a 16-bit value (spaces, "&" hexadecimal, sign, decimal digits, modulo 2^32).
// Then the whole entry, fed with arbitrary keys (characters, Backspace, controls, extended
// keys) through the key queue, must store the values the reference gives for the line those
// keys make, and give back all the room it took in the string store.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/entry/line_entry.h"
#include "console/input/keyboard.h"
#include "console/runtime/runtime.h"
#include "console/runtime/string_ops.h"
#include "console/runtime/string_store.h"

namespace {

[[noreturn]] void fail(const char* what, const std::string& line, long detail = 0) {
  std::fprintf(stderr, "line entry: %s (%ld) for the line:", what, detail);
  for (const char c : line) std::fprintf(stderr, " %02X", static_cast<unsigned char>(c));
  std::fprintf(stderr, "\n");
  std::abort();
}

// The next field of line from position at; at moves past what the field consumes.
std::string reference_field(const std::string& line, std::size_t& at) {
  const std::size_t end = line.size();
  while (at < end && line[at] == ' ') ++at;
  if (at == end) return {};
  if (line[at] == '"') {
    if (at + 1 == end) {
      at = end;
      return {};
    }
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string::npos) {
      std::string field = line.substr(at + 1);
      at = end;
      return field;
    }
    std::string field = line.substr(at + 1, close - at - 1);
    const std::size_t comma = line.find(',', close + 1);
    at = comma == std::string::npos ? end : comma + 1;
    return field;
  }
  std::size_t stop = at;
  while (stop < end && line[stop] != ',' && line[stop] != ' ') ++stop;
  std::string field = line.substr(at, stop - at);
  const std::size_t comma = line.find(',', stop);
  at = comma == std::string::npos ? end : comma + 1;
  return field;
}

std::int16_t reference_value(const std::string& field) {
  std::size_t i = 0;
  while (i < field.size() && field[i] == ' ') ++i;
  std::uint32_t value = 0;
  if (i < field.size() && field[i] == '&') {
    for (i += 2; i < field.size(); ++i) {
      const int code = static_cast<unsigned char>(field[i]);
      int digit = code - 48;
      if (digit < 0 || digit > 9) digit = (((code - 48) & 0xFF) & 31) - 7;
      value = value * 16 + static_cast<std::uint32_t>(digit);
    }
  } else {
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+')) negative = field[i++] == '-';
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i) {
      value = value * 10 + static_cast<std::uint32_t>(field[i] - '0');
    }
    if (negative) value = 0u - value;
  }
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Bytes that make fields interesting, so short inputs reach the rules' corners.
char field_byte(FuzzedDataProvider& input) {
  static constexpr std::string_view common = " ,\"&Hh-+.0123456789aF\t";
  if (input.ConsumeIntegralInRange(0, 3) != 0) {
    return common[input.ConsumeIntegralInRange<std::size_t>(0, common.size() - 1)];
  }
  return static_cast<char>(input.ConsumeIntegral<std::uint8_t>());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  console::start_program();

  // next_input_field and field_to_integer on one line.
  std::string line;
  const auto length = input.ConsumeIntegralInRange<std::size_t>(0, 300);
  for (std::size_t i = 0; i < length && input.remaining_bytes() > 0; ++i) line += field_byte(input);
  {
    console::StringDescriptor held;
    console::assign_string(console::make_string(line), held);
    auto unconsumed = static_cast<std::uint16_t>(line.size());
    std::size_t at = 0;
    for (int field_number = 0; field_number < 400; ++field_number) {
      const std::string expected = reference_field(line, at);
      console::StringDescriptor& field = console::next_input_field(held, unconsumed);
      const std::string actual(console::text_of(field));
      console::release_if_temporary(field);
      if (actual != expected) fail("a field differs", line, field_number);
      if (unconsumed != line.size() - at) fail("what is left differs", line, unconsumed);
      if (console::field_to_integer(actual) != reference_value(expected)) {
        fail("a value differs", line, console::field_to_integer(actual));
      }
      if (at == line.size() && actual.empty()) break;
    }
    if (console::field_to_integer(line) != reference_value(line)) {
      fail("the value of the whole line differs", line);
    }
    console::release_string(held);
  }

  // The whole entry, typed key by key.
  console::start_program();
  std::string typed;  // the line the keys make, by the line input's editing rules
  while (input.remaining_bytes() > 0 && typed.size() < 400) {
    switch (input.ConsumeIntegralInRange(0, 9)) {
      case 0:
        console::queue_key(console::KeyPress::character(8));
        if (!typed.empty()) typed.pop_back();
        break;
      case 1: {  // a control code the line input ignores, or an extended key
        static constexpr std::uint8_t ignored[] = {1, 2, 4, 10, 12, 27, 31};
        if (input.ConsumeBool()) {
          console::queue_key(console::KeyPress::character(
              ignored[input.ConsumeIntegralInRange<std::size_t>(0, sizeof ignored - 1)]));
        } else {
          console::queue_key(console::KeyPress::extended(input.ConsumeIntegral<std::uint8_t>()));
        }
        break;
      }
      default: {
        auto code = static_cast<std::uint8_t>(field_byte(input));
        if (code < 32 && code != 9) code = ' ';
        console::queue_key(console::KeyPress::character(code));
        if (typed.size() < console::max_entry_length) typed += static_cast<char>(code);
        break;
      }
    }
  }
  console::queue_key(console::KeyPress::character(13));
  std::array<std::int16_t, 6> values;
  values.fill(12345);
  console::input_numbers("", true, false,
                         {&values[0], &values[1], &values[2], &values[3], &values[4], &values[5]});
  std::size_t at = 0;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::int16_t expected = reference_value(reference_field(typed, at));
    if (values[i] != expected) fail("input_numbers stored a different value", typed, values[i]);
  }
  if (console::last_error() != 0) fail("input_numbers recorded a failure", typed);
  console::compact_store();
  if (console::store_figures().used != 0) fail("input_numbers kept room in the store", typed);
  return 0;
}
