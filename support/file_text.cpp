/*
 * Copies the stream buffer to its end without asking the size first.
 */
#include "support/file_text.h"

#include <fstream>

namespace support {

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace support
