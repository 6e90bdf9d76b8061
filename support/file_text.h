// The whole of a file as bytes: what a program wrote, a /proc file, a committed picture.
#pragma once

#include <filesystem>
#include <string>

namespace support {

// The file's bytes as they are; empty when it cannot be read (or is empty).
std::string file_text(const std::filesystem::path& path);

}  // namespace support
