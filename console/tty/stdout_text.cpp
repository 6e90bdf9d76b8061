#include "console/tty/stdout_text.h"

#include <iconv.h>
#include <signal.h>

#include <cerrno>
#include <cstdint>
#include <ctime>

#include "console/output/capabilities.h"
#include "console/output/glyphs.h"
#include "console/runtime/runtime.h"
#include "console/screen/screen.h"
#include "console/tty/device.h"

namespace console {
namespace {

// NOLINTNEXTLINE(performance-no-int-to-ptr): iconv_open says it failed with (iconv_t)-1.
const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

TerminalCapabilities capabilities_with_utf8(bool utf8) {
  TerminalCapabilities capabilities;
  capabilities.utf8 = utf8;
  return capabilities;
}

// The glyphs of a terminal with UTF-8 and of one without it (no line-drawing set: plain
// ASCII look-alikes), made once.
const GlyphTable& glyphs(bool utf8) {
  static const GlyphTable unicode = make_glyph_table(capabilities_with_utf8(true));
  static const GlyphTable look_alikes = make_glyph_table(capabilities_with_utf8(false));
  return utf8 ? unicode : look_alikes;
}

// Appends the UTF-8 text converted by the converter; false, with nothing appended, when the
// character set has no such character.
bool append_converted(iconv_t converter, std::string_view utf8, std::string& out) {
  std::string in(utf8);
  char* in_at = in.data();
  std::size_t in_left = in.size();
  char converted[32];
  char* out_at = converted;
  std::size_t out_left = sizeof converted;
  if (::iconv(converter, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    return false;
  }
  out.append(converted, sizeof converted - out_left);
  return true;
}

// Appends what brings a converter's stateful character set (ISO-2022-JP) back to its initial
// shift state, so the next text starts in it.
void append_initial_state(iconv_t converter, std::string& out) {
  char converted[32];
  char* out_at = converted;
  std::size_t out_left = sizeof converted;
  ::iconv(converter, nullptr, nullptr, &out_at, &out_left);
  out.append(converted, sizeof converted - out_left);
}

}  // namespace

std::string text_in_charset(std::string_view cp437_text, const std::string& charset) {
  std::string out;
  if (charset.empty()) {
    for (const char byte : cp437_text) {
      const auto code = static_cast<std::uint8_t>(byte);
      if (code < 0x80) {
        out += byte;
      } else {
        out += glyphs(true)[code].text();
      }
    }
    return out;
  }
  const iconv_t converter = ::iconv_open(charset.c_str(), "UTF-8");
  for (const char byte : cp437_text) {
    const auto code = static_cast<std::uint8_t>(byte);
    const std::string_view look_alike =
        code < 0x80 ? std::string_view(&byte, 1) : glyphs(false)[code].text();
    if (converter == no_converter) {
      out += look_alike;
    } else if (code < 0x80 || !append_converted(converter, glyphs(true)[code].text(), out)) {
      if (!append_converted(converter, look_alike, out)) out += look_alike;
    }
  }
  if (converter != no_converter) {
    append_initial_state(converter, out);
    ::iconv_close(converter);
  }
  return out;
}

void echo_line(std::string_view text) {
  echo_text(text);
  echo_text("\r\n");
}

void write_standard_output(std::string_view bytes) {
  // SIGPIPE is held back for this write, and one it raised is taken away.
  sigset_t pipe_signal;
  sigset_t previous_mask;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  ::pthread_sigmask(SIG_BLOCK, &pipe_signal, &previous_mask);
  const std::size_t stored = write_bytes(1, bytes, nullptr);
  if (stored < bytes.size()) {
    const int reason = errno;
    if (reason == EPIPE && !sigismember(&previous_mask, SIGPIPE)) {
      const timespec no_wait{};
      ::sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    // Refused: the system's reason; after part of the line, the rest is lost. A full disk is
    // the same failure as a short write, and so is a write that took nothing.
    raise_error(stored > 0 || reason == ENOSPC || reason == 0
                    ? static_cast<std::int16_t>(error_disk_full)
                    : static_cast<std::int16_t>(reason));
  }
  ::pthread_sigmask(SIG_SETMASK, &previous_mask, nullptr);
}

}  // namespace console
