#pragma once
// A file read whole into memory, in large positional reads spread over the
// reader's workers (each read also first-touches its slice of the buffer).

#include <cstdint>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/UninitializedVector.h"

namespace ZnUtils {

class PFileStream;
class ReaderWorkers;

/// Reads all of the open `file` into `bytes`, `bytesPerRead` bytes per read.
/// Errors as readRemaining's: code 1 "Cannot read file \"%s\"" (chained on
/// the stream's error when there is one), kOutOfMemoryCode when the buffer
/// cannot be had. A file found shorter than its size ends at the first short
/// read.
ErrorCode readWholeFile(PFileStream &file, const char *context, const char *name, ReaderWorkers &workers,
                        int64_t bytesPerRead, UninitializedVector<uint8_t> &bytes);

} // namespace ZnUtils
