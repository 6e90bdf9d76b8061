// A directory of a test's own under /tmp, removed with everything in it when the test ends.
// Test fixtures derive from it to write the files a program is to open.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace e2e {

class TempDirectory {
 public:
  // Makes /tmp/<prefix>.XXXXXX; throws std::runtime_error when it cannot.
  explicit TempDirectory(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + ".XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make " + pattern);
    directory_ = pattern;
  }
  // Removes it, also when a test has taken the permissions away from it or from its files.
  ~TempDirectory() {
    std::error_code ignored;
    std::filesystem::permissions(directory_, std::filesystem::perms::all, ignored);
    std::filesystem::remove_all(directory_, ignored);
  }
  TempDirectory(const TempDirectory&) = delete;
  TempDirectory& operator=(const TempDirectory&) = delete;

  const std::filesystem::path& directory() const { return directory_; }

  // Writes content, bytes as they are, to the file of that name inside the directory.
  void write_file(const std::filesystem::path& name, const std::string& content) const {
    std::ofstream(directory_ / name, std::ios::binary) << content;
  }

 private:
  std::filesystem::path directory_;
};

}  // namespace e2e
