#include "tessaconv/InputKind.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "tessaconv/ReaderTable.h"
#include "znutils/core/PFileStream.h"
#include "znutils/core/platform/FileSystem.h"
#include "znutils/core/platform/System.h"

namespace {

/// True when the name ends in one of the '|'-separated extensions.
bool hasExtension(const char *name, size_t length, const char *extensions) {
  for (const char *p = extensions; *p;) {
    const char *bar = std::strchr(p, '|');
    const size_t n = bar ? static_cast<size_t>(bar - p) : std::strlen(p);
    if (length >= n && ZnUtils::Platform::compareNoCase(name + length - n, p, n) == 0)
      return true;
    p += n + (bar ? 1 : 0);
  }
  return false;
}

bool isBlank(uint8_t c) { return c == ' ' || (c >= 9 && c <= 13); }

/// The first kSniffBytes of the file; empty when it cannot be read. When
/// those are all blanks the file is read on to its first other byte, and
/// the head is one blank followed by the bytes from there: a sniff looks at
/// the first bytes or at the first byte past the blanks, and both read the
/// same from it as from the whole file.
std::vector<uint8_t> readHead(const char *fileName) {
  std::vector<uint8_t> head(kSniffBytes);
  ZnUtils::PFileStream file;
  int32_t got = 0;
  if (file.OpenFile(fileName, ZnUtils::PFileStream::kGenericRead, ZnUtils::PFileStream::kShareRead, 0) ||
      file.Read(head.data(), static_cast<int32_t>(head.size()), &got))
    got = 0;
  head.resize(static_cast<size_t>(got));
  if (head.size() == kSniffBytes && std::all_of(head.begin(), head.end(), isBlank)) {
    std::vector<uint8_t> chunk(kSniffBytes);
    for (;;) {
      int32_t n = 0;
      if (file.Read(chunk.data(), static_cast<int32_t>(chunk.size()), &n) || n <= 0)
        break; // blanks to the end
      const auto first = std::find_if_not(chunk.begin(), chunk.begin() + n, isBlank);
      if (first == chunk.begin() + n)
        continue;
      head.assign(1, ' ');
      head.insert(head.end(), first, chunk.begin() + n);
      if (head.size() >= kSniffBytes) {
        head.resize(kSniffBytes);
        break;
      }
      std::vector<uint8_t> rest(kSniffBytes - head.size());
      int32_t m = 0;
      if (!file.Read(rest.data(), static_cast<int32_t>(rest.size()), &m) && m > 0)
        head.insert(head.end(), rest.begin(), rest.begin() + m);
      break;
    }
  }
  (void)file.Close();
  return head;
}

} // namespace

int32_t getInputFileKind(const char *fileName) {
  if (!fileName)
    return kKindUnknown;
  const size_t length = std::strlen(fileName);
  size_t count = 0;
  const ReaderKindDesc *rows = readerKinds(&count);
  const ReaderKindDesc *fallback = nullptr;
  size_t matches = 0;
  for (size_t i = 0; i < count; ++i)
    if (hasExtension(fileName, length, rows[i].extensions)) {
      fallback = &rows[i];
      ++matches;
    }
  if (matches <= 1)
    return fallback ? fallback->kind : kKindUnknown;
  // Several kinds share the extension: the first bytes decide.
  const std::vector<uint8_t> head = readHead(fileName);
  for (size_t i = 0; i < count; ++i)
    if (hasExtension(fileName, length, rows[i].extensions) && (!rows[i].sniff || rows[i].sniff(head.data(), head.size())))
      return rows[i].kind;
  return fallback->kind;
}

ZnUtils::ErrorCode checkRegularInput(const char *fileName) {
  ZnUtils::Platform::FileStatus status;
  if (fileName && ZnUtils::Platform::statPath(fileName, &status) == 0 && !status.isRegular)
    return ZnUtils::ErrorCode(nullptr, -5, "Input \"%s\" is not a regular file", fileName);
  return {};
}
