/*
 * Loads the rest of a stream into memory: it sizes the vector once, then fills it read by read.
 */
#include "znutils/core/StreamIO.h"
#include "znutils/core/OutOfMemory.h"

#include <algorithm>
#include <new>

namespace ZnUtils {

ErrorCode readRemaining(PStream &stream, const char *context, const char *name, std::vector<uint8_t> &bytes) {
  bytes.clear();
  if (!name)
    name = "";
  const int64_t size = streamBytesLeft(&stream);
  if (size < 0)
    return ErrorCode(context, 1, "Cannot read file \"%s\"", name);
  try {
    bytes.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc &) {
    return ErrorCode(context, kOutOfMemoryCode, "Out of memory for the %lld bytes of \"%s\"",
                     static_cast<long long>(size), name);
  }
  int64_t done = 0;
  while (done < size) {
    // The 1 GiB cap keeps the chunk within int32_t, however much is left.
    const int32_t chunk = static_cast<int32_t>(std::min<int64_t>(size - done, int64_t(1) << 30));
    int32_t got = 0;
    if (ErrorCode err = stream.Read(bytes.data() + done, chunk, &got))
      return ErrorCode::chain(err, context, 1, "Cannot read file \"%s\"", name);
    // A read that delivers nothing must end the loop, since done would no longer advance. The
    // resize below then drops the unfilled tail.
    if (got <= 0)
      break;
    done += got;
  }
  bytes.resize(static_cast<size_t>(done));
  return {};
}

} // namespace ZnUtils
