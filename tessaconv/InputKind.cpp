#include "tessaconv/InputKind.h"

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

/// The first kSniffBytes of the file; empty when it cannot be read.
std::vector<uint8_t> readHead(const char *fileName) {
  std::vector<uint8_t> head(kSniffBytes);
  ZnUtils::PFileStream file;
  int32_t got = 0;
  if (file.OpenFile(fileName, ZnUtils::PFileStream::kGenericRead, ZnUtils::PFileStream::kShareRead, 0) ||
      file.Read(head.data(), static_cast<int32_t>(head.size()), &got))
    got = 0;
  (void)file.Close();
  head.resize(static_cast<size_t>(got));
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
