/*
 * Turns each group of four characters into three bytes through a lookup table, and computes
 * encoded sizes. The letters and digits sit in one table built on first use; a decode copies it
 * and adds its own two extra characters. In-place decoding works because the output never
 * overtakes the input.
 */
#include "znutils/core/Base64.h"

#include <mutex>

namespace ZnUtils {

namespace {

// Fixed part of the decoding table; the entries for 62 and 63 are chosen
// per call.
struct DecodeTable {
  unsigned char value[256] = {};
  DecodeTable() {
    for (int i = 0; i < 26; ++i) {
      value['A' + i] = static_cast<unsigned char>(i);
      value['a' + i] = static_cast<unsigned char>(26 + i);
    }
    for (int i = 0; i < 10; ++i)
      value['0' + i] = static_cast<unsigned char>(52 + i);
  }
};

const DecodeTable &baseTable() {
  static const DecodeTable table;
  return table;
}

} // namespace

int base64DecodeCore(const char *input, int64_t length, unsigned char *output, int64_t outputCapacity,
                     char char62, char char63, char padding) {
  // The capacity must cover the full groups, with no discount for padding: "QQ==" needs 3 bytes
  // although its result is 1.
  if (!input || !output || length < 0 || length % 4 != 0 || outputCapacity < length / 4 * 3)
    return -1;
  if (length / 4 * 3 > INT32_MAX)
    return -1;
  // A local copy of the table keeps concurrent decodes with different
  // alphabets apart.
  unsigned char table[256];
  const DecodeTable &base = baseTable();
  for (int i = 0; i < 256; ++i)
    table[i] = base.value[i];
  table[static_cast<unsigned char>(char62)] = 62;
  table[static_cast<unsigned char>(char63)] = 63;
  const unsigned char *in = reinterpret_cast<const unsigned char *>(input);
  // Counted before decoding, since an in-place decode overwrites the end of a short input: "QQ=="
  // loses its first "=" to the third output byte.
  int64_t padCount = 0;
  for (int64_t i = length - 1; i >= 0 && input[i] == padding; --i)
    ++padCount;
  unsigned char *out = output;
  for (int64_t i = 0; i < length; i += 4) {
    const unsigned c0 = table[in[i]], c1 = table[in[i + 1]], c2 = table[in[i + 2]], c3 = table[in[i + 3]];
    // Each group's input is read before its output is written.
    const unsigned char b0 = static_cast<unsigned char>((c0 << 2) | (c1 >> 4));
    const unsigned char b1 = static_cast<unsigned char>((c1 << 4) | (c2 >> 2));
    const unsigned char b2 = static_cast<unsigned char>((c2 << 6) | c3);
    *out++ = b0;
    *out++ = b1;
    *out++ = b2;
  }
  // Padding is counted without a limit, so "====" gives 3 - 4 = -1, which becomes 0.
  const int64_t result = length / 4 * 3 - padCount;
  return static_cast<int>(result < 0 ? 0 : result);
}

int base64DecodeInPlace(char *buffer, int64_t length) {
  return base64DecodeCore(buffer, length, reinterpret_cast<unsigned char *>(buffer), length, '+', '/', '=');
}

int64_t base64EncodedSize(int64_t n) { return n <= 0 ? 0 : 4 * ((n + 2) / 3); }

} // namespace ZnUtils
