#include "console/tty/detection.h"

#include <optional>
#include <string_view>

namespace console {
namespace {

// A string capability without its padding ($<5>): that means delays, not bytes.
std::string capability_string(const TerminfoEntry& entry, int index) {
  const std::optional<std::string> value = entry.string(index);
  if (!value) return {};
  std::string text;
  for (std::size_t i = 0; i < value->size(); ++i) {
    if ((*value)[i] == '$' && i + 1 < value->size() && (*value)[i + 1] == '<') {
      const std::size_t end = value->find('>', i);
      if (end != std::string::npos) {
        i = end;
        continue;
      }
    }
    text += (*value)[i];
  }
  return text;
}

}  // namespace

TerminalCapabilities detect_capabilities(const TerminfoEntry* entry,
                                         const Environment& environment) {
  TerminalCapabilities caps;
  const std::string_view term = environment.term;
  // A generic type (a line of unknown kind) or a printing terminal says nothing about a
  // screen to address: as unknown, like any type without an entry.
  if (entry != nullptr &&
      (entry->flag(terminfo::generic_type) || entry->flag(terminfo::hard_copy))) {
    entry = nullptr;
  }
  if (entry != nullptr) {
    const int colours = entry->number(terminfo::max_colors);
    caps.colours = colours < 0 ? 0 : colours;
    caps.enter_acs = capability_string(*entry, terminfo::enter_alt_charset_mode);
    caps.exit_acs = capability_string(*entry, terminfo::exit_alt_charset_mode);
    caps.enable_acs = capability_string(*entry, terminfo::ena_acs);
    caps.acs_chars = capability_string(*entry, terminfo::acs_chars);
    caps.column_address = !capability_string(*entry, terminfo::column_address).empty();
    caps.erase_characters = !capability_string(*entry, terminfo::erase_chars).empty();
    caps.background_colour_erase = entry->flag(terminfo::back_color_erase);
    // A set that can be entered but not left is not used.
    if (caps.exit_acs.empty()) caps.enter_acs.clear();
    // Inside tmux (its own terminal types, or screen's with TMUX set by it): tmux erases in
    // the current background and knows ECH, whatever those database entries say.
    const bool tmux_type =
        term.starts_with("tmux") || (term.starts_with("screen") && !environment.tmux.empty());
    if (tmux_type) {
      caps.background_colour_erase = true;
      caps.erase_characters = true;
    }
  } else {
    caps.colours = 8;  // unknown terminal: plain ANSI colours
    caps.erase_characters = false;
  }
  // The Linux console maps 38;2 colours to its own palette, whatever COLORTERM says there.
  const bool linux_console = term.starts_with("linux");
  caps.direct_colour = !linux_console && caps.colours >= 8 &&
                       (environment.colorterm == "truecolor" || environment.colorterm == "24bit");
  const LocaleCharacterSet charset = locale_character_set(environment);
  caps.utf8 = charset.utf8;
  // Terminals draw the code page's ambiguous-width glyphs (lines, blocks, symbols) one column
  // wide unless they serve a Chinese, Japanese or Korean locale; none of its glyphs is wide.
  caps.narrow_glyphs = charset.utf8 && !charset.east_asian;
  return caps;
}

}  // namespace console
