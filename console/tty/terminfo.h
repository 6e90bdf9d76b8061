// The terminal database: reads the compiled entry of a terminal type (term(5), in the legacy
// and in the 32-bit number format) for the few capabilities the presenter needs. Reading it
// here, instead of through the library terminal programs usually link for it, keeps that
// library's pages out of the programs' memory and its loading out of their start.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime/environment.h"

namespace console {

// Capabilities by their index in the compiled format's standard order.
namespace terminfo {
inline constexpr int generic_type = 6;             // boolean "gn": no particular terminal
inline constexpr int hard_copy = 7;                // boolean "hc": a printing terminal
inline constexpr int back_color_erase = 28;        // boolean "bce"
inline constexpr int max_colors = 13;              // number "colors"
inline constexpr int column_address = 8;           // string "hpa"
inline constexpr int enter_alt_charset_mode = 25;  // string "smacs"
inline constexpr int erase_chars = 37;             // string "ech"
inline constexpr int exit_alt_charset_mode = 38;   // string "rmacs"
inline constexpr int acs_chars = 146;              // string "acsc"
inline constexpr int ena_acs = 155;                // string "enacs"
}  // namespace terminfo

class TerminfoEntry {
 public:
  // True when the boolean capability is present.
  bool flag(int index) const;
  // The number, or -1 when it is absent or cancelled.
  int number(int index) const;
  // The string, or nothing when it is absent or cancelled.
  std::optional<std::string> string(int index) const;

 private:
  friend std::optional<TerminfoEntry> parse_terminfo(std::string_view bytes);
  std::vector<bool> flags_;
  std::vector<int> numbers_;
  std::vector<std::int32_t> offsets_;  // of each string in table_; negative: absent
  std::string table_;                  // the strings, each ended by a NUL
};

// The entry in the bytes of a compiled file; nothing when they are not a whole, valid one.
std::optional<TerminfoEntry> parse_terminfo(std::string_view bytes);

// Where entries are looked for in this environment, in order: TERMINFO, HOME/.terminfo, each
// directory of TERMINFO_DIRS (an empty one standing for the system's), then the system's
// directories. An empty TERMINFO or HOME adds nothing.
std::vector<std::string> terminfo_directories(const Environment& environment);

// The entry of the terminal type from the first of the environment's directories that has it;
// nothing for an empty name, a name that could lead out of a directory (a slash, or a leading
// dot), or a type no directory has.
std::optional<TerminfoEntry> load_terminfo(std::string_view term, const Environment& environment);

}  // namespace console
