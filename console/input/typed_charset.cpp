#include "console/input/typed_charset.h"

#include <iconv.h>

#include <cerrno>

#include "console/screen/cp437.h"

namespace console {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open says it failed with (iconv_t)-1.
const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// The code page 437 code of a typed character, when it has one from 0x80: the codes below it
// come as control keys and plain ASCII, and the pictures of codes 1-31 and 127 would act as
// controls (the picture of 13 would be Enter).
int typed_code(char32_t character) {
  const int code = unicode_to_cp437(character);
  return code >= 0x80 ? code : -1;
}

}  // namespace

TypedCharset::TypedCharset(const std::string& charset) {
  const iconv_t converter = ::iconv_open("UTF-32BE", charset.c_str());
  if (converter != no_converter) {
    converter_ = std::shared_ptr<void>(converter, [](void* c) { ::iconv_close(c); });
  }
}

TypedCharset::Result TypedCharset::convert(char32_t& character) {
  const auto converter = static_cast<iconv_t>(converter_.get());
  ::iconv(converter, nullptr, nullptr, nullptr, nullptr);  // the initial shift state
  char* in = bytes_.data();
  std::size_t in_left = bytes_.size();
  unsigned char out[8];
  char* out_at = reinterpret_cast<char*>(out);
  std::size_t out_left = sizeof out;
  const std::size_t done = ::iconv(converter, &in, &in_left, &out_at, &out_left);
  const std::size_t produced = sizeof out - out_left;
  if (produced >= 4) {
    character = static_cast<char32_t>(out[0]) << 24 | static_cast<char32_t>(out[1]) << 16 |
                static_cast<char32_t>(out[2]) << 8 | out[3];
    return Result::character;
  }
  if (done == static_cast<std::size_t>(-1) && errno == EINVAL) return Result::incomplete;
  return Result::invalid;
}

TypedCharset::Step TypedCharset::take(std::uint8_t byte) {
  Step step;
  if (!converter_) return step;  // dropped: not a character of a set we can read
  const bool began = pending();
  bytes_ += static_cast<char>(byte);
  char32_t character = 0;
  switch (convert(character)) {
    case Result::character:
      bytes_.clear();
      step.code = typed_code(character);
      return step;
    case Result::incomplete:
      return step;
    case Result::invalid:
      break;
  }
  bytes_.clear();
  if (!began) return step;  // a byte that begins no character: dropped
  // The byte cut the character begun, which is dropped; the byte counts on its own.
  if (byte < 0x80) {
    step.taken = false;
    return step;
  }
  return take(byte);
}

}  // namespace console
