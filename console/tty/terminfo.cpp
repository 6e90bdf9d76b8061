/*
 * Finds a terminal type's compiled terminfo entry on disk and turns it into flags, numbers and
 * strings looked up by index. load_terminfo checks the name, walks the directories in order of
 * precedence and hands each file it could read to parse_terminfo, going on to the next candidate
 * when one is unreadable or malformed. Parsing runs front to back through a Reader whose failure
 * sticks, so the sections must be read in file order. The string lookup relies on the offset
 * checks made during parsing.
 */
#include "console/tty/terminfo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace console {
namespace {

constexpr std::uint16_t legacy_magic = 0432;        // numbers of 16 bits
constexpr std::uint16_t wide_number_magic = 01036;  // numbers of 32 bits
constexpr std::size_t largest_entry = 1 << 16;      // far above any real entry (about 4 KB)

// Reads little-endian integers from the bytes, in order; any read past the end marks it bad.
class Reader {
 public:
  explicit Reader(std::string_view bytes) : bytes_(bytes) {}

  std::uint32_t unsigned_of(std::size_t width) {
    if (!take(width)) return 0;
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < width; ++i) {
      // take has already moved at_ past the value, so the index counts back from there. The lowest
      // byte comes first: 1A 01 gives 0x011A, which is octal 0432.
      value |= std::uint32_t{static_cast<unsigned char>(bytes_[at_ - width + i])} << (8 * i);
    }
    return value;
  }
  // A signed value of that width: -1 absent, -2 cancelled, other negatives invalid.
  std::int32_t signed_of(std::size_t width) {
    const std::uint32_t value = unsigned_of(width);
    // Narrowing to 16 bits first carries the sign over: FF FF is read as 65535 and becomes -1,
    // which the 32-bit cast alone would leave at 65535.
    if (width == 2) return static_cast<std::int16_t>(value);
    return static_cast<std::int32_t>(value);
  }
  std::string_view bytes_of(std::size_t n) {
    if (!take(n)) return {};
    return bytes_.substr(at_ - n, n);
  }
  void skip(std::size_t n) { take(n); }
  std::size_t position() const { return at_; }
  bool bad() const { return bad_; }

 private:
  // A failure leaves at_ in place and sets bad_ for good, so the parser can make several reads and
  // test once. at_ never exceeds the size, so the subtraction cannot wrap, while at_ + n could.
  bool take(std::size_t n) {
    if (bad_ || n > bytes_.size() - at_) {
      bad_ = true;
      return false;
    }
    at_ += n;
    return true;
  }
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool bad_ = false;
};

std::optional<std::string> read_file(const std::string& path) {
  // Not blocking: a FIFO put where an entry should be would otherwise wait for a writer.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info {};
  std::optional<std::string> content;
  // Tested on the open descriptor, so the answer is about the very file that is read, and before
  // the size is used to allocate.
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
      static_cast<std::size_t>(info.st_size) <= largest_entry) {
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
      if (got <= 0) break;
      filled += static_cast<std::size_t>(got);
    }
    // A read that ended early leaves filled short, and the file then counts as unreadable.
    if (filled == bytes.size()) content = std::move(bytes);
  }
  ::close(fd);
  return content;
}

// A name that is one plain file name: no way out of the directory it is looked up in.
bool safe_name(std::string_view term) {
  return !term.empty() && term.size() <= 255 && term.front() != '.' &&
         term.find('/') == std::string_view::npos && term.find('\0') == std::string_view::npos;
}

}  // namespace

bool TerminfoEntry::flag(int index) const {
  return index >= 0 && static_cast<std::size_t>(index) < flags_.size() &&
         flags_[static_cast<std::size_t>(index)];
}

int TerminfoEntry::number(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= numbers_.size()) return -1;
  return numbers_[static_cast<std::size_t>(index)];
}

std::optional<std::string> TerminfoEntry::string(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= offsets_.size()) return std::nullopt;
  const std::int32_t offset = offsets_[static_cast<std::size_t>(index)];
  // Absent and cancelled strings both give nothing; a string that is present but empty gives an
  // empty value.
  if (offset < 0) return std::nullopt;
  return std::string(table_.c_str() + offset);  // parse_terminfo checked the NUL
}

std::optional<TerminfoEntry> parse_terminfo(std::string_view bytes) {
  Reader reader(bytes);
  const std::uint32_t magic = reader.unsigned_of(2);
  if (magic != legacy_magic && magic != wide_number_magic) return std::nullopt;
  // The magic changes only the width of the numbers section; header fields and string offsets stay
  // at 2 bytes.
  const std::size_t number_width = magic == legacy_magic ? 2 : 4;
  const std::int32_t name_size = reader.signed_of(2);
  const std::int32_t flag_count = reader.signed_of(2);
  const std::int32_t number_count = reader.signed_of(2);
  const std::int32_t string_count = reader.signed_of(2);
  const std::int32_t table_size = reader.signed_of(2);
  // Negative counts must be refused before the casts to size_t below, which would make them huge.
  if (reader.bad() || name_size < 0 || flag_count < 0 || number_count < 0 || string_count < 0 ||
      table_size < 0) {
    return std::nullopt;
  }
  TerminfoEntry entry;
  reader.skip(static_cast<std::size_t>(name_size));
  const std::string_view flags = reader.bytes_of(static_cast<std::size_t>(flag_count));
  for (const char value : flags) entry.flags_.push_back(value == 1);
  // The header takes 12 bytes, so with 21 bytes of names and 38 flags the position is 71 and one
  // padding byte is skipped to reach 72.
  if (reader.position() % 2 != 0) reader.skip(1);  // numbers start on an even byte
  for (std::int32_t i = 0; i < number_count && !reader.bad(); ++i) {
    const std::int32_t value = reader.signed_of(number_width);
    entry.numbers_.push_back(value < 0 ? -1 : value);
  }
  for (std::int32_t i = 0; i < string_count && !reader.bad(); ++i) {
    entry.offsets_.push_back(reader.signed_of(2));
  }
  const std::string_view table = reader.bytes_of(static_cast<std::size_t>(table_size));
  if (reader.bad()) return std::nullopt;
  // Every string present must end inside the table; negative offsets are absent or cancelled.
  for (const std::int32_t offset : entry.offsets_) {
    // In a table holding "ab", a NUL and "cd", offset 0 passes, offset 3 fails because no NUL
    // follows, and offset 5 fails as past the end. One bad offset rejects the whole entry.
    if (offset >= 0 && (static_cast<std::size_t>(offset) >= table.size() ||
                        table.find('\0', static_cast<std::size_t>(offset)) == std::string::npos)) {
      return std::nullopt;
    }
  }
  // The entry keeps its own copy, since table only views the caller's bytes.
  entry.table_ = table;
  return entry;
}

std::vector<std::string> terminfo_directories(const Environment& environment) {
  static const char* const system_directories[] = {"/etc/terminfo", "/lib/terminfo",
                                                   "/usr/share/terminfo", "/usr/lib/terminfo"};
  std::vector<std::string> directories;
  auto add_system = [&] {
    for (const char* directory : system_directories) directories.emplace_back(directory);
  };
  if (!environment.terminfo.empty()) directories.push_back(environment.terminfo);
  if (!environment.home.empty()) directories.push_back(environment.home + "/.terminfo");
  bool system_added = false;
  // An empty TERMINFO_DIRS is one empty directory, the system's: the same as none.
  if (!environment.terminfo_dirs.empty()) {
    const std::string_view dirs = environment.terminfo_dirs;
    std::size_t start = 0;
    for (;;) {
      const std::size_t colon = dirs.find(':', start);
      const std::string_view one = dirs.substr(
          start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
      // An empty element stands for the system directories at that place in the order: "/a::/b"
      // gives /a, the four system ones, then /b. They are added once, however many elements are
      // empty, and go last when none is.
      if (one.empty()) {
        if (!system_added) add_system();
        system_added = true;
      } else {
        directories.emplace_back(one);
      }
      if (colon == std::string_view::npos) break;
      start = colon + 1;
    }
  }
  if (!system_added) add_system();
  return directories;
}

std::optional<TerminfoEntry> load_terminfo(std::string_view term, const Environment& environment) {
  if (!safe_name(term)) return std::nullopt;
  const std::string name(term);
  char hex[3];
  // Without the cast, a first byte from 0x80 up could be sign-extended where char is signed, and
  // the two digits kept would be "ff".
  std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(name[0]));
  for (const std::string& directory : terminfo_directories(environment)) {
    // Entries sit under their first character, or its two hex digits on some systems.
    for (const std::string& group : {std::string(1, name[0]), std::string(hex)}) {
      const std::optional<std::string> bytes = read_file(directory + "/" + group + "/" + name);
      if (!bytes) continue;
      if (std::optional<TerminfoEntry> entry = parse_terminfo(*bytes)) return entry;
    }
  }
  return std::nullopt;
}

}  // namespace console
