#pragma once
// Helpers of the asset tests: deterministic block contents, a receive of a
// whole file through writeBlock, and file queries.

#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "pellam_asset_file.h"

namespace PnTest {

/// size bytes whose values depend on the offset and the seed.
inline std::string patternBytes(size_t size, uint32_t seed = 1) {
  std::string s(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    s[i] = static_cast<char>(x >> 16);
  }
  return s;
}

/// The bytes of block i of data laid out in blocks of blockSize.
inline std::string blockOf(const std::string &data, uint32_t blockSize, uint32_t i) {
  return data.substr(static_cast<size_t>(i) * blockSize, blockSize);
}

inline bool exists(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

inline int modeOf(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
}

inline int64_t mtimeOf(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : -1;
}

/// Reads every block of an open file back into one string.
inline std::string readAllBlocks(Pellam::Networking::AssetFile &file) {
  std::string out;
  std::vector<char> block(file.getBlockSize());
  for (uint32_t i = 0; i < file.blockCount; ++i) {
    const int32_t n = file.readBlock(i, block.data());
    if (n <= 0) return out + "<read failed>";
    out.append(block.data(), static_cast<size_t>(n));
  }
  return out;
}

} // namespace PnTest
