/*
 * Makes a uniquely named directory and hands out paths below it; the destructor first gives the
 * owner's permissions back through the whole tree and then deletes it, ignoring errors.
 */
#include "support/temp_directory.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <stdexcept>
#include <system_error>

namespace support {
namespace {

namespace fs = std::filesystem;

// Gives the owner every permission on the directory and on each directory below it, so that
// all of it can be removed.
void make_removable(const fs::path& directory) {
  std::error_code ignored;
  // This comes first, since a directory without read and search permission could not be listed
  // below.
  fs::permissions(directory, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::directory_iterator entry(directory, ignored);
  for (const fs::directory_iterator end; !ignored && entry != end; entry.increment(ignored)) {
    // Links are not followed, so permissions outside the tree stay as they are.
    if (entry->is_directory(ignored) && !entry->is_symlink(ignored)) make_removable(*entry);
  }
}

}  // namespace

TempDirectory::TempDirectory(std::string_view prefix) {
  std::error_code no_temporary;
  fs::path base = fs::temp_directory_path(no_temporary);
  if (no_temporary) base = "/tmp";
  std::string pattern =
      (base / std::string(prefix.empty() ? program_invocation_short_name : prefix)).string() +
      ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + pattern);
  }
  // mkdtemp has replaced the X characters in pattern by now, so only here does it hold the real
  // path.
  directory_ = pattern;
}

TempDirectory::~TempDirectory() {
  make_removable(directory_);
  std::error_code ignored;
  fs::remove_all(directory_, ignored);
}

std::string TempDirectory::file(std::string_view name) const {
  return directory_.string() + "/" + std::string(name);
}

std::string TempDirectory::write_file(std::string_view name, std::string_view content) const {
  std::string path = file(name);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // Closing writes out what is still buffered, so a full disk shows in the check that follows.
  out.close();
  if (!out) throw std::runtime_error("cannot write " + path);
  return path;
}

std::string TempDirectory::make_directory(std::string_view name) const {
  std::string path = file(name);
  if (::mkdir(path.c_str(), 0755) != 0) {
    throw std::system_error(errno, std::generic_category(), "cannot make " + path);
  }
  return path;
}

}  // namespace support
