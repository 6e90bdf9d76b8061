#include "console/presenter.h"

#include <algorithm>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "console/cp437.h"

namespace console {
namespace {

// A cell's bytes as one word, for comparing and hashing rows.
template <typename Cell>
std::uint32_t word_of(const Cell& cell) {
  static_assert(sizeof(Cell) == sizeof(std::uint32_t) &&
                std::has_unique_object_representations_v<Cell>);
  std::uint32_t word;
  std::memcpy(&word, &cell, sizeof word);
  return word;
}

// FNV-1a over whole 8-byte words: the hash rows are compared by before their bytes are. The
// size is a row's, known when compiled, so the loop is laid out in full.
template <std::size_t size>
std::uint64_t hash_words(const void* data) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t hash = 14695981039346656037u;
#pragma GCC unroll 40
  for (std::size_t at = 0; at + sizeof(std::uint64_t) <= size; at += sizeof(std::uint64_t)) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, sizeof word);
    hash = (hash ^ word) * 1099511628211u;
  }
  return hash;
}

// Some of a row's cells as bits: column c (from 0) is bit c.
__extension__ using RowBits = unsigned __int128;
static_assert(screen_columns > 64 && screen_columns <= 128);

// The cells in which two rows differ.
template <typename Cell>
RowBits differing_cells(const Cell* a, const Cell* b) {
  static_assert(sizeof(Cell) == 4 && screen_columns % 4 == 0);
#if defined(__SSE2__)
  // Four cells a compare.
  auto equal = [&](int c) {  // bit k: cell c + k is equal
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + c));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + c));
    return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y))));
  };
  std::uint64_t low = 0, high = 0;
  for (int c = 0; c < 64; c += 4) low |= equal(c) << c;
  for (int c = 64; c < screen_columns; c += 4) high |= equal(c) << (c - 64);
  return (RowBits{high} << 64 | low) ^ ((RowBits{1} << screen_columns) - 1);
#else
  RowBits bits = 0;
  for (int c = 0; c < screen_columns; ++c) {
    bits |= RowBits{word_of(a[c]) != word_of(b[c])} << c;
  }
  return bits;
#endif
}

// The cells of a row that are `cell`.
template <typename Cell>
RowBits cells_like(const Cell* row, const Cell& cell) {
  static_assert(sizeof(Cell) == 4 && screen_columns % 4 == 0);
#if defined(__SSE2__)
  const __m128i y = _mm_set1_epi32(static_cast<int>(word_of(cell)));
  auto equal = [&](int c) {  // bit k: cell c + k is equal
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
    return static_cast<std::uint64_t>(_mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(x, y))));
  };
  std::uint64_t low = 0, high = 0;
  for (int c = 0; c < 64; c += 4) low |= equal(c) << c;
  for (int c = 64; c < screen_columns; c += 4) high |= equal(c) << (c - 64);
  return RowBits{high} << 64 | low;
#else
  RowBits bits = 0;
  for (int c = 0; c < screen_columns; ++c) bits |= RowBits{word_of(row[c]) == word_of(cell)} << c;
  return bits;
#endif
}

// The bits set, added in place (no call to a library routine on processors of any level):
// those of each byte of either half, then of all bytes at once (at most 128 < 256).
int count(RowBits bits) {
  auto by_byte = [](std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    return (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
  };
  const std::uint64_t bytes =
      by_byte(static_cast<std::uint64_t>(bits)) + by_byte(static_cast<std::uint64_t>(bits >> 64));
  return static_cast<int>((bytes * 0x0101010101010101u) >> 56);
}

// The first column (1-based) after `column` that is among the bits, 0 when none is.
int next_column(RowBits bits, int column) {
  const auto low = static_cast<std::uint64_t>(bits);
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  if (column < 64) {
    const std::uint64_t rest = low & (~std::uint64_t{0} << column);
    if (rest != 0) return std::countr_zero(rest) + 1;
    return high != 0 ? std::countr_zero(high) + 65 : 0;
  }
  const std::uint64_t rest = column < 128 ? high & (~std::uint64_t{0} << (column - 64)) : 0;
  return rest != 0 ? std::countr_zero(rest) + 65 : 0;
}

// The last column (1-based) that is among the bits, 0 when none is.
int last_column_of(RowBits bits) {
  const auto high = static_cast<std::uint64_t>(bits >> 64);
  if (high != 0) return 128 - std::countl_zero(high);
  const auto low = static_cast<std::uint64_t>(bits);
  return low != 0 ? 64 - std::countl_zero(low) : 0;
}

// Columns first to last (1-based) as bits.
RowBits columns_between(int first, int last) {
  return ((RowBits{1} << last) - 1) & ~((RowBits{1} << (first - 1)) - 1);
}

// The fewest bytes painting the changed cells of a row can take: a byte for each glyph, up to
// three for the blanks (sent, or an erase of at least three), and after each glyph that a
// further changed cell follows, a byte for each of up to three unchanged cells before that
// (resent, or a cursor movement of at least three).
int least_to_paint(RowBits changed, RowBits glyphs) {
  const RowBits changed_glyphs = changed & glyphs;
  const int last = last_column_of(changed);
  const RowBits followed = changed_glyphs & ((RowBits{1} << (last > 0 ? last - 1 : 0)) - 1);
  const RowBits unchanged = ~changed;
  const RowBits one = unchanged >> 1, two = one & (unchanged >> 2), three = two & (unchanged >> 3);
  return count(changed_glyphs) + std::min(count(changed & ~glyphs), 3) + count(followed & one) +
         count(followed & two) + count(followed & three);
}

// About the bytes it takes to repaint the changed cells of a row: each changed cell, and a
// cursor movement for each run of changes (runs less than four cells apart are one run). A
// changed cell 1-4 columns after the last one costs that many; any other, 1 + 8.
int repaint_cost(RowBits changed) {
  const RowBits one = changed << 1, two = changed << 2, three = changed << 3, four = changed << 4;
  const RowBits after_one = changed & one;
  const RowBits after_two = changed & ~one & two;
  const RowBits after_three = changed & ~one & ~two & three;
  const RowBits after_four = changed & ~one & ~two & ~three & four;
  // = near + 2 near_two + ... + 9 (count - near - near_two - ...)
  return 9 * count(changed) - 8 * count(after_one) - 7 * count(after_two) - 6 * count(after_three) -
         5 * count(after_four);
}

// Rows by hash: 64 slots, each a hash and the rows (as bits) that have it.
struct RowsByHash {
  static constexpr std::size_t slots = 64;
  static_assert(screen_rows <= 32 && slots > screen_rows);
  std::array<std::uint64_t, slots> hash{};
  std::array<std::uint32_t, slots> rows{};
  std::size_t slot_of(std::uint64_t wanted) const {
    auto slot = static_cast<std::size_t>(wanted >> 58);
    while (rows[slot] != 0 && hash[slot] != wanted) slot = (slot + 1) % slots;
    return slot;
  }
  void add(std::uint64_t row_hash, int row) {
    const std::size_t slot = slot_of(row_hash);
    hash[slot] = row_hash;
    rows[slot] |= std::uint32_t{1} << row;
  }
  std::uint32_t find(std::uint64_t row_hash) const { return rows[slot_of(row_hash)]; }
};

// Printable ASCII look-alikes of every code page 437 byte, for terminals without UTF-8.
constexpr std::string_view ascii_look_alike =
    " oov*****oooodd*"  // 00-0F  blank, faces, suits, bullets, male, female, notes, sun
    "><|!PS-|^v><L-^v"  // 10-1F  pointers, arrows, pilcrow, section, bar, right angle
    " !\"#$%&'()*+,-./"
    "0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~^"
    "CueaaaaceeeiiiAA"   // 80-8F  accented letters
    "EaAooouuyOUcLYPf"   // 90-9F
    "aiounNao?--%%!<>"   // A0-AF
    "###|++++++|+++++"   // B0-BF  shades, lines
    "++++-++++++++=++"   // C0-CF
    "+++++++++++#####"   // D0-DF  lines, blocks
    "aBGnEoutOOOd8oen"   // E0-EF  Greek, infinity, intersection
    "=+><()/~o..vn2# ";  // F0-FF  maths, degree, dots, root, square, blank
static_assert(ascii_look_alike.size() == 256);

// The terminfo line-drawing name (the first of an acsc pair) that draws a code page 437
// byte best, or 0. Double lines are drawn with the single ones, blocks with the solid block.
constexpr std::array<char, 256> line_drawing_names = [] {
  std::array<char, 256> names{};
  constexpr std::string_view lines =
      "aaaxuuukkuxkjjjk"   // B0-BF
      "mvwtqnttmlvwtqnv"   // C0-CF
      "vwwmmllnnjl00000";  // D0-DF
  for (std::size_t i = 0; i < lines.size(); ++i) names[0xB0 + i] = lines[i];
  names[0x04] = '`';  // diamond
  names[0x07] = '~';  // bullet
  names[0x10] = '+';  // right-pointing triangle: right arrow
  names[0x11] = ',';  // left-pointing triangle: left arrow
  names[0x18] = '-';  // up arrow
  names[0x19] = '.';  // down arrow
  names[0x1A] = '+';  // right arrow
  names[0x1B] = ',';  // left arrow
  names[0x1E] = '-';  // up triangle
  names[0x1F] = '.';  // down triangle
  names[0x9C] = '}';  // pound sign
  names[0xE3] = '{';  // pi
  names[0xF1] = 'g';  // plus-minus
  names[0xF2] = 'z';  // greater than or equal
  names[0xF3] = 'y';  // less than or equal
  names[0xF8] = 'f';  // degree
  return names;
}();

// PC colour number to ANSI colour number: bits 0 and 2 swapped.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};

// The VGA palette in PC order.
constexpr std::array<std::uint32_t, 16> vga_palette = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// Monochrome style bits.
constexpr std::uint16_t mono_reverse = 1;
constexpr std::uint16_t mono_bold = 2;
constexpr std::uint16_t mono_blink = 4;

// Room set aside for a way's bytes: a whole page of text, sent once.
constexpr std::size_t trial_capacity = 4096;

void append_number(std::string& out, int value) {
  if (value < 0 || value > 99999) {
    out += std::to_string(value);
    return;
  }
  char digits[5];
  std::size_t count = 0;
  do {
    digits[4 - count++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  out.append(digits + 5 - count, count);
}

void append_rgb(std::string& out, std::uint32_t rgb) {
  append_number(out, static_cast<int>((rgb >> 16) & 0xFF));
  out += ';';
  append_number(out, static_cast<int>((rgb >> 8) & 0xFF));
  out += ';';
  append_number(out, static_cast<int>(rgb & 0xFF));
}

void append_cup(std::string& out, int row, int column) {
  out += "\x1b[";
  if (row != 1 || column != 1) {
    append_number(out, row);
    if (column != 1) {
      out += ';';
      append_number(out, column);
    }
  }
  out += 'H';
}

// Splits the notice into lines of at most `width` characters, breaking at spaces.
std::vector<std::string> wrap_words(std::string_view text, int width) {
  const std::size_t limit = static_cast<std::size_t>(std::max(width, 1));
  std::vector<std::string> lines;
  std::string line;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find(' ', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view word = text.substr(at, end - at);
    at = end + 1;
    while (!word.empty()) {
      const std::size_t room = line.empty() ? limit : limit - std::min(limit, line.size() + 1);
      if (word.size() <= room) {
        if (!line.empty()) line += ' ';
        line += word;
        word = {};
      } else if (line.empty()) {  // a word longer than the line: cut it
        line = word.substr(0, limit);
        word.remove_prefix(limit);
        lines.push_back(line);
        line.clear();
      } else {
        lines.push_back(line);
        line.clear();
      }
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

std::string size_notice_text(int rows, int columns) {
  return "This program needs a terminal of at least 80 x 25; this one is " +
         std::to_string(columns) + " x " + std::to_string(rows) + ". Please enlarge it.";
}

Presenter::Presenter(const TerminalCapabilities& capabilities) : capabilities_(capabilities) {
  build_tables();
  invalidate();
}

void Presenter::build_tables() {
  const TerminalCapabilities& caps = capabilities_;
  monochrome_ = caps.colours < 8;

  // Glyphs.
  std::array<char, 128> acs_send{};  // line-drawing name -> byte to send, 0 when absent
  if (!caps.utf8 && !caps.enter_acs.empty()) {
    for (std::size_t i = 0; i + 1 < caps.acs_chars.size(); i += 2) {
      const auto name = static_cast<unsigned char>(caps.acs_chars[i]);
      const char send = caps.acs_chars[i + 1];
      // Only printable bytes: content never reaches the terminal as a control character.
      if (name < 128 && send > ' ' && send < 0x7F) acs_send[name] = send;
    }
  }
  for (int code = 0; code < 256; ++code) {
    Glyph& glyph = glyphs_[static_cast<std::size_t>(code)];
    glyph = Glyph{};
    const auto byte = static_cast<std::uint8_t>(code);
    if (caps.utf8) {
      char32_t ch = cp437_to_unicode(byte);
      // Blanks and anything the terminal would act on are sent as a space.
      if (code == 0 || code == 0xFF || ch < 0x20 || (ch >= 0x7F && ch <= 0xA0) || ch > 0x10FFFF ||
          (ch >= 0xD800 && ch <= 0xDFFF)) {
        ch = ' ';
      }
      glyph.id = ch;
      if (ch < 0x80) {
        glyph.bytes[0] = static_cast<char>(ch);
        glyph.length = 1;
      } else if (ch < 0x800) {
        glyph.bytes[0] = static_cast<char>(0xC0 | (ch >> 6));
        glyph.bytes[1] = static_cast<char>(0x80 | (ch & 0x3F));
        glyph.length = 2;
      } else if (ch < 0x10000) {
        glyph.bytes[0] = static_cast<char>(0xE0 | (ch >> 12));
        glyph.bytes[1] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        glyph.bytes[2] = static_cast<char>(0x80 | (ch & 0x3F));
        glyph.length = 3;
      } else {
        glyph.bytes[0] = static_cast<char>(0xF0 | (ch >> 18));
        glyph.bytes[1] = static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        glyph.bytes[2] = static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        glyph.bytes[3] = static_cast<char>(0x80 | (ch & 0x3F));
        glyph.length = 4;
      }
      glyph.narrow = ch < 0x80 || caps.narrow_glyphs;
    } else {
      const char name = line_drawing_names[static_cast<std::size_t>(code)];
      const char send = name != 0 ? acs_send[static_cast<unsigned char>(name)] : 0;
      if (send != 0) {
        glyph.id = 0x100u | static_cast<unsigned char>(send);
        glyph.bytes[0] = send;
        glyph.line_drawing = true;
      } else {
        const char ascii = ascii_look_alike[static_cast<std::size_t>(code)];
        glyph.id = static_cast<unsigned char>(ascii);
        glyph.bytes[0] = ascii;
      }
      glyph.length = 1;
      glyph.narrow = true;
    }
    glyph.blank = glyph.id == ' ';
  }
  // The shadow's key of each glyph: the lowest byte that looks the same, a space for blanks.
  std::array<std::uint32_t, 256> by_look{};  // id << 8 | byte, sorted: equal looks side by side
  for (std::size_t code = 0; code < 256; ++code) {
    by_look[code] = glyphs_[code].id << 8 | static_cast<std::uint32_t>(code);
  }
  std::sort(by_look.begin(), by_look.end());
  for (std::size_t i = 0; i < by_look.size(); ++i) {
    const std::uint32_t id = by_look[i] >> 8;
    const bool first = i == 0 || by_look[i - 1] >> 8 != id;
    const auto key =
        static_cast<std::uint8_t>(first ? by_look[i] & 0xFF : glyph_key_[by_look[i - 1] & 0xFF]);
    glyph_key_[by_look[i] & 0xFF] = id == ' ' ? std::uint8_t{' '} : key;
  }

  // Renditions: the parts of each style's SGR, and the whole sequence from SGR 0.
  for (Pen& pen : pens_) pen = Pen{};
  if (monochrome_) {
    default_style_ = 0;
    for (int attribute = 0; attribute < 256; ++attribute) {
      std::uint16_t style = 0;
      if (((attribute >> 4) & 7) == 7) style |= mono_reverse;
      if (attribute & 0x08) style |= mono_bold;
      if (attribute & 0x80) style |= mono_blink;
      style_of_[static_cast<std::size_t>(attribute)] = style;
    }
    for (std::uint16_t style = 0; style < 8; ++style) {
      Pen& pen = pens_[style];
      pen.bold = (style & mono_bold) != 0;
      pen.blink = (style & mono_blink) != 0;
      pen.reverse = (style & mono_reverse) != 0;
    }
  } else {
    default_style_ = 256;
    for (int attribute = 0; attribute < 256; ++attribute) {
      const auto index = static_cast<std::size_t>(attribute);
      style_of_[index] = static_cast<std::uint16_t>(attribute);
      const int foreground = attribute & 15;
      const int background = (attribute >> 4) & 7;
      Pen& pen = pens_[index];
      pen.blink = (attribute & 0x80) != 0;
      if (caps.direct_colour) {
        pen.foreground = "38;2;";
        append_rgb(pen.foreground, vga_palette[static_cast<std::size_t>(foreground)]);
        pen.background = "48;2;";
        append_rgb(pen.background, vga_palette[static_cast<std::size_t>(background)]);
      } else {
        const int ansi = ansi_of_pc[static_cast<std::size_t>(foreground & 7)];
        if (foreground < 8) {
          append_number(pen.foreground, 30 + ansi);
        } else if (caps.colours >= 16) {
          append_number(pen.foreground, 90 + ansi);
        } else {
          pen.bold = true;
          append_number(pen.foreground, 30 + ansi);
        }
        append_number(pen.background, 40 + ansi_of_pc[static_cast<std::size_t>(background)]);
      }
    }
  }
  for (std::size_t style = 0; style < pens_.size(); ++style) {
    const Pen& pen = pens_[style];
    std::string& sgr = sgr_[style];
    sgr = "\x1b[0";
    if (pen.bold) sgr += ";1";
    if (pen.blink) sgr += ";5";
    if (pen.reverse) sgr += ";7";
    if (!pen.foreground.empty()) sgr += ';' + pen.foreground;
    if (!pen.background.empty()) sgr += ';' + pen.background;
    sgr += 'm';
  }
  // How each attribute shows a blank, and which show no glyph at all (a monochrome
  // foreground that is its background).
  for (int attribute = 0; attribute < 256; ++attribute) {
    const auto index = static_cast<std::size_t>(attribute);
    blank_of_[index] = Shown{.glyph = ' ', .style = blank_style(style_of_[index])};
    look_of_[index] = Shown{.glyph = 0, .style = style_of_[index]};
    blank_attribute_[index] = monochrome_ && (attribute & 15) == ((attribute >> 4) & 7);
  }
}

std::uint16_t Presenter::blank_style(std::uint16_t style) const {
  if (style == default_style_) return style;
  if (monochrome_) return static_cast<std::uint16_t>(style & (mono_reverse | mono_blink));
  return static_cast<std::uint16_t>((style & 0xF0) | 0x07);  // blink and background count
}

// What a cell erased now (ED, EL, ECH, a row scrolled in) shows, or unknown_style when the
// terminal does not say: without background colour erase only the default rendition gives a
// known blank, and a blinking pen may carry its blink into blanks.
std::uint16_t Presenter::erase_style() const {
  if (current_style_ == default_style_) return default_style_;
  if (current_style_ == unknown_style || !capabilities_.background_colour_erase || monochrome_ ||
      (current_style_ & 0x80) != 0) {
    return unknown_style;
  }
  return blank_style(current_style_);
}

// The blank style most of the wanted blanks have among those an erase can give (see
// erase_style); the default rendition when there is none.
std::uint16_t Presenter::erasable_blank_style() const {
  if (!capabilities_.background_colour_erase || monochrome_) return default_style_;
  const auto most = std::max_element(blank_count_.begin(), blank_count_.end());
  return *most == 0 ? default_style_ : static_cast<std::uint16_t>(most - blank_count_.begin());
}

// Adds (by 1) or takes away (by -1) the wanted blanks of one row from the counts
// erasable_blank_style chooses by.
void Presenter::count_blanks(const Shown* cell, int by) {
  for (int c = 0; c < screen_columns; ++c, ++cell) {
    if (cell->glyph == ' ' && counts_as_erasable(*cell)) blank_count_[cell->style] += by;
  }
}

// The same from the row's summary (Looks::blanks) when its blanks share one style.
void Presenter::count_row_blanks(const Shown* row, std::uint32_t blanks, int by) {
  if (blanks == mixed_blanks) {
    count_blanks(row, by);
  } else {
    blank_count_[blanks & 0xFFFF] += by * static_cast<int>(blanks >> 16);
  }
}

void Presenter::append_glyph(const Glyph& glyph, std::string& out) {
  if (glyph.length == 1) {
    out.push_back(glyph.bytes[0]);
  } else {
    out.append(glyph.bytes.data(), glyph.length);
  }
}

void Presenter::resize(int rows, int columns) {
  capabilities_.rows = rows;
  capabilities_.columns = columns;
  invalidate();
}

void Presenter::invalidate() {
  shadow_valid_ = false;
  notice_shown_ = false;
  last_valid_ = false;
  current_style_ = unknown_style;
  line_drawing_known_ = false;
  cursor_row_ = 0;
  cursor_column_ = 0;
  cursor_visible_ = -1;
  region_top_ = 0;
  region_bottom_ = 0;
}

bool Presenter::too_small() const {
  return capabilities_.rows < screen_rows || capabilities_.columns < screen_columns;
}

// Sends the style's SGR: only the parts that change when nothing is to be switched off (SGR
// parameters add to the pen), else the whole sequence from SGR 0.
void Presenter::set_style(std::uint16_t style, std::string& out) {
  if (current_style_ == style) return;
  const std::string& full = sgr_[style];
  if (current_style_ == unknown_style) {
    out += full;
    current_style_ = style;
    return;
  }
  const Pen& from = pens_[current_style_];
  const Pen& to = pens_[style];
  const bool switches_off = (from.bold && !to.bold) || (from.blink && !to.blink) ||
                            (from.reverse && !to.reverse) ||
                            (!from.foreground.empty() && to.foreground.empty()) ||
                            (!from.background.empty() && to.background.empty());
  if (switches_off) {
    out += full;
  } else {
    // The changing parts, written in place; the whole sequence instead when not shorter.
    const std::size_t start = out.size();
    auto add = [&](std::string_view part) {
      out += out.size() == start ? "\x1b[" : ";";
      out += part;
    };
    if (to.bold && !from.bold) add("1");
    if (to.blink && !from.blink) add("5");
    if (to.reverse && !from.reverse) add("7");
    if (to.foreground != from.foreground) add(to.foreground);
    if (to.background != from.background) add(to.background);
    if (out.size() != start) out += 'm';
    if (out.size() - start >= full.size()) {
      out.resize(start);
      out += full;
    }
  }
  current_style_ = style;
}

void Presenter::set_line_drawing(bool on, std::string& out) {
  if (line_drawing_known_ && line_drawing_on_ == on) return;
  if (capabilities_.utf8) {  // never switched on
    line_drawing_known_ = true;
    line_drawing_on_ = false;
    return;
  }
  if (on) {
    if (!acs_enabled_) {
      out += capabilities_.enable_acs;
      acs_enabled_ = true;
    }
    out += capabilities_.enter_acs;
  } else {
    out += capabilities_.exit_acs;
  }
  line_drawing_on_ = on;
  line_drawing_known_ = true;
}

void Presenter::move_to(int row, int column, std::string& out) {
  if (cursor_row_ == row && cursor_column_ == column) return;
  if (cursor_row_ == row && column == 1) {
    out += '\r';
  } else if (cursor_row_ == row && capabilities_.column_address) {
    out += "\x1b[";
    if (column != 1) append_number(out, column);
    out += 'G';
  } else if (cursor_row_ != 0 && cursor_row_ + 1 == row && column == 1 &&
             cursor_row_ != region_bottom_) {
    // Off the scroll region's bottom row and onto a row of the terminal: LF cannot scroll.
    out += "\r\n";
  } else {
    append_cup(out, row, column);
  }
  cursor_row_ = row;
  cursor_column_ = column;
}

// Puts the terminal's pen, scroll region and character set back to their defaults and the
// cursor home, and marks the picture's cells as showing `shown`, for what follows to make true.
void Presenter::reset_terminal(Shown shown, std::string& out) {
  if (!capabilities_.utf8 && !(line_drawing_known_ && !line_drawing_on_)) {
    out += capabilities_.exit_acs;
  }
  line_drawing_on_ = false;
  line_drawing_known_ = true;
  acs_enabled_ = false;
  out += "\x1b[0m\x1b[r\x1b[H";
  current_style_ = default_style_;
  cursor_row_ = 1;
  cursor_column_ = 1;
  region_top_ = 1;
  region_bottom_ = capabilities_.rows;
  shadow_.fill(shown);
  shadow_valid_ = true;
  notice_shown_ = false;
}

void Presenter::clear_terminal(std::string& out) {
  reset_terminal(Shown{.glyph = ' ', .style = default_style_}, out);
  out += "\x1b[2J";
}

// The first frame after a take-over, a resize or invalidate(): what the terminal shows is not
// known, so every cell of the picture is painted or erased exactly once by this frame (never
// erased and then painted over, which can show as a flash). Here the pen, the scroll region
// and the character set are reset, what lies outside the picture is erased in the default
// rendition, and the picture's foot of rows that are all blanks of the frame's erase style is
// erased at once; the other cells are marked unknown, so the frame paints every one of them.
void Presenter::forget_terminal(const std::array<Shown, cells>& wanted, std::string& out) {
  reset_terminal(unknown_cell, out);

  const std::uint16_t fill = frame_fill_;
  const Shown blank{.glyph = ' ', .style = fill};
  int foot_row = screen_rows + 1;  // the first row of the blank foot
  while (foot_row > 1) {
    const Shown* row = wanted.data() + static_cast<std::ptrdiff_t>(foot_row - 2) * screen_columns;
    if (!std::all_of(row, row + screen_columns, [&](const Shown& cell) { return cell == blank; })) {
      break;
    }
    --foot_row;
  }
  // ED 0 erases whole rows of the terminal down to its end: in colour only where those are
  // the picture's. A picture all of blanks on a terminal as wide but taller is erased with
  // ED 1 from its last cell instead.
  const bool wide = capabilities_.columns > screen_columns;
  const bool tall = capabilities_.rows > screen_rows;
  const bool erase_below = foot_row <= screen_rows && (fill == default_style_ || (!wide && !tall));
  const bool erase_above = !erase_below && foot_row == 1 && !wide;
  if (wide) {
    for (int row = 1; row < (erase_below ? foot_row : screen_rows + 1); ++row) {
      append_cup(out, row, screen_columns + 1);
      out += "\x1b[K";
    }
    cursor_row_ = cursor_column_ = 0;  // set again by the next movement
  }
  if (tall && !erase_below) {
    append_cup(out, screen_rows + 1, 1);
    out += "\x1b[J";
    cursor_row_ = cursor_column_ = 0;
  }
  if (erase_below || erase_above) {
    set_style(fill, out);
    if (erase_below) {
      move_to(foot_row, 1, out);
      out += "\x1b[J";
    } else {
      move_to(screen_rows, screen_columns, out);
      out += "\x1b[1J";
    }
    std::fill(shadow_.begin() + static_cast<std::ptrdiff_t>((foot_row - 1) * screen_columns),
              shadow_.end(), blank);
  }
}

void Presenter::render_notice(std::string& out) {
  clear_terminal(out);
  shadow_valid_ = false;  // the picture is gone: repaint all when there is room again
  const std::vector<std::string> lines = wrap_words(
      size_notice_text(capabilities_.rows, capabilities_.columns), capabilities_.columns);
  const int shown = std::min(static_cast<int>(lines.size()), std::max(capabilities_.rows, 1));
  for (int i = 0; i < shown; ++i) {
    append_cup(out, i + 1, 1);
    out += lines[static_cast<std::size_t>(i)];
  }
  out += "\x1b[?25l";
  cursor_visible_ = 0;
  cursor_row_ = 0;
  cursor_column_ = 0;
  notice_lines_ = shown;
  notice_shown_ = true;
  last_valid_ = false;
}

void Presenter::save_known(Known& into) const {
  into.shadow = shadow_;
  into.style = current_style_;
  into.line_drawing_on = line_drawing_on_;
  into.line_drawing_known = line_drawing_known_;
  into.acs_enabled = acs_enabled_;
  into.cursor_row = cursor_row_;
  into.cursor_column = cursor_column_;
  into.cursor_visible = cursor_visible_;
  into.region_top = region_top_;
  into.region_bottom = region_bottom_;
}

void Presenter::set_known(const Known& known) {
  shadow_ = known.shadow;
  current_style_ = known.style;
  line_drawing_on_ = known.line_drawing_on;
  line_drawing_known_ = known.line_drawing_known;
  acs_enabled_ = known.acs_enabled;
  cursor_row_ = known.cursor_row;
  cursor_column_ = known.cursor_column;
  cursor_visible_ = known.cursor_visible;
  region_top_ = known.region_top;
  region_bottom_ = known.region_bottom;
}

void Presenter::place_cursor(const Cursor& cursor, std::string& out) {
  const int row = std::clamp(cursor.row, 1, screen_rows);
  const int column = std::clamp(cursor.column, 1, screen_columns);
  if (cursor.visible) {
    move_to(row, column, out);
    if (cursor_visible_ != 1) out += "\x1b[?25h";
    cursor_visible_ = 1;
  } else if (cursor_visible_ != 0) {
    out += "\x1b[?25l";
    cursor_visible_ = 0;
  }
}

void Presenter::render(const ScreenBuffer& wanted, const Cursor& cursor, std::string& out) {
  if (too_small()) {
    if (!notice_shown_) render_notice(out);
    return;
  }
  if (shadow_valid_ && last_valid_ && cursor == last_cursor_ && wanted == last_wanted_) return;
  std::string clear;
  const bool shadow_valid_before = shadow_valid_;

  // The looks of the cells, row by row: a row whose bytes some row of the last frame had (a
  // scroll moves most rows) takes that row's looks, counts and hash; only the others are
  // looked up. Each row of the last frame is taken at most once, so the blank counts stay
  // those of this frame's rows when the rows not taken are counted out and the new ones in.
  const Looks& last = looks_[static_cast<std::size_t>(looks_index_)];
  looks_index_ ^= 1;
  Looks& looks = looks_[static_cast<std::size_t>(looks_index_)];
  std::array<Shown, cells>& shown = looks.shown;
  if (!shown_valid_) blank_count_.fill(0);
  std::array<bool, screen_rows> last_taken{};
  RowsByHash last_by_hash;  // made when a row is not found near its place
  bool last_by_hash_made = false;
  for (int row = 0; row < screen_rows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    const std::uint8_t* bytes = wanted.bytes.data() + r * screen_columns * 2;
    int from = -1;
    auto same_bytes = [&](int source) {  // most rows that differ do so in their first cells
      const auto s = static_cast<std::size_t>(source);
      const std::uint8_t* other = last_wanted_.bytes.data() + s * screen_columns * 2;
      std::uint64_t head, other_head;
      std::memcpy(&head, bytes, sizeof head);
      std::memcpy(&other_head, other, sizeof other_head);
      return !last_taken[s] && head == other_head &&
             std::memcmp(bytes, other, screen_columns * 2) == 0;
    };
    // The bytes' hash is needed only when the row is not found near its place.
    std::uint64_t bytes_hash = 0;
    auto fits = [&](int source) {
      return last.bytes_hash[static_cast<std::size_t>(source)] == bytes_hash && same_bytes(source);
    };
    if (shown_valid_) {
      // The same row, or the next or the one before (a scroll by a line), else any. Rows of
      // equal bytes look the same: which of them is taken changes nothing but the numbers.
      if (same_bytes(row)) {
        from = row;
      } else if (row + 1 < screen_rows && same_bytes(row + 1)) {
        from = row + 1;
      } else if (row > 0 && same_bytes(row - 1)) {
        from = row - 1;
      } else {
        bytes_hash = hash_words<screen_columns * 2>(bytes);
        if (!last_by_hash_made) {
          for (int source = 0; source < screen_rows; ++source) {
            last_by_hash.add(last.bytes_hash[static_cast<std::size_t>(source)], source);
          }
          last_by_hash_made = true;
        }
        for (std::uint32_t sources = last_by_hash.find(bytes_hash); sources != 0 && from < 0;
             sources &= sources - 1) {
          if (fits(std::countr_zero(sources))) from = std::countr_zero(sources);
        }
      }
    }
    Shown* cells_of_row = shown.data() + r * screen_columns;
    if (from >= 0) {
      const auto s = static_cast<std::size_t>(from);
      looks.bytes_hash[r] = last.bytes_hash[s];
      last_taken[s] = true;
      std::memcpy(cells_of_row, last.shown.data() + s * screen_columns,
                  sizeof(Shown) * screen_columns);
      looks.hash[r] = last.hash[s];
      looks.spans[r] = last.spans[s];
      looks.blanks[r] = last.blanks[s];
      looks.glyph_cells[r] = last.glyph_cells[s];
      looks.id[r] = last.id[s];
      continue;
    }
    looks.id[r] = next_row_id_++;
    looks.bytes_hash[r] = shown_valid_ ? bytes_hash : hash_words<screen_columns * 2>(bytes);
    // A cell's look: the glyph's key in the attribute's style, or the attribute's blank when
    // the glyph is a blank or the attribute shows none. Without branches; gives whether the
    // cell shows a glyph.
    auto look = [&](std::size_t c) {
      const std::uint8_t key = glyph_key_[bytes[c * 2]];
      const std::uint8_t attribute = bytes[c * 2 + 1];
      const bool blank = (key == ' ') | blank_attribute_[attribute];
      Shown cell = blank ? blank_of_[attribute] : look_of_[attribute];
      cell.glyph = blank ? std::uint8_t{' '} : key;
      cells_of_row[c] = cell;
      return std::uint64_t{!blank};
    };
    std::uint64_t glyphs_low = 0, glyphs_high = 0;  // columns 1-64 and the others
    for (std::size_t c = 0; c < 64; ++c) glyphs_low |= look(c) << c;
    for (std::size_t c = 64; c < screen_columns; ++c) glyphs_high |= look(c) << (c - 64);
    const RowBits glyph_cells = RowBits{glyphs_high} << 64 | glyphs_low;
    // Its glyphs and the cells between them, up to three a gap: a glyph 1-4 columns after the
    // one before adds 1-4, any other 4 (the first 1).
    const RowBits one = glyph_cells << 1, two = glyph_cells << 2, three = glyph_cells << 3;
    const int glyph_count = count(glyph_cells);
    const int next_to = count(glyph_cells & one), two_on = count(glyph_cells & ~one & two),
              three_on = count(glyph_cells & ~one & ~two & three);
    looks.spans[r] =
        glyph_count == 0 ? 0 : 4 * glyph_count - 3 - 3 * next_to - 2 * two_on - three_on;
    // The row's erasable blanks as one style and count while they share a style: at once when
    // all its blanks are one cell, else blank by blank.
    const RowBits blanks = ~glyph_cells & ((RowBits{1} << screen_columns) - 1);
    std::uint16_t blank_style_seen = 0;
    std::uint32_t blank_cells = 0;
    bool mixed = false;
    if (blanks != 0) {
      const Shown first_blank = cells_of_row[next_column(blanks, 0) - 1];
      if ((blanks & ~cells_like(cells_of_row, first_blank)) == 0) {
        if (counts_as_erasable(first_blank)) {
          blank_style_seen = first_blank.style;
          blank_cells = static_cast<std::uint32_t>(count(blanks));
        }
      } else {
        for (int c = next_column(blanks, 0); c != 0; c = next_column(blanks, c)) {
          const Shown& cell = cells_of_row[c - 1];
          if (!counts_as_erasable(cell)) continue;
          if (blank_cells == 0) blank_style_seen = cell.style;
          mixed = mixed || cell.style != blank_style_seen;
          ++blank_cells;
        }
      }
    }
    looks.blanks[r] = mixed ? mixed_blanks : blank_cells << 16 | blank_style_seen;
    looks.glyph_cells[r] = glyph_cells;
    looks.hash[r] = hash_words<sizeof(Shown) * screen_columns>(cells_of_row);
    count_row_blanks(cells_of_row, looks.blanks[r], 1);
  }
  if (shown_valid_) {
    for (std::size_t s = 0; s < screen_rows; ++s) {
      if (!last_taken[s]) {
        count_row_blanks(last.shown.data() + s * screen_columns, last.blanks[s], -1);
      }
    }
  }
  // The shadow is most often exactly the last frame's picture; then its row hashes are known.
  shadow_is_last_ = shown_valid_ && shadow_valid_before &&
                    std::memcmp(shadow_.data(), last.shown.data(), sizeof(Shown) * cells) == 0;
  shown_valid_ = true;
  // Paint the differences as they are, after a scroll, or after erasing the picture (or its
  // rows from the first busy one down): each way that might be shorter than the best so far is
  // tried on what is known of the terminal, and the shortest is sent. Every glyph a way must
  // paint costs at least a byte, which rules most ways out at once.
  frame_fill_ = erasable_blank_style();
  if (!shadow_valid_before) forget_terminal(shown, clear);
  // The least each row takes to paint as it is.
  std::array<int, screen_rows> row_least{};
  int busy_row = 0;  // the first row with many changes: the text under a status line
  for (int row = 0; row < screen_rows; ++row) {
    const auto r = static_cast<std::size_t>(row);
    const std::size_t first = r * screen_columns;
    // The shadow's row is the last frame's: its number is known, and a pair of rows compared
    // then (the other way round too) need not be compared again.
    const std::uint64_t id = looks.id[r];
    const std::uint64_t shadow_id = shadow_is_last_ ? last.id[r] : 0;
    looks.shadow_id[r] = shadow_id;
    RowBits changed = 0;
    int cost = 0, least = 0;  // -1: not worked out
    bool known = shadow_id == id;
    for (int k = std::max(row - 1, 0); k <= std::min(row + 1, screen_rows - 1) && !known; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const bool same_way = last.id[i] == id && last.shadow_id[i] == shadow_id;
      known = shadow_id != 0 && (same_way || (last.id[i] == shadow_id && last.shadow_id[i] == id));
      if (known) {
        changed = last.changed[i];
        cost = last.repaint_cost[i];
        least = same_way ? last.least[i] : -1;  // of the wanted row's glyphs
      }
    }
    if (!known) {
      changed = differing_cells(shown.data() + first, shadow_.data() + first);
      cost = least = -1;
    }
    if (least < 0) least = least_to_paint(changed, looks.glyph_cells[r]);
    looks.changed[r] = changed;
    looks.repaint_cost[r] = cost;
    looks.least[r] = least;
    row_least[r] = least;
    row_unchanged_[r] = changed == 0;
    if (row_unchanged_[r]) continue;
    if (busy_row == 0 && count(changed) >= screen_columns / 4) busy_row = row + 1;
  }
  Known& before = before_;  // kept in members: no 16 KB array is made anew each frame
  save_known(before);
  std::string best;
  Known& best_end = best_end_;  // saved only when another way is tried after the best
  bool have_best = false;
  bool best_is_current = false;  // the terminal state known now is best's end
  painted_count_.fill(0);
  painted_bytes_.clear();
  struct Candidate {
    Way way;
    int erased_from_row;  // for the erasing ways
  };
  // Erasing from row 2 keeps a status row when the first busy row is further down.
  const Candidate candidates[] = {{Way::scroll, 0},
                                  {Way::paint, screen_rows + 1},
                                  {Way::fill, 1},
                                  {Way::fill_below, busy_row},
                                  {Way::fill_below, busy_row > 2 ? 2 : 0}};
  const ScrollPlan plan = shadow_valid_before ? plan_scroll(shown) : ScrollPlan{};
  // The least each row takes after a way's erase or scroll (of the erased rows their glyphs
  // and the cells between them), and the least of all of the way: of its rows, two for
  // reaching each further row with something to paint (CR LF or a CUP), three for an erase,
  // one a row for a scroll. Every way is sure to take at least as much.
  auto least_of_rows = [&](const Candidate& candidate) {
    std::array<int, screen_rows> least = row_least;
    for (int row = 1; row <= screen_rows; ++row) {
      const auto r = static_cast<std::size_t>(row - 1);
      if (candidate.way == Way::scroll) {
        if (row - 1 >= plan.top && row - 1 <= plan.bottom) least[r] = plan.least[r];
      } else if (row >= candidate.erased_from_row) {
        least[r] = looks.spans[r];
      }
    }
    return least;
  };
  auto least_bytes = [&](const Candidate& candidate) {
    const std::array<int, screen_rows> least = least_of_rows(candidate);
    int bytes = 0;
    int rows_painted = 0;
    for (const int row_bytes : least) {
      bytes += row_bytes;
      rows_painted += row_bytes > 0;
    }
    if (rows_painted > 1) bytes += 2 * (rows_painted - 1);
    if (candidate.way == Way::scroll) {
      bytes += std::abs(plan.shift);
    } else if (candidate.erased_from_row <= screen_rows) {
      bytes += 3;
    }
    return static_cast<std::size_t>(bytes);
  };
  // The ways that can be tried, the one that takes the least first: it is most often the
  // shortest, and the others are then given up early. Of ways as short, the one listed first
  // above is sent (the order they were once tried in): one listed after the best must be
  // shorter to win, one listed before it no longer.
  std::array<int, std::size(candidates)> order{};
  std::array<std::size_t, std::size(candidates)> least_of{}, guess_of{};
  int ways = 0;
  for (int index = 0; index < static_cast<int>(std::size(candidates)); ++index) {
    const Candidate& candidate = candidates[index];
    if (candidate.way == Way::fill_below && candidate.erased_from_row <= 1) continue;
    // On an unknown terminal nothing can be scrolled, and an erase would be painted over.
    if (!shadow_valid_before && candidate.way != Way::paint) continue;
    if (candidate.way == Way::scroll && plan.shift == 0) continue;
    const std::size_t least = least_bytes(candidate);
    // A scroll's least is far below what it takes when most rows change after it: it goes by
    // what it is thought to take.
    const std::size_t guess =
        candidate.way == Way::scroll
            ? std::max(least, static_cast<std::size_t>(std::max(plan.cost_after, 0)))
            : least;
    int at = ways++;
    for (; at > 0 && guess_of[static_cast<std::size_t>(at - 1)] > guess; --at) {
      order[static_cast<std::size_t>(at)] = order[static_cast<std::size_t>(at - 1)];
      least_of[static_cast<std::size_t>(at)] = least_of[static_cast<std::size_t>(at - 1)];
      guess_of[static_cast<std::size_t>(at)] = guess_of[static_cast<std::size_t>(at - 1)];
    }
    order[static_cast<std::size_t>(at)] = index;
    least_of[static_cast<std::size_t>(at)] = least;
    guess_of[static_cast<std::size_t>(at)] = guess;
  }
  int best_index = 0;
  for (int k = 0; k < ways; ++k) {
    const int index = order[static_cast<std::size_t>(k)];
    const Candidate& candidate = candidates[index];
    const std::size_t give_up_at = !have_best           ? std::string::npos
                                   : index < best_index ? best.size() + 1
                                                        : best.size();
    if (least_of[static_cast<std::size_t>(k)] >= give_up_at) continue;
    if (best_is_current) save_known(best_end);
    if (have_best) set_known(before);
    best_is_current = false;
    std::string trial;
    trial.reserve(trial_capacity);  // one allocation, not one each time it doubles
    if (candidate.way == Way::scroll) {
      scroll(plan, trial);
    } else if (candidate.way != Way::paint &&
               !fill_picture(shown, candidate.erased_from_row, trial)) {
      continue;
    }
    if (!paint_differences(shown, wanted, least_of_rows(candidate), give_up_at, trial)) continue;
    set_line_drawing(false, trial);
    place_cursor(cursor, trial);
    if (trial.size() < give_up_at) {
      best = std::move(trial);
      best_index = index;
      have_best = true;
      best_is_current = true;
    }
  }
  if (!best_is_current) set_known(best_end);
  out += clear;
  out += best;
  last_wanted_ = wanted;
  last_cursor_ = cursor;
  last_valid_ = true;
}

Presenter::ScrollPlan Presenter::plan_scroll(const std::array<Shown, cells>& wanted) {
  ScrollPlan plan;
  constexpr int rows = screen_rows;
  constexpr int columns = screen_columns;
  // A row scrolled in spans the terminal: erased in colour only where that is the picture.
  const std::uint16_t fill = capabilities_.columns == columns ? frame_fill_ : default_style_;
  const Shown blank{.glyph = ' ', .style = fill};
  auto row_of = [](const std::array<Shown, cells>& grid, int row) {
    return grid.data() + static_cast<std::ptrdiff_t>(row) * columns;
  };
  auto hash_row = [](const Shown* row) { return hash_words<sizeof(Shown) * columns>(row); };
  Looks& looks = looks_[static_cast<std::size_t>(looks_index_)];
  const Looks& before = looks_[static_cast<std::size_t>(looks_index_ ^ 1)];
  std::array<Shown, columns> blank_row;
  blank_row.fill(blank);

  std::array<std::uint64_t, rows> shadow_hash{};
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    // Rows render found equal to the shadow's need no hash of their own.
    shadow_hash[i] = row_unchanged_[i] ? looks.hash[i]
                     : shadow_is_last_ ? before.hash[i]
                                       : hash_row(row_of(shadow_, r));
  }
  RowsByHash shadow_by_hash;
  for (int source = 0; source < rows; ++source) {
    shadow_by_hash.add(shadow_hash[static_cast<std::size_t>(source)], source);
  }
  // moved[shift + rows - 1], bit r: wanted row r is what shadow row r + shift shows. Without
  // such a pair of different rows no scroll can save anything.
  std::array<std::uint32_t, 2 * rows - 1> moved{};
  bool some_row_moved = false;
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    std::uint32_t sources = shadow_by_hash.find(looks.hash[i]) & ~(std::uint32_t{1} << r);
    while (sources != 0) {
      const int source = std::countr_zero(sources);
      sources &= sources - 1;
      // Rows of one number are equal; others of one hash are compared.
      const std::uint64_t shadow_id = looks.shadow_id[static_cast<std::size_t>(source)];
      if ((shadow_id == 0 || shadow_id != looks.id[i]) &&
          std::memcmp(row_of(wanted, r), row_of(shadow_, source), sizeof(Shown) * columns) != 0) {
        continue;
      }
      moved[static_cast<std::size_t>(source - r + rows - 1)] |= std::uint32_t{1} << r;
      some_row_moved = true;
    }
  }
  if (!some_row_moved) return plan;

  // Of each row, to paint without scrolling (from the cells render found changed), and the
  // sum of the rows above it; rows render found equal to the shadow's cost nothing.
  std::array<int, rows + 1> cost_above{};
  for (int r = 0; r < rows; ++r) {
    const auto i = static_cast<std::size_t>(r);
    int& cost = looks.repaint_cost[i];
    if (cost < 0) cost = repaint_cost(looks.changed[i]);
    cost_above[i + 1] = cost_above[i] + cost;
  }
  if (cost_above[rows] == 0) return plan;
  std::array<int, rows> cost_blank{};  // of each row, to paint on a blank row
  cost_blank.fill(-1);                 // worked out when a candidate needs it
  auto blank_cost = [&](int r) {
    int& cost = cost_blank[static_cast<std::size_t>(r)];
    if (cost < 0) cost = repaint_cost(differing_cells(row_of(wanted, r), blank_row.data()));
    return cost;
  };

  // Find the shift and block of rows that saves the most cells. shift > 0: the content moved
  // up by shift rows (wanted row r is shadow row r + shift); shift < 0: it moved down.
  int best_gain = 0, best_top = 0, best_bottom = 0, best_shift = 0;
  for (int distance = 1; distance < rows; ++distance) {
    for (int shift : {distance, -distance}) {
      // Each block of rows that moved by shift, from the top.
      std::uint32_t blocks = moved[static_cast<std::size_t>(shift + rows - 1)];
      while (blocks != 0) {
        const int first = std::countr_zero(blocks);
        const int last = first + std::countr_one(blocks >> first) - 1;
        blocks &= ~std::uint32_t{0} << (last + 1);  // last + 1 <= rows < 32
        // The scroll region and the rows it leaves blank.
        const int top = shift > 0 ? first : first + shift;
        const int bottom = shift > 0 ? last + shift : last;
        const int blank_from = shift > 0 ? last + 1 : top;
        const int blank_to = shift > 0 ? bottom : first - 1;
        // The scroll itself: rendition, region, cursor, one or two bytes a row.
        const bool same_region = region_top_ == top + 1 && region_bottom_ == bottom + 1;
        int gain = cost_above[static_cast<std::size_t>(bottom + 1)] -
                   cost_above[static_cast<std::size_t>(top)] -
                   ((erase_style() == fill ? 0 : 10) + (same_region ? 0 : 7) + 6 + 2 * distance);
        // The rows left blank cost their glyphs again: worked out while the gain can still
        // beat the best.
        for (int row = blank_from; row <= blank_to && gain > best_gain; ++row) {
          gain -= blank_cost(row);
        }
        if (gain > best_gain) {
          best_gain = gain;
          best_top = top;
          best_bottom = bottom;
          best_shift = shift;
        }
      }
    }
  }
  if (best_shift == 0) return plan;
  plan.top = best_top;
  plan.bottom = best_bottom;
  plan.shift = best_shift;
  plan.cost_after = cost_above[rows] - best_gain;
  // After it, a row of the region shows the shadow's row it came from or a blank row: the
  // least it takes is that of the cells that then differ.
  for (int r = best_top; r <= best_bottom; ++r) {
    const int source = r + best_shift;
    const bool moved_in = source >= best_top && source <= best_bottom;
    if (moved_in && (moved[static_cast<std::size_t>(best_shift + rows - 1)] >> r & 1) != 0) {
      continue;  // shows what is wanted
    }
    const RowBits differ =
        differing_cells(row_of(wanted, r), moved_in ? row_of(shadow_, source) : blank_row.data());
    plan.least[static_cast<std::size_t>(r)] =
        least_to_paint(differ, looks.glyph_cells[static_cast<std::size_t>(r)]);
  }
  return plan;
}

void Presenter::scroll(const ScrollPlan& plan, std::string& out) {
  constexpr int columns = screen_columns;
  const std::uint16_t fill = capabilities_.columns == columns ? frame_fill_ : default_style_;
  const Shown blank{.glyph = ' ', .style = fill};
  const int best_top = plan.top, best_bottom = plan.bottom, best_shift = plan.shift;
  // The rows scrolled in are erased in the current rendition: one whose blanks most of the
  // picture's blanks are, when the terminal erases in colour, else the default.
  if (erase_style() != fill) set_style(fill, out);
  if (region_top_ != best_top + 1 || region_bottom_ != best_bottom + 1) {
    // Set once and kept while it stays the same; DECSTBM also homes the cursor.
    out += "\x1b[";
    if (best_top != 0 || best_bottom + 1 != capabilities_.rows) {
      append_number(out, best_top + 1);
      out += ';';
      append_number(out, best_bottom + 1);
    }
    out += 'r';
    region_top_ = best_top + 1;
    region_bottom_ = best_bottom + 1;
    cursor_row_ = 1;
    cursor_column_ = 1;
  }
  const int distance = std::abs(best_shift);
  if (best_shift > 0) {
    move_to(best_bottom + 1, 1, out);
    out.append(static_cast<std::size_t>(distance), '\n');
  } else {
    move_to(best_top + 1, 1, out);
    for (int i = 0; i < distance; ++i) out += "\x1bM";
  }

  auto shadow_row = [&](int row) {
    return shadow_.begin() + static_cast<std::ptrdiff_t>(row) * columns;
  };
  if (best_shift > 0) {
    for (int row = best_top; row + distance <= best_bottom; ++row) {
      std::copy(shadow_row(row + distance), shadow_row(row + distance) + columns, shadow_row(row));
    }
    for (int row = best_bottom - distance + 1; row <= best_bottom; ++row) {
      std::fill(shadow_row(row), shadow_row(row) + columns, blank);
    }
  } else {
    for (int row = best_bottom; row - distance >= best_top; --row) {
      std::copy(shadow_row(row - distance), shadow_row(row - distance) + columns, shadow_row(row));
    }
    for (int row = best_top; row < best_top + distance; ++row) {
      std::fill(shadow_row(row), shadow_row(row) + columns, blank);
    }
  }
}

// Erases the picture from row first_row down in the style most of its wanted blanks have, for
// painting the rest after it, when enough blanks change for that to possibly pay. Only on a
// terminal as wide as the picture, so nothing beside it is erased: ED 1 from the picture's
// last cell or ED 2 for all of it, ED 0 for its lower rows when the terminal has no more.
bool Presenter::fill_picture(const std::array<Shown, cells>& wanted, int first_row,
                             std::string& out) {
  if (capabilities_.columns != screen_columns) return false;
  if (first_row > 1 && capabilities_.rows != screen_rows) return false;
  const std::uint16_t fill = frame_fill_;
  const Shown blank{.glyph = ' ', .style = fill};
  const auto first = static_cast<std::size_t>((first_row - 1) * screen_columns);
  int changed_blanks = 0;
  for (std::size_t i = first; i < wanted.size() && changed_blanks < screen_columns; ++i) {
    if (wanted[i] == blank && !(shadow_[i] == blank)) ++changed_blanks;
  }
  if (changed_blanks < screen_columns) return false;
  if (erase_style() != fill) set_style(fill, out);
  if (first_row > 1) {
    move_to(first_row, 1, out);
    out += "\x1b[J";
  } else if (capabilities_.rows == screen_rows) {
    out += "\x1b[2J";
  } else {
    append_cup(out, screen_rows, screen_columns);
    out += "\x1b[1J";
    cursor_row_ = screen_rows;
    cursor_column_ = screen_columns;
  }
  std::fill(shadow_.begin() + static_cast<std::ptrdiff_t>(first), shadow_.end(), blank);
  return true;
}

// At a blank to paint, with the cursor on it and the rendition set: erases the run of blanks
// of its style from here with EL or ECH (neither moves the cursor) when that is cheaper than
// sending them. Gives the last column erased, 0 when nothing was.
int Presenter::erase_if_it_pays(const std::array<Shown, cells>& wanted, int row, int column,
                                RowBits changed, std::string& out) {
  const auto start = static_cast<std::size_t>((row - 1) * screen_columns);
  auto at = [&](int c) { return start + static_cast<std::size_t>(c - 1); };
  const Shown blank = wanted[at(column)];
  if (erase_style() != blank.style) return 0;
  // The run of such blanks from here.
  const int after_run = next_column(~cells_like(wanted.data() + start, blank), column);
  const int end = after_run != 0 && after_run <= screen_columns ? after_run - 1 : screen_columns;
  // Its last cell that needs painting, and the next cell of the row to paint after it.
  int last = std::max(column, last_column_of(changed & columns_between(column, end)));
  const int next = next_column(changed, last);
  auto digits = [](int n) { return n >= 10 ? 2 : 1; };
  const int count = last - column + 1;
  // EL erases to the terminal's edge: only where that is the picture's edge.
  const bool to_edge = end == screen_columns && capabilities_.columns == screen_columns;
  if (!to_edge && !capabilities_.erase_characters) return 0;
  int cost = to_edge ? 3 : 3 + digits(count);
  if (next != 0) cost += 3 + digits(next);  // the cursor stayed: a CHA to go on
  if (cost >= count) return 0;
  if (to_edge) {
    out += "\x1b[K";
    last = screen_columns;
  } else {
    out += "\x1b[";
    append_number(out, count);
    out += 'X';
  }
  std::fill(shadow_.begin() + static_cast<std::ptrdiff_t>(at(column)),
            shadow_.begin() + static_cast<std::ptrdiff_t>(at(last)) + 1, blank);
  return last;
}

// What painting a row depends on besides its cells: the pen, the character set, and where the
// cursor is: on the row (at which column), on the row above where CR LF reaches the row, or
// elsewhere (then only a CUP reaches it).
std::uint32_t Presenter::painting_state(int row) const {
  const int where = cursor_row_ == row ? 2 + cursor_column_
                    : cursor_row_ != 0 && cursor_row_ + 1 == row && cursor_row_ != region_bottom_
                        ? 1
                        : 0;
  return static_cast<std::uint32_t>(current_style_) | std::uint32_t{line_drawing_on_} << 16 |
         std::uint32_t{line_drawing_known_} << 17 | std::uint32_t{acs_enabled_} << 18 |
         static_cast<std::uint32_t>(where) << 19;
}

// Which shadow row a row is: the one it was before any way was tried (1), or one cell
// throughout (2 and the cell); 0 for any other.
std::uint64_t Presenter::shadow_row_kind(int row) const {
  const auto start = static_cast<std::ptrdiff_t>(row - 1) * screen_columns;
  const Shown* cells_of_row = shadow_.data() + start;
  if (std::memcmp(cells_of_row, before_.shadow.data() + start, sizeof(Shown) * screen_columns) ==
      0) {
    return 1;
  }
  if (cells_like(cells_of_row, cells_of_row[0]) == (RowBits{1} << screen_columns) - 1) {
    return std::uint64_t{2} << 32 | word_of(cells_of_row[0]);
  }
  return 0;
}

bool Presenter::paint_differences(const std::array<Shown, cells>& wanted,
                                  const ScreenBuffer& buffer,
                                  const std::array<int, screen_rows>& least_bytes,
                                  std::size_t give_up_at, std::string& out) {
  static const Glyph space{};
  auto glyph_of = [&](std::size_t index) -> const Glyph& {
    return wanted[index].glyph == ' ' ? space : glyphs_[buffer.bytes[index * 2]];
  };
  // True when the current rendition shows this cell as wanted.
  auto style_fits = [&](const Shown& cell) {
    if (current_style_ == cell.style) return true;
    return cell.glyph == ' ' && current_style_ != unknown_style &&
           blank_style(current_style_) == cell.style;
  };
  auto charset_fits = [&](const Glyph& glyph) {
    if (glyph.blank) return line_drawing_known_;
    return line_drawing_known_ && line_drawing_on_ == glyph.line_drawing;
  };

  // The least the rows from each on take: their own, and two for reaching each further row
  // with glyphs (CR LF or a CUP) once a row is painted.
  std::array<int, screen_rows + 1> rest_bytes{}, rest_rows{};
  for (int r = screen_rows - 1; r >= 0; --r) {
    const auto i = static_cast<std::size_t>(r);
    rest_bytes[i] = rest_bytes[i + 1] + least_bytes[i];
    rest_rows[i] = rest_rows[i + 1] + (least_bytes[i] > 0);
  }
  bool painted = false;
  for (int row = 1; row <= screen_rows; ++row) {
    // A row that shows what is wanted has nothing to paint (nothing here looks past its row).
    // Painting a cell changes only its own shadow, erasing only those up to where it goes on:
    // the cells after that still differ as found here (erase_if_it_pays relies on it too).
    const auto row_start = static_cast<std::size_t>((row - 1) * screen_columns);
    if (std::memcmp(wanted.data() + row_start, shadow_.data() + row_start,
                    sizeof(Shown) * screen_columns) == 0) {
      continue;
    }
    const auto r = static_cast<std::size_t>(row - 1);
    const int rows_to_reach = painted ? rest_rows[r] : std::max(rest_rows[r] - 1, 0);
    if (give_up_at != std::string::npos &&
        out.size() + static_cast<std::size_t>(rest_bytes[r] + 2 * rows_to_reach) >= give_up_at) {
      return false;
    }
    painted = true;
    // The row painted before from the same state on the same shadow row: its bytes again.
    const std::uint32_t state = painting_state(row);
    const std::uint64_t shadow_kind = shadow_row_kind(row);
    const int kept = painted_count_[r];
    bool repeated = false;
    for (int k = 0; k < kept && shadow_kind != 0 && !repeated; ++k) {
      const PaintedRow& before = painted_[r][static_cast<std::size_t>(k)];
      if (before.state != state || before.shadow != shadow_kind) continue;
      out.append(painted_bytes_, before.bytes_from, before.length);
      current_style_ = before.style;
      line_drawing_on_ = before.line_drawing_on;
      line_drawing_known_ = before.line_drawing_known;
      acs_enabled_ = before.acs_enabled;
      cursor_row_ = before.cursor_row;
      cursor_column_ = before.cursor_column;
      std::memcpy(shadow_.data() + row_start, wanted.data() + row_start,
                  sizeof(Shown) * screen_columns);
      repeated = true;
    }
    if (repeated) continue;
    const std::size_t row_bytes_from = out.size();
    const RowBits changed = differing_cells(wanted.data() + row_start, shadow_.data() + row_start);
    for (int column = next_column(changed, 0); column != 0; column = next_column(changed, column)) {
      const auto index = static_cast<std::size_t>((row - 1) * screen_columns + column - 1);

      // Reach the cell: a few unchanged narrow cells in the same rendition are cheaper to
      // send again than a cursor movement, on this row or after CR LF at the next one's start.
      auto resend_fits = [&](int from) {
        for (int c = from; c < column; ++c) {
          const auto gap = index - static_cast<std::size_t>(column - c);
          const Glyph& glyph = glyph_of(gap);
          if (!glyph.narrow || !style_fits(wanted[gap]) || !charset_fits(glyph)) return false;
        }
        return true;
      };
      auto resend = [&](int from) {
        for (int c = from; c < column; ++c) {
          const Glyph& glyph = glyph_of(index - static_cast<std::size_t>(column - c));
          append_glyph(glyph, out);
        }
        cursor_column_ = column;
      };
      if (cursor_row_ == row && cursor_column_ > 0 && cursor_column_ < column &&
          column - cursor_column_ <= 3 && resend_fits(cursor_column_)) {
        resend(cursor_column_);
      } else if (cursor_row_ != 0 && cursor_row_ + 1 == row && cursor_row_ != region_bottom_ &&
                 column > 1 && column <= 4 && resend_fits(1)) {
        out += "\r\n";
        cursor_row_ = row;
        resend(1);
      }
      if (cursor_row_ != row || cursor_column_ != column) move_to(row, column, out);

      const Shown& cell = wanted[index];
      const Glyph& glyph = glyph_of(index);
      // A blank is sent in its cell's own rendition, which its neighbours likely share.
      if (!style_fits(cell)) set_style(style_of_[buffer.bytes[index * 2 + 1]], out);
      if (glyph.blank) {
        const int erased_to = erase_if_it_pays(wanted, row, column, changed, out);
        if (erased_to != 0) {
          column = erased_to;
          continue;
        }
      }
      if (!charset_fits(glyph)) set_line_drawing(glyph.line_drawing, out);
      append_glyph(glyph, out);
      shadow_[index] = cell;

      const bool last_column = column >= capabilities_.columns;
      if (glyph.narrow) {
        // At the terminal's last column the cursor waits there to wrap: its column is not to
        // be trusted, its row is.
        cursor_column_ = last_column ? 0 : column + 1;
      } else {
        // The terminal may have drawn it two columns wide, even wrapped it at the edge.
        cursor_column_ = 0;
        if (column + 1 >= capabilities_.columns) cursor_row_ = 0;
      }
    }
    if (shadow_kind != 0 && kept < painted_kept) {
      painted_[r][static_cast<std::size_t>(kept)] =
          PaintedRow{.state = state,
                     .shadow = shadow_kind,
                     .bytes_from = static_cast<std::uint32_t>(painted_bytes_.size()),
                     .length = static_cast<std::uint32_t>(out.size() - row_bytes_from),
                     .style = current_style_,
                     .line_drawing_on = line_drawing_on_,
                     .line_drawing_known = line_drawing_known_,
                     .acs_enabled = acs_enabled_,
                     .cursor_row = cursor_row_,
                     .cursor_column = cursor_column_};
      painted_bytes_.append(out, row_bytes_from);
      painted_count_[r] = kept + 1;
    }
  }
  return true;
}

std::string Presenter::restore_sequence() const {
  std::string out = "\x1b[0m";
  if (!capabilities_.utf8) out += capabilities_.exit_acs;
  out += "\x1b[r\x1b[?25h";
  const int bottom = too_small() ? std::max(notice_lines_, 1) : screen_rows;
  if (bottom < capabilities_.rows) {
    append_cup(out, bottom + 1, 1);
  } else {
    append_cup(out, std::max(capabilities_.rows, 1), 1);
    out += "\r\n";
  }
  return out;
}

}  // namespace console
