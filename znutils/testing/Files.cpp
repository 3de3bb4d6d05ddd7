/*
 * Reads and writes whole files and makes damaged copies of byte arrays. The damaging functions
 * take their bytes by value, so the caller's array stays intact for the next fault.
 */
#include "znutils/testing/Files.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace ZnTest {

std::vector<uint8_t> readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t n) {
  if (bytes.size() > n)
    bytes.resize(n);
  return bytes;
}

std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t at, uint8_t mask) {
  // at() throws std::out_of_range for a position past the end. The default mask inverts every bit:
  // 0x0F becomes 0xF0.
  bytes.at(at) ^= mask;
  return bytes;
}

std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint8_t value) {
  bytes.at(at) = value;
  return bytes;
}

std::string truncatedCopy(const std::string &path, size_t n, const std::string &out) {
  // Reading ends before writing starts, so both paths may be the same.
  writeFile(out, truncated(readFile(path), n));
  return out;
}

} // namespace ZnTest
