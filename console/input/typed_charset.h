// Characters typed in a character set other than UTF-8 (the locale's, such as ISO-8859-1 or
// EUC-JP), read one at a time with iconv and given as code page 437 codes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace console {

class TypedCharset {
 public:
  // charset: a name iconv knows ("ISO-8859-1", "iso88591", "EUC-JP"). With a name it does not
  // know, no byte from 0x80 reads as a character.
  explicit TypedCharset(const std::string& charset);

  // What one byte gave.
  struct Step {
    bool taken = true;  // false: the byte cut a character begun, and is a key of its own
    int code = -1;      // the code page 437 code (0x80 or more) of the character it ended
  };

  // Takes a byte from 0x80, or any byte while a character has begun. A character that code
  // page 437 has not, or that is below 0x80 or one of the pictures of codes 1-31 and 127,
  // gives no code; bytes that are no character of the set are dropped.
  Step take(std::uint8_t byte);

  // True while a character of several bytes has begun.
  bool pending() const { return !bytes_.empty(); }

  // Forgets a character begun.
  void reset() { bytes_.clear(); }

 private:
  enum class Result { character, incomplete, invalid };
  Result convert(char32_t& character);

  std::shared_ptr<void> converter_;  // the iconv descriptor; empty when the set is not known
  std::string bytes_;                // the bytes of the character begun
};

}  // namespace console
