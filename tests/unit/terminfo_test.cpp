// The terminal database reader, checked capability for capability against the system's own
// terminfo library on every entry this machine has, and on crafted and broken entries.
#include "console/tty/terminfo.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_directory.h"

// The system library, declared here rather than through <term.h>, whose macros (columns,
// lines, ...) would clash with ordinary names.
struct term;
extern "C" {
int setupterm(const char* name, int fd, int* errret);
void use_env(bool use);
int tigetflag(const char* name);
int tigetnum(const char* name);
char* tigetstr(const char* name);
term* set_curterm(term* terminal);
int del_curterm(term* terminal);
extern const char* const boolnames[];
extern const char* const numnames[];
extern const char* const strnames[];
}

namespace {

using console::TerminfoEntry;

// Sets or unsets an environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (old_) {
      ::setenv(name_, old_->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The names of every entry in the system's directories.
std::set<std::string> installed_names() {
  std::set<std::string> names;
  for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    std::error_code error;
    for (const auto& group : std::filesystem::directory_iterator(directory, error)) {
      if (!group.is_directory()) continue;
      for (const auto& file : std::filesystem::directory_iterator(group.path(), error)) {
        if (file.is_regular_file()) names.insert(file.path().filename().string());
      }
    }
  }
  return names;
}

std::size_t count_of(const char* const* names) {
  std::size_t n = 0;
  while (names[n] != nullptr) ++n;
  return n;
}

TEST(terminfo, capability_indexes_name_the_capabilities_used) {
  EXPECT_STREQ(boolnames[console::terminfo::generic_type], "gn");
  EXPECT_STREQ(boolnames[console::terminfo::hard_copy], "hc");
  EXPECT_STREQ(boolnames[console::terminfo::back_color_erase], "bce");
  EXPECT_STREQ(numnames[console::terminfo::max_colors], "colors");
  EXPECT_STREQ(strnames[console::terminfo::column_address], "hpa");
  EXPECT_STREQ(strnames[console::terminfo::enter_alt_charset_mode], "smacs");
  EXPECT_STREQ(strnames[console::terminfo::erase_chars], "ech");
  EXPECT_STREQ(strnames[console::terminfo::exit_alt_charset_mode], "rmacs");
  EXPECT_STREQ(strnames[console::terminfo::acs_chars], "acsc");
  EXPECT_STREQ(strnames[console::terminfo::ena_acs], "enacs");
}

// Every standard boolean, number and string of every installed entry reads as the system
// library reads it.
TEST(terminfo, every_installed_entry_reads_as_the_system_library_reads_it) {
  // The system's directories only, for the reader (an environment naming none of the user's)
  // and for the system library, which reads the process's environment itself.
  const console::Environment system_only{};
  const ScopedEnv no_own("TERMINFO", nullptr);
  const ScopedEnv no_dirs("TERMINFO_DIRS", nullptr);
  const ScopedEnv no_home("HOME", "/nonexistent");
  const std::set<std::string> names = installed_names();
  ASSERT_GE(names.size(), 10u) << "the system's terminal database is not installed";
  for (const char* name : {"xterm-256color", "screen", "vt100", "linux", "tmux-256color"}) {
    EXPECT_TRUE(names.contains(name)) << name;
  }
  use_env(false);  // the entry's own columns and lines, not the window's or the environment's
  const std::size_t flags = count_of(boolnames), numbers = count_of(numnames),
                    strings = count_of(strnames);
  for (const std::string& name : names) {
    SCOPED_TRACE(name);
    int error = 0;
    const int set_up = setupterm(name.c_str(), STDOUT_FILENO, &error);
    // What the library read, also for an entry it refused: none of it is needed after this.
    struct Done {
      ~Done() { del_curterm(set_curterm(nullptr)); }
    } const done;
    if (set_up != 0) {
      // The library refuses printing terminals (error 1) and generic types (error 0) though
      // their entries are whole; the terminal layer takes both as unknown.
      const std::optional<TerminfoEntry> refused = console::load_terminfo(name, system_only);
      if (error == 1) {
        ASSERT_TRUE(refused.has_value());
        EXPECT_TRUE(refused->flag(console::terminfo::hard_copy));
      } else if (refused.has_value()) {
        EXPECT_EQ(error, 0);
        EXPECT_TRUE(refused->flag(console::terminfo::generic_type));
      }
      continue;
    }
    const std::optional<TerminfoEntry> entry = console::load_terminfo(name, system_only);
    ASSERT_TRUE(entry.has_value());
    for (std::size_t i = 0; i < flags; ++i) {
      EXPECT_EQ(entry->flag(static_cast<int>(i)), tigetflag(boolnames[i]) > 0) << boolnames[i];
    }
    for (std::size_t i = 0; i < numbers; ++i) {
      const int theirs = tigetnum(numnames[i]);
      EXPECT_EQ(entry->number(static_cast<int>(i)), theirs < 0 ? -1 : theirs) << numnames[i];
    }
    for (std::size_t i = 0; i < strings; ++i) {
      const char* theirs = tigetstr(strnames[i]);
      const std::optional<std::string> ours = entry->string(static_cast<int>(i));
      if (theirs == nullptr || theirs == reinterpret_cast<char*>(-1)) {
        EXPECT_FALSE(ours.has_value()) << strnames[i];
      } else {
        EXPECT_EQ(ours.value_or("(absent)"), theirs) << strnames[i];
      }
    }
  }
}

// A compiled entry: the header, names, flags, numbers (2 or 4 bytes), string offsets, table.
struct Compiled {
  bool wide_numbers = false;
  std::string names = "test|a test terminal";
  std::vector<char> flags;
  std::vector<std::int32_t> numbers;
  std::vector<std::int16_t> offsets;
  std::string table;

  std::string bytes() const {
    std::string out;
    auto put = [&](std::uint32_t value, int width) {
      for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
    };
    put(wide_numbers ? 01036 : 0432, 2);
    put(static_cast<std::uint32_t>(names.size() + 1), 2);
    put(static_cast<std::uint32_t>(flags.size()), 2);
    put(static_cast<std::uint32_t>(numbers.size()), 2);
    put(static_cast<std::uint32_t>(offsets.size()), 2);
    put(static_cast<std::uint32_t>(table.size()), 2);
    out += names;
    out += '\0';
    for (const char flag : flags) out += flag;
    if (out.size() % 2 != 0) out += '\0';
    for (const std::int32_t n : numbers) put(static_cast<std::uint32_t>(n), wide_numbers ? 4 : 2);
    for (const std::int16_t o : offsets) put(static_cast<std::uint16_t>(o), 2);
    out += table;
    return out;
  }
};

Compiled sample(bool wide) {
  Compiled entry;
  entry.wide_numbers = wide;
  entry.flags = {1, 0};                                // 12 + 21 + 2 bytes: a pad byte follows
  entry.numbers = {80, -1, -2, wide ? 70000 : 30000};  // absent, cancelled
  entry.offsets = {0, -1, -2, 6};                      // absent, cancelled
  entry.table = std::string("\x1b[%dG\0\x1b[K\0", 10);
  return entry;
}

TEST(terminfo, both_number_formats_with_absent_and_cancelled_capabilities) {
  for (const bool wide : {false, true}) {
    SCOPED_TRACE(wide ? "32-bit numbers" : "16-bit numbers");
    const std::optional<TerminfoEntry> entry = console::parse_terminfo(sample(wide).bytes());
    ASSERT_TRUE(entry.has_value());
    EXPECT_TRUE(entry->flag(0));
    EXPECT_FALSE(entry->flag(1));
    EXPECT_FALSE(entry->flag(2));  // beyond the entry's flags
    EXPECT_EQ(entry->number(0), 80);
    EXPECT_EQ(entry->number(1), -1);
    EXPECT_EQ(entry->number(2), -1);
    EXPECT_EQ(entry->number(3), wide ? 70000 : 30000);
    EXPECT_EQ(entry->number(4), -1);
    EXPECT_EQ(entry->string(0), std::optional<std::string>("\x1b[%dG"));
    EXPECT_FALSE(entry->string(1).has_value());
    EXPECT_FALSE(entry->string(2).has_value());
    EXPECT_EQ(entry->string(3), std::optional<std::string>("\x1b[K"));
    EXPECT_FALSE(entry->string(400).has_value());
    EXPECT_FALSE(entry->string(-1).has_value());
  }
}

TEST(terminfo, broken_entries_are_refused) {
  const std::string whole = sample(false).bytes();
  Compiled past_table = sample(false);
  past_table.offsets[0] = 200;
  Compiled unterminated = sample(false);
  unterminated.table = "\x1b[K";  // offset 6 and no NUL
  Compiled negative_count = sample(false);
  std::string negative = negative_count.bytes();
  negative[4] = '\xff';  // flag count -1
  negative[5] = '\xff';
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"nothing", ""},
      {"a text file", "xterm|some terminal,\n\tcolors#8,\n"},
      {"a header cut short", whole.substr(0, 7)},
      {"the table cut short", whole.substr(0, whole.size() - 1)},
      {"an offset past the table", past_table.bytes()},
      {"a string without its end", unterminated.bytes()},
      {"a negative count", negative},
  };
  for (const auto& row : cases) {
    EXPECT_FALSE(console::parse_terminfo(row.bytes).has_value()) << row.what;
  }
  // Every cut of a valid entry is refused, never read past.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    EXPECT_FALSE(console::parse_terminfo(whole.substr(0, n)).has_value()) << n << " bytes";
  }
}

class TerminfoDirectories : public testing::Test, protected support::TempDirectory {
 protected:
  // Writes an entry whose first number (cols) is marker, at folder/group/name.
  void write_entry(const std::string& folder, const std::string& group, const std::string& name,
                   int marker) {
    Compiled entry = sample(false);
    entry.numbers[0] = marker;
    std::filesystem::create_directories(directory() / folder / group);
    std::ofstream(directory() / folder / group / name, std::ios::binary) << entry.bytes();
  }
};

TEST_F(TerminfoDirectories, entries_are_found_in_the_documented_order) {
  write_entry("own", "m", "mine", 1);
  write_entry("home/.terminfo", "m", "mine", 2);
  write_entry("listed", "m", "mine", 3);
  write_entry("home/.terminfo", "h", "homely", 4);
  write_entry("listed", "6c", "listed-hex", 5);  // a group named by the first byte in hex
  console::Environment environment{.terminfo = file("own"),
                                   .home = file("home"),
                                   .terminfo_dirs = file("listed") + "::" + file("none")};
  ASSERT_TRUE(console::load_terminfo("mine", environment).has_value());
  EXPECT_EQ(console::load_terminfo("mine", environment)->number(0), 1);
  environment.terminfo.clear();
  EXPECT_EQ(console::load_terminfo("mine", environment)->number(0), 2);
  EXPECT_EQ(console::load_terminfo("homely", environment)->number(0), 4);
  ASSERT_TRUE(console::load_terminfo("listed-hex", environment).has_value());
  EXPECT_EQ(console::load_terminfo("listed-hex", environment)->number(0), 5);
  // The empty member of TERMINFO_DIRS stands for the system's directories.
  EXPECT_TRUE(console::load_terminfo("vt100", environment).has_value());
  EXPECT_FALSE(console::load_terminfo("no-such-terminal", environment).has_value());
}

// Only a regular file of a sensible size is read as an entry: a FIFO there must not keep the
// program waiting for a writer, nor a directory or an endless device be read.
TEST_F(TerminfoDirectories, only_regular_files_are_read) {
  std::filesystem::create_directories(directory() / "own" / "f");
  ASSERT_EQ(::mkfifo((directory() / "own" / "f" / "fifo").c_str(), 0644), 0);
  std::filesystem::create_directories(directory() / "own" / "d" / "directory");
  std::filesystem::create_directories(directory() / "own" / "z");
  std::filesystem::create_symlink("/dev/zero", directory() / "own" / "z" / "zeros");
  const console::Environment environment{
      .terminfo = file("own"), .home = file("none"), .terminfo_dirs = file("none")};
  for (const char* name : {"fifo", "directory", "zeros"}) {
    EXPECT_FALSE(console::load_terminfo(name, environment).has_value()) << name;
  }
}

// The terminal type comes from the environment: it names a file in a directory, never a path.
TEST_F(TerminfoDirectories, names_that_would_leave_the_directory_are_refused) {
  write_entry("own", "m", "mine", 1);
  write_entry("", "own", "escape", 6);  // reachable as own/../own/escape from "own"
  const console::Environment environment{.terminfo = file("own")};
  ASSERT_TRUE(console::load_terminfo("mine", environment).has_value());
  const std::vector<std::string> names = {
      "",   "m/../m/mine", "../own/escape",          ".",
      "..", ".hidden",     std::string("mi\0ne", 5), std::string(300, 'm')};
  for (const std::string& name : names) {
    EXPECT_FALSE(console::load_terminfo(name, environment).has_value()) << name;
  }
}

}  // namespace
