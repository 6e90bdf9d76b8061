// Letter case of ASCII letters only: names, codes and terminal strings here are bytes, and no
// locale's rules apply to them.
#pragma once

namespace console {

constexpr char ascii_upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace console
