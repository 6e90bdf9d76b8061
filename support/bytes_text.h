// Bytes written out for messages and logs: what a program sent, readable on one line.
#pragma once

#include <string>
#include <string_view>

namespace support {

// Printable ASCII as it is, ESC as \e, CR as \r, LF as \n, a backslash as \\ and every other
// byte as \xNN (two lower-case hex digits).
std::string escape_bytes(std::string_view bytes);

}  // namespace support
