/*
 * Loads a file into one buffer in two stages, so a caller can look at the start before paying for
 * the rest. readHead must come first: it sizes the buffer for the whole file and reads the head on
 * the calling thread. readFrom then fills the remainder through the workers. readFrom_ marks where
 * the already loaded tail begins, and size_ shrinks when the file turns out shorter than reported.
 */
#include "znutils/readers/WholeFile.h"

#include <algorithm>
#include <new>
#include <vector>

#include "znutils/core/OutOfMemory.h"
#include "znutils/core/PFileStream.h"
#include "znutils/readers/ReaderWorkers.h"

namespace ZnUtils {

namespace {
// ReadAt takes a 32-bit signed count, and 2^30 stays within it.
constexpr int64_t kLargestRead = int64_t(1) << 30;
} // namespace

PartlyReadFile::PartlyReadFile(PFileStream &file, const char *context, const char *name, int64_t bytesPerRead)
    : file_(file), context_(context), name_(name ? name : ""),
      bytesPerRead_(std::clamp<int64_t>(bytesPerRead, 1, kLargestRead)) {}

ErrorCode PartlyReadFile::readError(ErrorCode cause) const {
  if (cause)
    return ErrorCode::chain(cause, context_, 1, "Cannot read file \"%s\"", name_);
  return ErrorCode(context_, 1, "Cannot read file \"%s\"", name_);
}

ErrorCode PartlyReadFile::readHead(int64_t headBytes) {
  bytes_.clear();
  // Reset before the early exits: if the size query or allocation fails, readFrom finds nothing to
  // read.
  size_ = head_ = readFrom_ = 0;
  const int64_t size = file_.getSize();
  if (size < 0)
    return readError(ErrorCode());
  try {
    bytes_.resize(static_cast<size_t>(size)); // untouched until read
  } catch (const std::bad_alloc &) {
    bytes_ = {};
    return ErrorCode(context_, kOutOfMemoryCode, "Out of memory for the %lld bytes of \"%s\"",
                     static_cast<long long>(size), name_);
  }
  size_ = readFrom_ = static_cast<size_t>(size);
  const size_t head = static_cast<size_t>(std::clamp<int64_t>(headBytes, 0, size));
  size_t got = 0;
  if (ErrorCode err = readAt(0, bytes_.data(), head, got))
    return err;
  if (got < head) // the file ends within the head: that is all it holds
    size_ = readFrom_ = got;
  head_ = got;
  return {};
}

ErrorCode PartlyReadFile::readAt(uint64_t offset, uint8_t *to, size_t count, size_t &got) const {
  got = 0;
  // ReadAt may deliver less than asked, so the loop continues after the bytes received. Reaching
  // the end of the file is no error; the caller sees it as got < count.
  for (size_t &done = got; done < count;) {
    int32_t n = 0;
    const int32_t want = static_cast<int32_t>(std::min<size_t>(count - done, kLargestRead));
    if (ErrorCode err = file_.ReadAt(int64_t(offset + done), to + done, want, &n))
      return readError(err);
    if (n <= 0)
      return {};
    done += size_t(n);
  }
  return {};
}

ErrorCode PartlyReadFile::readFrom(size_t from, ReaderWorkers &workers) {
  from = std::max(from, head_);
  if (from >= readFrom_)
    return {};
  const int64_t begin0 = int64_t(from), size = int64_t(readFrom_) - begin0;
  // Rounded up: 10 bytes at 4 per read make 3 reads of 4, 4 and 2.
  const int64_t reads = (size + bytesPerRead_ - 1) / bytesPerRead_;
  std::vector<ErrorCode> errors;
  std::vector<int64_t> got;
  try {
    errors.resize(static_cast<size_t>(reads));
    got.resize(static_cast<size_t>(reads));
  } catch (const std::bad_alloc &) {
    return ErrorCode(context_, kOutOfMemoryCode, "Out of memory for the %lld bytes of \"%s\"",
                     static_cast<long long>(size_), name_);
  }
  // Each read writes its own slice of the buffer and its own slot in errors and got, so the
  // workers need no lock.
  workers.forEachChunk(size, bytesPerRead_, [&](int64_t begin, int64_t end, int64_t read) {
    int32_t n = 0;
    errors[size_t(read)] =
        file_.ReadAt(begin0 + begin, bytes_.data() + begin0 + begin, static_cast<int32_t>(end - begin), &n);
    got[size_t(read)] = n;
  });
  // In file order: the first failed read is the error, the first short one
  // the end of what the file holds.
  const size_t end = readFrom_;
  // A later call with a smaller start reads only the gap up to this point.
  readFrom_ = from;
  for (int64_t r = 0; r < reads; ++r) {
    if (errors[size_t(r)])
      return readError(errors[size_t(r)]);
    const int64_t begin = begin0 + r * bytesPerRead_;
    // The last read is expected to stop at end, not at a full bytesPerRead_, so its smaller size
    // does not count as short.
    if (begin + got[size_t(r)] < std::min(int64_t(end), begin + bytesPerRead_)) {
      size_ = static_cast<size_t>(begin + got[size_t(r)]);
      break;
    }
  }
  return {};
}

} // namespace ZnUtils
