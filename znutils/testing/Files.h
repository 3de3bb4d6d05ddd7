#pragma once
// Whole files as bytes, and damaged copies of bytes: the helpers the
// damaged-file tests apply to fresh output, one fault each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZnTest {

/// The file's bytes; empty when it cannot be read.
std::vector<uint8_t> readFile(const std::string &path);
/// Creates or replaces the file; false when it cannot be written.
bool writeFile(const std::string &path, const std::vector<uint8_t> &bytes);

/// The first n bytes (all when there are fewer).
std::vector<uint8_t> truncated(std::vector<uint8_t> bytes, size_t n);
/// The bytes with the one at `at` XORed with mask.
std::vector<uint8_t> flipped(std::vector<uint8_t> bytes, size_t at, uint8_t mask = 0xFF);
/// The bytes with `value` written over the byte at `at`.
std::vector<uint8_t> patched(std::vector<uint8_t> bytes, size_t at, uint8_t value);
/// The file cut to its first n bytes, written to `out`; returns out.
std::string truncatedCopy(const std::string &path, size_t n, const std::string &out);

} // namespace ZnTest
