// A directory of a test's own under the system's temporary directory ($TMPDIR, else /tmp),
// removed with everything in it when the test ends. Tests hold one, or fixtures derive from
// it, to write the files a program is to open.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace support {

class TempDirectory {
 public:
  // Makes <temporary directory>/<prefix>.XXXXXX, the prefix by default the running program's
  // name; throws std::runtime_error when it cannot.
  explicit TempDirectory(std::string_view prefix = {});
  // Removes it, also when a test has taken the permissions away from it or from what is in it.
  ~TempDirectory();
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& directory() const { return directory_; }
  // The path of name inside the directory, joined with a "/" as it is ("a/b", "A\\B" ...).
  std::string file(std::string_view name) const;

  // Writes content, bytes as they are, to the file of that name inside the directory and gives
  // its path; throws std::runtime_error when it cannot.
  std::string write_file(std::string_view name, std::string_view content) const;
  // Makes the directory of that name inside it and gives its path; throws when it cannot.
  std::string make_directory(std::string_view name) const;

 private:
  std::filesystem::path directory_;
};

}  // namespace support
