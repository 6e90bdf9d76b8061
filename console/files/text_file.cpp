#include "console/files/text_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "console/runtime/ascii.h"
#include "console/runtime/runtime.h"

namespace console {
namespace {

constexpr std::int16_t file_count = 15;
constexpr std::size_t piece_size = 256;  // the most one system read asks for
constexpr char carriage_return = 13;
constexpr char line_feed = 10;
constexpr char end_of_data = 26;  // Ctrl-Z

struct FileEntry {
  int fd = -1;            // the open file's descriptor; -1 = the number is free
  bool seekable = false;  // regular files and block devices move back with lseek
  // A terminal's end of file is a Ctrl-D typed, after which a read waits for more: for a
  // character device the first read that gives no byte is the end, and it is not read again.
  bool device = false;
  bool ended = false;  // the device gave no byte
  // Bytes read ahead and not consumed, for files that cannot move back. Always a tail of one
  // piece, so a piece's size is enough.
  std::array<char, piece_size> pushed_back{};
  std::size_t pushed_back_count = 0;
};

struct TextFileState {
  std::array<FileEntry, file_count> files{};  // entry i holds file number i + 1
};
TextFileState state;

void reset_text_files() {
  for (FileEntry& entry : state.files) {
    if (entry.fd >= 0) ::close(entry.fd);  // only tests start over with files open
  }
  state = TextFileState{};
}
[[maybe_unused]] const bool registered = on_start_program(reset_text_files);

void raise_errno(int code) {
  raise_error(static_cast<std::int16_t>(code));
}

FileEntry* open_entry(std::int16_t number) {
  if (number < 1 || number > file_count) return nullptr;
  FileEntry& entry = state.files[static_cast<std::size_t>(number - 1)];
  return entry.fd >= 0 ? &entry : nullptr;
}

// Reads up to n bytes into destination: from the push-back while it holds any, else from the
// system. Gives the count, 0 at the physical end, or -1 with errno set.
ssize_t fetch(FileEntry& entry, char* destination, std::size_t n) {
  if (entry.pushed_back_count > 0) {
    const std::size_t taken = std::min(n, entry.pushed_back_count);
    std::memcpy(destination, entry.pushed_back.data(), taken);
    entry.pushed_back_count -= taken;
    std::memmove(entry.pushed_back.data(), entry.pushed_back.data() + taken,
                 entry.pushed_back_count);
    return static_cast<ssize_t>(taken);
  }
  if (entry.ended) return 0;
  ssize_t got;
  do {
    got = ::read(entry.fd, destination, n);
  } while (got < 0 && errno == EINTR);
  if (got == 0 && entry.device) entry.ended = true;
  return got;
}

// Returns the last n bytes fetched to the file, so the next fetch gives them again; raises the
// system's code when the position cannot be moved back.
void give_back(FileEntry& entry, const char* bytes, std::size_t n) {
  if (n == 0) return;
  if (entry.seekable) {
    if (::lseek(entry.fd, -static_cast<off_t>(n), SEEK_CUR) < 0) raise_errno(errno);
    return;
  }
  // The bytes are a tail of the last piece, which came whole from the front of the push-back
  // when it held any, so they fit again. Checked all the same rather than write past the end.
  if (entry.pushed_back_count + n > entry.pushed_back.size()) {
    raise_errno(EOVERFLOW);
    return;
  }
  std::memmove(entry.pushed_back.data() + n, entry.pushed_back.data(), entry.pushed_back_count);
  std::memcpy(entry.pushed_back.data(), bytes, n);
  entry.pushed_back_count += n;
}

// What the end test found: more data, the end (the physical end or a Ctrl-Z), or a failed read.
enum class EndTest { more, end, failed };

// Makes the end test on an open file: the end at the physical end and on a Ctrl-Z, which is
// consumed; a failed read raises its code. With more data the byte looked at goes back.
EndTest test_end(FileEntry& entry) {
  char c = 0;
  const ssize_t got = fetch(entry, &c, 1);
  if (got < 0) {
    raise_errno(errno);
    return EndTest::failed;
  }
  if (got == 0 || c == end_of_data) return EndTest::end;
  give_back(entry, &c, 1);
  return EndTest::more;
}

// --- reading lines ---

// The read buffer of a line: the free room of the string store from where the line's text
// goes. Lines read in one call share it: bytes read past one line are the start of the next.
// A Ctrl-Z ends the data, so only the bytes before the first one can belong to lines; it is
// looked for once in each piece read.
struct LineBuffer {
  FileEntry* entry = nullptr;  // the file read; nullptr when the number is not open
  char* bytes = nullptr;       // the buffer's start, in the store's free room
  std::size_t capacity = 0;    // the room for text from bytes on
  std::size_t filled = 0;      // bytes read and not yet consumed, from bytes on
  std::size_t data_end = 0;    // the index of the first Ctrl-Z read, or filled when none is
  std::int16_t failure = 0;    // the system's code of a read that failed; 0 while none has
};

// Reads the next piece of the file into the buffer at index at, where no Ctrl-Z has been read:
// at most a piece, and no more than the capacity leaves. Gives false, with nothing changed,
// when the data has ended (code 62) or the read failed (the system's code).
bool read_piece(LineBuffer& buffer, std::size_t at) {
  char* piece = buffer.bytes + at;
  const ssize_t got = fetch(*buffer.entry, piece, std::min(piece_size, buffer.capacity - at));
  if (got <= 0) {
    if (got < 0) {
      buffer.failure = static_cast<std::int16_t>(errno);
      raise_error(buffer.failure);
    } else {
      raise_error(error_input_past_end);
    }
    return false;
  }
  buffer.filled = at + static_cast<std::size_t>(got);
  const auto* mark =
      static_cast<const char*>(std::memchr(piece, end_of_data, static_cast<std::size_t>(got)));
  buffer.data_end = mark != nullptr ? static_cast<std::size_t>(mark - buffer.bytes) : buffer.filled;
  return true;
}

// Where the line that the buffer holds from index from on ends, as far as the bytes read tell:
// the index of its CR, else data_end (its Ctrl-Z, or the end of the bytes read).
std::size_t line_end(const LineBuffer& buffer, std::size_t from) {
  if (from == buffer.data_end) return from;
  const auto* cr = static_cast<const char*>(
      std::memchr(buffer.bytes + from, carriage_return, buffer.data_end - from));
  return cr != nullptr ? static_cast<std::size_t>(cr - buffer.bytes) : buffer.data_end;
}

// The bytes of the buffer a line consumes when it ends at index end, at a CR or a Ctrl-Z. A
// Ctrl-Z is left for the end test. A CR is consumed, and an LF right after it too; when the
// CR is the last byte read, the next piece is read first, from the CR's own place.
std::size_t past_line_end(LineBuffer& buffer, std::size_t end) {
  if (end == buffer.data_end) {
    raise_error(error_input_past_end);
    return end;
  }
  std::size_t next = end + 1;
  if (next == buffer.filled) {
    if (!read_piece(buffer, end)) return buffer.filled;
    next = end;
  }
  if (next == buffer.data_end) {
    raise_error(error_input_past_end);
    return next;
  }
  return buffer.bytes[next] == line_feed ? next + 1 : next;
}

// Drops the first n bytes of the buffer: they were consumed.
void consume(LineBuffer& buffer, std::size_t n) {
  buffer.bytes += n;
  buffer.filled -= n;
  buffer.data_end -= n;
}

// Gives the bytes read and not consumed back to the file.
void give_back(LineBuffer& buffer) {
  if (buffer.filled > 0) give_back(*buffer.entry, buffer.bytes, buffer.filled);
  buffer.filled = 0;
  buffer.data_end = 0;
}

// Moves the buffer to the store's free room as it is now. The bytes read ahead come along when
// they fit there: a line ended by CR LF leaves them in place, its two line-end bytes becoming
// the next block's header; after an empty line or a compaction they move down. Otherwise
// (after a lone CR they would have to move up) they go back to the file, to be read again.
void move_to(LineBuffer& buffer, const WritableRoom& room) {
  if (buffer.filled > 0 && (buffer.bytes < room.bytes || buffer.filled > room.capacity)) {
    give_back(buffer);
  } else if (buffer.filled > 0 && buffer.bytes != room.bytes) {
    std::memmove(room.bytes, buffer.bytes, buffer.filled);
  }
  buffer.bytes = room.bytes;
  buffer.capacity = room.capacity;
}

// Reads the next line of the buffer's file into target, as read_line does: straight into the
// free room of the store, and the line keeps its length + 2 bytes of it. The bytes read ahead
// with the line before are looked at first; the bytes read past this line stay in the buffer.
void read_line_into(LineBuffer& buffer, StringDescriptor& target) {
  clear_error();
  move_to(buffer, writable_room());
  if (buffer.capacity < 1) {
    raise_error(error_out_of_string_space);
    keep_written_text(target, 0);
    return;
  }
  if (buffer.entry == nullptr) {
    raise_error(error_bad_file_number);
    keep_written_text(target, 0);
    return;
  }

  std::size_t length = line_end(buffer, 0);  // bytes looked at, all of the line
  // Until a CR or a Ctrl-Z shows up, each pass reads a piece and looks through it.
  while (length == buffer.filled) {
    if (buffer.filled == buffer.capacity) {  // the line does not fit: give what does
      raise_error(error_out_of_string_space);
      break;
    }
    if (!read_piece(buffer, buffer.filled)) break;  // the data ended, or a read failed
    length = line_end(buffer, length);
  }
  const std::size_t consumed =
      length < buffer.filled ? past_line_end(buffer, length) : buffer.filled;
  keep_written_text(target, static_cast<std::uint16_t>(length));
  consume(buffer, consumed);
}

// The end test after a line, true where at_end_of_file would answer true: from the first byte
// read ahead when there is one (a Ctrl-Z is consumed), else by reading; a read that fails there
// is the buffer's failure.
bool ended_after_line(std::int16_t number, LineBuffer& buffer) {
  if (buffer.filled == 0) {
    if (buffer.entry == nullptr) return at_end_of_file(number) != 0;
    clear_error();
    const EndTest found = test_end(*buffer.entry);
    if (found == EndTest::failed) buffer.failure = last_error();
    return found != EndTest::more;
  }
  clear_error();
  if (buffer.data_end > 0) return false;
  consume(buffer, 1);
  return true;
}

// --- names ---

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

bool is_directory(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

std::string child_path(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// The entry of directory that component names: the component as written, else its ASCII
// upper-case spelling, else the first entry in byte order that matches it regardless of ASCII
// letter case; each only when it exists (and is a directory if one is wanted). Empty when
// there is none.
std::string find_component(const std::string& directory, std::string_view component,
                           bool want_directory) {
  const auto fits = [&](const std::string& path) {
    return want_directory ? is_directory(path) : exists(path);
  };
  std::string exact = child_path(directory, component);
  if (fits(exact)) return exact;
  std::string upper(component);
  for (char& c : upper) c = ascii_upper(c);
  std::string upper_path = child_path(directory, upper);
  if (fits(upper_path)) return upper_path;

  std::vector<std::string> matches;
  if (DIR* listing = ::opendir(directory.empty() ? "." : directory.c_str())) {
    while (const dirent* item = ::readdir(listing)) {
      if (same_ignoring_case(item->d_name, component)) matches.emplace_back(item->d_name);
    }
    ::closedir(listing);
  }
  std::sort(matches.begin(), matches.end());  // char_traits<char> orders bytes as unsigned
  for (const std::string& match : matches) {
    std::string path = child_path(directory, match);
    if (fits(path)) return path;
  }
  return {};
}

// Finds the file that name stands for when it does not exist as written: each component is
// matched as find_component does, "\" separates components as "/" does. Gives the path found,
// or the code to raise: 3 when a directory on the way is missing, 2 when the file is.
struct Lookup {
  std::string path;
  std::int16_t error = 0;
};
Lookup look_up(std::string_view name) {
  Lookup result;
  std::string directory = (!name.empty() && is_separator(name.front())) ? "/" : "";
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= name.size(); ++i) {
    if (i == name.size() || is_separator(name[i])) {
      if (i > start) components.push_back(name.substr(start, i - start));
      start = i + 1;
    }
  }
  // A name ending in a separator names a directory: every component must be one.
  const bool names_directory = !name.empty() && is_separator(name.back());
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    std::string found = find_component(directory, components[i], !last || names_directory);
    if (found.empty()) {
      result.error = (last && !names_directory) ? error_file_not_found : error_path_not_found;
      return result;
    }
    directory = std::move(found);
  }
  if (components.empty() && directory.empty()) {
    result.error = error_file_not_found;
    return result;
  }
  result.path = directory.empty() ? "." : directory;
  return result;
}

// True for the errno of a name that does not exist: a missing file or directory on the way.
bool is_missing(int code) {
  return code == ENOENT || code == ENOTDIR;
}

// The code for a failed open of path with errno code: a missing file whose directory exists
// is 2, a missing directory on the way is 3.
std::int16_t open_failure_code(const std::string& path, int code) {
  switch (code) {
    case ENOENT: {
      const std::size_t slash = path.find_last_of('/');
      if (slash == std::string::npos) return error_file_not_found;
      const std::string parent = slash == 0 ? "/" : path.substr(0, slash);
      return is_directory(parent) ? error_file_not_found : error_path_not_found;
    }
    case ENOTDIR:
      return error_path_not_found;
    case EMFILE:
    case ENFILE:
      return error_too_many_open_files;
    case EACCES:
    case EPERM:
      return error_access_denied;
    default:
      return static_cast<std::int16_t>(code);
  }
}

// Opens path read-only; gives the descriptor, or -1 with errno set. A directory is refused
// with EISDIR. type is the file's type (S_IFMT bits of its mode).
int open_read_only(const std::string& path, mode_t& type) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat info;
  int code = 0;
  if (::fstat(fd, &info) != 0)
    code = errno;
  else if (S_ISDIR(info.st_mode))
    code = EISDIR;
  if (code != 0) {
    ::close(fd);
    errno = code;
    return -1;
  }
  type = info.st_mode & S_IFMT;
  return fd;
}

}  // namespace

std::int16_t next_free_file_number() {
  for (std::int16_t number = 1; number <= file_count; ++number) {
    if (state.files[static_cast<std::size_t>(number - 1)].fd < 0) return number;
  }
  return -1;
}

void open_for_input(Operand name, std::int16_t number) {
  clear_error();
  std::string wanted(name.text());
  name.done();
  if (number < 1 || number > file_count) {
    raise_error(error_bad_file_number);
    return;
  }
  FileEntry& entry = state.files[static_cast<std::size_t>(number - 1)];
  if (entry.fd >= 0) {
    raise_error(error_file_already_open);
    return;
  }
  // The system ends a name at a zero byte; a name holding one names no file rather than the
  // file its first part names.
  if (wanted.find('\0') != std::string::npos) {
    raise_error(error_file_not_found);
    return;
  }

  // The name as written; a name that does not exist so is tried without the blanks at its
  // end, then looked up.
  std::string path = wanted;
  mode_t type = 0;
  int fd = open_read_only(path, type);
  const std::size_t kept = wanted.find_last_not_of(' ') + 1;  // npos + 1 == 0: all blanks
  if (fd < 0 && is_missing(errno) && kept < wanted.size()) {
    wanted.erase(kept);
    path = wanted;
    fd = open_read_only(path, type);
  }
  if (fd < 0 && is_missing(errno)) {
    Lookup found = look_up(wanted);
    if (found.error != 0) {
      raise_error(found.error);
      return;
    }
    path = std::move(found.path);
    fd = open_read_only(path, type);
  }
  if (fd < 0) {
    raise_error(open_failure_code(path, errno));
    return;
  }
  entry = FileEntry{};
  entry.fd = fd;
  entry.seekable = S_ISREG(type) || S_ISBLK(type);
  entry.device = S_ISCHR(type);
}

StringDescriptor& read_line(std::int16_t number) {
  StringDescriptor& line = new_temporary(0);
  LineBuffer buffer{open_entry(number)};
  read_line_into(buffer, line);
  give_back(buffer);
  return line;
}

LinesRead read_lines(std::int16_t number, std::span<StringDescriptor> lines,
                     std::uint32_t keep_free) {
  LinesRead result;
  LineBuffer buffer{open_entry(number)};
  for (StringDescriptor& target : lines) {
    read_line_into(buffer, target);
    ++result.count;
    result.ended = buffer.failure != 0 || ended_after_line(number, buffer);
    if (result.ended || store_figures().free < keep_free) break;
  }
  give_back(buffer);
  result.failure = buffer.failure;
  return result;
}

std::int16_t at_end_of_file(std::int16_t number) {
  clear_error();
  FileEntry* entry = open_entry(number);
  if (entry == nullptr) {
    raise_error(error_bad_file_number);
    return -1;
  }
  return test_end(*entry) == EndTest::more ? 0 : -1;
}

std::int64_t file_position(std::int16_t number) {
  const FileEntry* entry = open_entry(number);
  if (entry == nullptr || !entry->seekable) return -1;
  return static_cast<std::int64_t>(::lseek(entry->fd, 0, SEEK_CUR));
}

}  // namespace console
