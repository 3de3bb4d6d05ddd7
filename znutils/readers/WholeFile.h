#pragma once
// A file in a block of memory of its size, whose parts are read into it
// where they are needed: its head first, the rest in large positional reads
// spread over the reader's workers (each read also first-touches its slice of
// the block). Records decoded straight from the file (readAt) never take the
// block's memory: its pages stay untouched, so they are neither zeroed by the
// system nor copied into.

#include <cstddef>
#include <cstdint>
#include <span>

#include "znutils/core/ErrorCode.h"
#include "znutils/core/UninitializedVector.h"

namespace ZnUtils {

class PFileStream;
class ReaderWorkers;

class PartlyReadFile {
public:
  /// Over the open `file` (which must stay open while this is used); errors
  /// name `name` under `context`.
  PartlyReadFile(PFileStream &file, const char *context, const char *name, int64_t bytesPerRead);

  /// Sizes the block to the file and reads its first `headBytes` bytes.
  /// Errors: code 1 "Cannot read file \"%s\"" (chained on the stream's error
  /// when there is one), kOutOfMemoryCode when the block cannot be had.
  ErrorCode readHead(int64_t headBytes);
  /// Reads bytes [from, size) into the block unless they are there already.
  /// A file found shorter than its size ends at the first short read.
  ErrorCode readFrom(size_t from, ReaderWorkers &workers);

  /// The bytes, as far as the file holds them; only [0, head) and
  /// [readFrom, size) are valid.
  std::span<const uint8_t> bytes() const { return {bytes_.data(), size_}; }
  bool complete() const { return readFrom_ <= head_; }
  /// True when bytes [from, to) are in the block.
  bool holds(size_t from, size_t to) const { return to <= head_ || from >= readFrom_; }
  size_t head() const { return head_; }

  /// Reads bytes [offset, offset + count) of the file into `to`; `got` is
  /// less than `count` when the file ends before them. Errors as readHead's.
  /// Safe on several threads at once.
  ErrorCode readAt(uint64_t offset, uint8_t *to, size_t count, size_t &got) const;

private:
  ErrorCode readError(ErrorCode cause) const;

  PFileStream &file_;
  const char *context_;
  const char *name_;
  int64_t bytesPerRead_;
  UninitializedVector<uint8_t> bytes_;
  size_t size_ = 0;
  size_t head_ = 0;     ///< bytes [0, head_) are read
  size_t readFrom_ = 0; ///< bytes [readFrom_, size_) are read
};

} // namespace ZnUtils
