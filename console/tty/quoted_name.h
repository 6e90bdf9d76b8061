// Names written into messages: a file name is outside input, so it is shown in a form that
// cannot act on a terminal and that a shell reads back as the same bytes.
#pragma once

#include <string>
#include <string_view>

#include "console/runtime/environment.h"

namespace console {

// Gives name as it may stand in a message. A name of letters, digits and "%+,-./:=@_" (and,
// when utf8_locale, printable characters beyond ASCII) is given unchanged. Any other name is
// quoted as a shell reads it back: printable runs in single quotes ('my file', 'it'\''s'), and
// every control, DEL, C1 control and byte that is not part of valid UTF-8 (every byte from
// 0x80 when not utf8_locale) as an escape in $'...' (x'$'\033''[2J'). The result holds no
// control byte and, when utf8_locale, is valid UTF-8.
std::string quoted_name(std::string_view name, bool utf8_locale);

// quoted_name in the character set the environment's locale variables (LC_ALL, LC_CTYPE,
// LANG) name, the one the terminal is served in.
std::string quoted_name(std::string_view name, const Environment& environment);

// quoted_name in the character set of the process's environment.
std::string quoted_name(std::string_view name);

}  // namespace console
