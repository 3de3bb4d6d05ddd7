#include "znutils/readers/WholeFile.h"

#include <algorithm>
#include <new>
#include <vector>

#include "znutils/core/OutOfMemory.h"
#include "znutils/core/PFileStream.h"
#include "znutils/readers/ReaderWorkers.h"

namespace ZnUtils {

ErrorCode readWholeFile(PFileStream &file, const char *context, const char *name, ReaderWorkers &workers,
                        int64_t bytesPerRead, UninitializedVector<uint8_t> &bytes) {
  bytes.clear();
  if (!name)
    name = "";
  const int64_t size = file.getSize();
  if (size < 0)
    return ErrorCode(context, 1, "Cannot read file \"%s\"", name);
  bytesPerRead = std::clamp<int64_t>(bytesPerRead, 1, int64_t(1) << 30);
  const int64_t reads = (size + bytesPerRead - 1) / bytesPerRead;
  std::vector<ErrorCode> errors;
  std::vector<int64_t> got;
  try {
    bytes.resize(static_cast<size_t>(size));
    errors.resize(static_cast<size_t>(reads));
    got.resize(static_cast<size_t>(reads));
  } catch (const std::bad_alloc &) {
    bytes = {};
    return ErrorCode(context, kOutOfMemoryCode, "Out of memory for the %lld bytes of \"%s\"",
                     static_cast<long long>(size), name);
  }
  workers.forEachChunk(size, bytesPerRead, [&](int64_t begin, int64_t end, int64_t read) {
    int32_t n = 0;
    errors[size_t(read)] = file.ReadAt(begin, bytes.data() + begin, static_cast<int32_t>(end - begin), &n);
    got[size_t(read)] = n;
  });
  // In file order: the first failed read is the error, the first short one
  // the end of what the file holds.
  for (int64_t r = 0; r < reads; ++r) {
    if (errors[size_t(r)])
      return ErrorCode::chain(errors[size_t(r)], context, 1, "Cannot read file \"%s\"", name);
    const int64_t begin = r * bytesPerRead;
    if (begin + got[size_t(r)] < std::min(size, begin + bytesPerRead)) {
      bytes.resize(static_cast<size_t>(begin + got[size_t(r)]));
      break;
    }
  }
  return {};
}

} // namespace ZnUtils
